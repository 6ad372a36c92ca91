#pragma once

#include <tuple>
#include <utility>
#include <vector>

#include "parser/ast/types/TypeReferenceNode.h"

namespace corvane::parser {

// One parameter of a function type: `a: T`, `b?: T` (optional) or a bare type (no name, never
// optional).
class FunctionParameterTypeNode final : public NodeImpl<FunctionParameterTypeNode, CorvTypeNode> {
 public:
  FunctionParameterTypeNode(NameIdentifier* name, CorvTypeNode* valueType, bool optional = false)
      : name_(name), valueType_(valueType), optional_(optional) {}

  NameIdentifier* name() const noexcept { return name_; }
  CorvTypeNode* valueType() const noexcept { return valueType_; }
  bool optional() const noexcept { return optional_; }

  static constexpr auto fields() {
    return std::tuple{field("name", &FunctionParameterTypeNode::name_),
                      field("valueType", &FunctionParameterTypeNode::valueType_),
                      field("optional", &FunctionParameterTypeNode::optional_)};
  }

 private:
  NameIdentifier* name_;
  CorvTypeNode* valueType_;
  bool optional_;
};

// A function type, `(a: String, b?: Number) -> Boolean`.
class FunctionTypeNode final : public NodeImpl<FunctionTypeNode, CorvTypeNodeWithSchema> {
 public:
  FunctionTypeNode(std::vector<FunctionParameterTypeNode*> args, CorvTypeNode* returnType,
                   SchemaNode* maybeSchema = nullptr, SchemaNode* maybeTypeSchema = nullptr,
                   AnnotationNodes codeAnnotations = {})
      : args_(std::move(args)),
        returnType_(returnType),
        maybeSchema_(maybeSchema),
        maybeTypeSchema_(maybeTypeSchema),
        codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}

  const std::vector<FunctionParameterTypeNode*>& args() const noexcept { return args_; }
  CorvTypeNode* returnType() const noexcept { return returnType_; }

  CORVANE_TYPE_SCHEMAS(FunctionTypeNode, maybeSchema_, maybeTypeSchema_)
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("args", &FunctionTypeNode::args_), field("returnType", &FunctionTypeNode::returnType_),
                      field("maybeSchema", &FunctionTypeNode::maybeSchema_),
                      field("maybeTypeSchema", &FunctionTypeNode::maybeTypeSchema_),
                      field("codeAnnotations", &FunctionTypeNode::codeAnnotations_)};
  }

 private:
  std::vector<FunctionParameterTypeNode*> args_;
  CorvTypeNode* returnType_;
  SchemaNode* maybeSchema_;
  SchemaNode* maybeTypeSchema_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

// The return type "?" of a function whose result type the checker infers from its body at each
// call. All of them are equal.
class DynamicReturnTypeNode final : public NodeImpl<DynamicReturnTypeNode, CorvTypeNode> {
 public:
  DynamicReturnTypeNode() = default;
  static constexpr std::tuple<> fields() { return {}; }
};

}  // namespace corvane::parser
