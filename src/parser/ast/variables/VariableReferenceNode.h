#pragma once

#include <string_view>
#include <tuple>
#include <utility>

#include "parser/ast/NodeImpl.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/variables/NameIdentifier.h"

namespace corvane::parser {

// A name used as a value: a variable, parameter, function or module member ("$" and "$$"
// included). The name is never replaced.
class VariableReferenceNode final : public NodeImpl<VariableReferenceNode>, public ExpressionAstNode {
 public:
  explicit VariableReferenceNode(NameIdentifier* variable, AnnotationNodes codeAnnotations = {})
      : variable_(variable), codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}

  // A reference to a new identifier of exactly that text (not parsed for a loader), no loader.
  static VariableReferenceNode* apply(core::Arena& arena, std::string_view name) {
    return arena.make<VariableReferenceNode>(arena.make<NameIdentifier>(name));
  }

  NameIdentifier* variable() const noexcept { return variable_; }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("variable", &VariableReferenceNode::variable_),
                      field("codeAnnotations", &VariableReferenceNode::codeAnnotations_)};
  }

 private:
  NameIdentifier* variable_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

}  // namespace corvane::parser
