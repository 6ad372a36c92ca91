#pragma once

#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "parser/ast/NodeImpl.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/types/CorvTypeNode.h"
#include "parser/ast/types/TypeParameterNode.h"
#include "parser/ast/variables/NameIdentifier.h"

namespace corvane::parser {

// One parameter of a function literal. Children: the name, the default value, the declared type,
// then the annotations written in front of it (not the source order). Only the default value
// changes after construction, through update. The placeholder of a missing parameter derives
// from it and compares as a parameter.
class FunctionParameter : public NodeImpl<FunctionParameter, ContainerNode>,
                          public NamedAstNode,
                          public MutableAstNode {
 public:
  explicit FunctionParameter(NameIdentifier* variable, AstNode* defaultValue = nullptr, CorvTypeNode* wtype = nullptr,
                             AnnotationNodes codeAnnotations = {})
      : variable_(variable), defaultValue_(defaultValue), wtype_(wtype),
        codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}

  NameIdentifier* variable() const noexcept { return variable_; }
  AstNode* defaultValue() const noexcept { return defaultValue_; }
  CorvTypeNode* wtype() const noexcept { return wtype_; }
  const AnnotationNodes& codeAnnotations() const noexcept { return this->_codeAnnotations(); }

  // Replaces a present default value that is the very node; nothing else is replaced.
  void update(AstNode* child, AstNode* replacement) override { replaceChild(child, replacement); }

  static constexpr auto fields() {
    return std::tuple{field("variable", &FunctionParameter::variable_),
                      field("defaultValue", &FunctionParameter::defaultValue_).replaceable(),
                      field("wtype", &FunctionParameter::wtype_),
                      field("codeAnnotations", &FunctionParameter::codeAnnotations_)};
  }

 private:
  NameIdentifier* variable_;
  AstNode* defaultValue_;
  CorvTypeNode* wtype_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

// The parameter list of a function literal, in source order; its children are the parameters.
class FunctionParameters final : public NodeImpl<FunctionParameters, ContainerNode> {
 public:
  FunctionParameters() = default;
  explicit FunctionParameters(const std::vector<FunctionParameter*>& paramList) : paramList_(paramList) {}
  // The list in `arena`, the one the node is made in: no heap block.
  FunctionParameters(core::Arena& arena, std::span<FunctionParameter* const> paramList)
      : paramList_(NodeList<FunctionParameter>::in(arena, paramList)) {}

  const NodeList<FunctionParameter>& paramList() const noexcept { return paramList_; }
  void paramList(const std::vector<FunctionParameter*>& params) { setField(paramList_, NodeList<FunctionParameter>(params)); }

  static constexpr auto fields() { return std::tuple{field("paramList", &FunctionParameters::paramList_)}; }

 private:
  NodeList<FunctionParameter> paramList_;
};

// A function literal: a lambda or the function of a `fun` declaration. Children: the
// parameters, the body, the result type, the type parameters (not the source order). update
// replaces the first of body, params, returnType, typeParameterList that holds the very node; a
// parameter list or type of the wrong kind is refused.
class FunctionNode final : public NodeImpl<FunctionNode>, public MutableAstNode {
 public:
  FunctionNode(FunctionParameters* params, AstNode* body, CorvTypeNode* returnType = nullptr,
               TypeParametersListNode* typeParameterList = nullptr)
      : params_(params), body_(body), returnType_(returnType), typeParameterList_(typeParameterList) {}

  FunctionParameters* params() const noexcept { return params_; }
  AstNode* body() const noexcept { return body_; }
  CorvTypeNode* returnType() const noexcept { return returnType_; }
  TypeParametersListNode* typeParameterList() const noexcept { return typeParameterList_; }
  void params(FunctionParameters* params) { setField(params_, params); }
  void body(AstNode* body) { setField(body_, body); }
  void returnType(CorvTypeNode* type) { setField(returnType_, type); }
  void typeParameterList(TypeParametersListNode* list) { setField(typeParameterList_, list); }

  void update(AstNode* child, AstNode* replacement) override { replaceChild(child, replacement); }

  static constexpr auto fields() {
    return std::tuple{field("params", &FunctionNode::params_).replaceable(1),
                      field("body", &FunctionNode::body_).replaceable(0),
                      field("returnType", &FunctionNode::returnType_).replaceable(2),
                      field("typeParameterList", &FunctionNode::typeParameterList_).replaceable(3)};
  }

 private:
  FunctionParameters* params_;
  AstNode* body_;
  CorvTypeNode* returnType_;
  TypeParametersListNode* typeParameterList_;
};

}  // namespace corvane::parser
