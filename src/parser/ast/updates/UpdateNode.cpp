/*
 * Visits one update case's children in a fixed order, skipping an absent condition.
 */
#include "parser/ast/updates/UpdateNode.h"

namespace corvane::parser {

void UpdateExpressionNode::forEachChild(FunctionRef<void(AstNode*)> visit) const {
  visit(selector_);
  visit(indexId_);
  visit(updateExpression_);
  visit(name_);
  if (condition_) visit(condition_);
}

}  // namespace corvane::parser
