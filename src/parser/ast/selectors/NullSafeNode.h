#pragma once

#include <tuple>
#include <utility>

#include "parser/ast/NodeImpl.h"
#include "parser/ast/annotation/AnnotationNode.h"

namespace corvane::parser {

// A chain of selections wrapped to say how an invalid selection is treated.
class SelectorAstNode : public ExpressionAstNode {};

// The shape of the two null-safety wrappers: the selection, then the annotations. Their location,
// when none is stored, is the span of their children.
template <class Derived>
class SelectionWrapper : public NodeImpl<Derived, ContainerNode>, public SelectorAstNode {
 public:
  explicit SelectionWrapper(AstNode* selector, AnnotationNodes codeAnnotations = {})
      : selector_(selector), codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}

  AstNode* selector() const noexcept { return selector_; }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("selector", &SelectionWrapper::selector_).replaceable(),
                      field("codeAnnotations", &SelectionWrapper::codeAnnotations_)};
  }

 private:
  AstNode* selector_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

// A selection written without a modifier: an invalid selection yields null. update replaces the
// selector when it is the very node.
class NullSafeNode final : public SelectionWrapper<NullSafeNode>, public MutableAstNode {
 public:
  using SelectionWrapper::SelectionWrapper;
  void update(AstNode* child, AstNode* replacement) override { replaceChild(child, replacement); }
};

// A selection followed by "!": an invalid selection fails. Its selector never changes.
class NullUnSafeNode final : public SelectionWrapper<NullUnSafeNode> {
 public:
  using SelectionWrapper::SelectionWrapper;
};

// A selection followed by "?": whether the selection can be made. Not an expression node.
class ExistsSelectorNode final : public NodeImpl<ExistsSelectorNode> {
 public:
  explicit ExistsSelectorNode(AstNode* selectable) : selectable_(selectable) {}

  AstNode* selectable() const noexcept { return selectable_; }

  static constexpr auto fields() { return std::tuple{field("selectable", &ExistsSelectorNode::selectable_)}; }

 private:
  AstNode* selectable_;
};

}  // namespace corvane::parser
