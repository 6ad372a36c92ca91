#pragma once

#include <tuple>
#include <vector>

#include "parser/ast/NodeImpl.h"
#include "parser/ast/variables/NameIdentifier.h"

namespace corvane::parser {

// One argument of a source annotation: a name, "=" and a value.
class AnnotationArgumentNode final : public NodeImpl<AnnotationArgumentNode>, public MutableAstNode {
 public:
  AnnotationArgumentNode(NameIdentifier* name, AstNode* value) : name_(name), value_(value) {}

  NameIdentifier* name() const noexcept { return name_; }
  AstNode* value() const noexcept { return value_; }
  void value(AstNode* value) {
    value_ = value;
    childrenChanged();
  }
  // Replaces the value when it is the very object `child`; the name is never replaced.
  void update(AstNode* child, AstNode* replacement) override { replaceChild(child, replacement); }

  static constexpr auto fields() {
    return std::tuple{field("name", &AnnotationArgumentNode::name_),
                      field("value", &AnnotationArgumentNode::value_).replaceable()};
  }

 private:
  NameIdentifier* name_;
  AstNode* value_;
};

// The parenthesised argument list of a source annotation, in source order.
class AnnotationArgumentsNode final : public NodeImpl<AnnotationArgumentsNode> {
 public:
  explicit AnnotationArgumentsNode(std::vector<AnnotationArgumentNode*> args) : args_(std::move(args)) {}
  const std::vector<AnnotationArgumentNode*>& args() const noexcept { return args_; }
  static constexpr auto fields() { return std::tuple{field("args", &AnnotationArgumentsNode::args_)}; }

 private:
  std::vector<AnnotationArgumentNode*> args_;
};

// A source annotation: "@", a name and an optional argument list (null when written without
// parentheses; an empty list is not the same annotation).
class AnnotationNode final : public NodeImpl<AnnotationNode> {
 public:
  AnnotationNode(NameIdentifier* name, AnnotationArgumentsNode* args) : name_(name), args_(args) {}

  NameIdentifier* name() const noexcept { return name_; }
  AnnotationArgumentsNode* args() const noexcept { return args_; }
  void args(AnnotationArgumentsNode* args) {
    args_ = args;
    childrenChanged();
  }

  static constexpr auto fields() {
    return std::tuple{field("name", &AnnotationNode::name_), field("args", &AnnotationNode::args_)};
  }

 private:
  NameIdentifier* name_;
  AnnotationArgumentsNode* args_;
};

}  // namespace corvane::parser
