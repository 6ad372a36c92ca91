#pragma once

#include <tuple>
#include <utility>
#include <vector>

#include "parser/ast/NodeImpl.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/variables/NameIdentifier.h"

namespace corvane::parser {

// One step of an update path; each step holds the next one in `child`. update replaces a present
// child and the selector independently when they are the very node.
class UpdateSelectorNode : public AstNode, public MutableAstNode {
 public:
  virtual AstNode* selector() const = 0;
  virtual void selector(AstNode* node) = 0;
  virtual AstNode* child() const = 0;
  virtual void child(AstNode* node) = 0;

 protected:
  UpdateSelectorNode() = default;
  UpdateSelectorNode(const UpdateSelectorNode& other) noexcept : AstNode(other), MutableAstNode() {}
};

// The shape of the four steps: what the step selects, then the next step (absent on the last).
template <class Derived>
class UpdateSelectorStep : public NodeImpl<Derived, UpdateSelectorNode> {
 public:
  UpdateSelectorStep(AstNode* selector, AstNode* child) : selector_(selector), child_(child) {}

  AstNode* selector() const override { return selector_; }
  void selector(AstNode* node) override { this->setField(selector_, node); }
  AstNode* child() const override { return child_; }
  void child(AstNode* node) override { this->setField(child_, node); }

  void update(AstNode* node, AstNode* replacement) override {
    this->replaceChild(node, replacement, ReplacePolicy::All);
  }

  static constexpr auto fields() {
    return std::tuple{field("selector", &UpdateSelectorStep::selector_).replaceable(1),
                      field("child", &UpdateSelectorStep::child_).replaceable(0)};
  }

 private:
  AstNode* selector_;
  AstNode* child_;
};

// `.name`: the selector is the field's NameNode.
class FieldNameUpdateSelectorNode final : public UpdateSelectorStep<FieldNameUpdateSelectorNode> {
 public:
  using UpdateSelectorStep::UpdateSelectorStep;
};

// `.@name`: the selector is the attribute's NameNode.
class AttributeNameUpdateSelectorNode final : public UpdateSelectorStep<AttributeNameUpdateSelectorNode> {
 public:
  using UpdateSelectorStep::UpdateSelectorStep;
};

// `.*name`: the selector is the repeated field's NameNode.
class MultiFieldNameUpdateSelectorNode final : public UpdateSelectorStep<MultiFieldNameUpdateSelectorNode> {
 public:
  using UpdateSelectorStep::UpdateSelectorStep;
};

// `[index]`: the selector is the index expression.
class ArrayIndexUpdateSelectorNode final : public UpdateSelectorStep<ArrayIndexUpdateSelectorNode> {
 public:
  using UpdateSelectorStep::UpdateSelectorStep;
};

// `case name at path! if (condition) -> updateExpression`. `name` and `indexId` are always present
// (the injected "$" and "$$" when the script writes none). Children: selector, indexId,
// updateExpression, name, then the condition (not the field order). update replaces selector,
// updateExpression and a present condition independently when they are the very node.
class UpdateExpressionNode final : public NodeImpl<UpdateExpressionNode>, public MutableAstNode {
 public:
  UpdateExpressionNode(NameIdentifier* name, NameIdentifier* indexId, AstNode* selector, bool forceCreate,
                       AstNode* condition, AstNode* updateExpression)
      : name_(name),
        indexId_(indexId),
        selector_(selector),
        forceCreate_(forceCreate),
        condition_(condition),
        updateExpression_(updateExpression) {}

  NameIdentifier* name() const noexcept { return name_; }
  NameIdentifier* indexId() const noexcept { return indexId_; }
  AstNode* selector() const noexcept { return selector_; }
  bool forceCreate() const noexcept { return forceCreate_; }
  AstNode* condition() const noexcept { return condition_; }
  AstNode* updateExpression() const noexcept { return updateExpression_; }
  void selector(AstNode* node) { setField(selector_, node); }
  void condition(AstNode* node) { setField(condition_, node); }
  void updateExpression(AstNode* node) { setField(updateExpression_, node); }

  void forEachChild(FunctionRef<void(AstNode*)> visit) const override;
  void update(AstNode* child, AstNode* replacement) override {
    replaceChild(child, replacement, ReplacePolicy::All);
  }

  static constexpr auto fields() {
    return std::tuple{field("name", &UpdateExpressionNode::name_), field("indexId", &UpdateExpressionNode::indexId_),
                      field("selector", &UpdateExpressionNode::selector_).replaceable(0),
                      field("forceCreate", &UpdateExpressionNode::forceCreate_),
                      field("condition", &UpdateExpressionNode::condition_).replaceable(2),
                      field("updateExpression", &UpdateExpressionNode::updateExpression_).replaceable(1)};
  }

 private:
  NameIdentifier* name_;
  NameIdentifier* indexId_;
  AstNode* selector_;
  bool forceCreate_;
  AstNode* condition_;
  AstNode* updateExpression_;
};

// The cases of an update expression, in source order; its children are the cases.
class UpdateExpressionsNode final : public NodeImpl<UpdateExpressionsNode> {
 public:
  explicit UpdateExpressionsNode(std::vector<UpdateExpressionNode*> expressions)
      : expressions_(std::move(expressions)) {}

  const std::vector<UpdateExpressionNode*>& expressions() const noexcept { return expressions_; }

  static constexpr auto fields() {
    return std::tuple{field("expressions", &UpdateExpressionsNode::expressions_)};
  }

 private:
  std::vector<UpdateExpressionNode*> expressions_;
};

// `expression update { cases }`; nothing of it is replaced by update.
class UpdateNode final : public NodeImpl<UpdateNode>, public ExpressionAstNode {
 public:
  UpdateNode(AstNode* expression, UpdateExpressionsNode* matchers, AnnotationNodes codeAnnotations = {})
      : expression_(expression), matchers_(matchers),
        codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}

  AstNode* expression() const noexcept { return expression_; }
  UpdateExpressionsNode* matchers() const noexcept { return matchers_; }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("expression", &UpdateNode::expression_), field("matchers", &UpdateNode::matchers_),
                      field("codeAnnotations", &UpdateNode::codeAnnotations_)};
  }

 private:
  AstNode* expression_;
  UpdateExpressionsNode* matchers_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

}  // namespace corvane::parser
