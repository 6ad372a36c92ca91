#pragma once

#include <tuple>
#include <utility>

#include "parser/ast/NodeImpl.h"
#include "parser/ast/types/TypeParameterNode.h"
#include "parser/ast/annotation/AnnotationNode.h"

namespace corvane::parser {

// The argument list of a call, in source order (an infix call: left operand, then right one).
// update replaces every occurrence of the very node.
class FunctionCallParametersNode final : public NodeImpl<FunctionCallParametersNode, ContainerNode>,
                                         public MutableAstNode {
 public:
  explicit FunctionCallParametersNode(AstNodes args = {}) : args_(std::move(args)) {}

  const AstNodes& args() const noexcept { return args_; }
  void args(AstNodes args) { setField(args_, std::move(args)); }

  void update(AstNode* child, AstNode* replacement) override {
    replaceChild(child, replacement, ReplacePolicy::All);
  }

  static constexpr auto fields() {
    return std::tuple{field("args", &FunctionCallParametersNode::args_).replaceable()};
  }

 private:
  AstNodes args_;
};

// A call: the called expression, the arguments, optional type arguments and the annotations
// written in front of it (children in this order). update replaces the first of function, args,
// typeParameters that holds the very node; an argument list of the wrong kind is refused.
class FunctionCallNode final : public NodeImpl<FunctionCallNode>, public ExpressionAstNode, public MutableAstNode {
 public:
  FunctionCallNode(AstNode* function, FunctionCallParametersNode* args, TypeParametersApplicationListNode* typeParameters = nullptr,
                   AnnotationNodes codeAnnotations = {})
      : function_(function), args_(args), typeParameters_(typeParameters),
        codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}

  AstNode* function() const noexcept { return function_; }
  FunctionCallParametersNode* args() const noexcept { return args_; }
  TypeParametersApplicationListNode* typeParameters() const noexcept { return typeParameters_; }
  void function(AstNode* function) { setField(function_, function); }
  void args(FunctionCallParametersNode* args) { setField(args_, args); }
  void typeParameters(TypeParametersApplicationListNode* typeParameters) { setField(typeParameters_, typeParameters); }

  void update(AstNode* child, AstNode* replacement) override { replaceChild(child, replacement); }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("function", &FunctionCallNode::function_).replaceable(0),
                      field("args", &FunctionCallNode::args_).replaceable(1),
                      field("typeParameters", &FunctionCallNode::typeParameters_).replaceable(2),
                      field("codeAnnotations", &FunctionCallNode::codeAnnotations_)};
  }

 private:
  AstNode* function_;
  FunctionCallParametersNode* args_;
  TypeParametersApplicationListNode* typeParameters_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

}  // namespace corvane::parser
