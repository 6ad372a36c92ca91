/*
 * Style checks that run on one node at a time and report through the context's message collector
 * as warnings. Each inspector tests the node's shape and returns silently when it does not match,
 * so it can be called on any node. The messages receive the sub-expressions a simpler form would
 * be built from, while the warning is located at the inspected node. The provider at the end lists
 * the inspectors that run.
 */
#include "inspector/StandardRules.h"

#include "grammar/OpIdentifier.h"
#include "parser/ast/conditional/DefaultNode.h"
#include "parser/ast/conditional/IfNode.h"
#include "parser/ast/functions/DoBlockNode.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/functions/UsingNode.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "parser/messages/Diagnostics.h"
#include "parser/phase/CheckHelpers.h"
#include "parser/phase/ParsingContext.h"

namespace corvane::inspector {

using parser::AstNode;
using parser::BinaryOpNode;
using parser::exactly;

namespace {

void warn(parser::ParsingContext& context, parser::MessageRef message, const AstNode& at) {
  context.messageCollector().warning(std::move(message), at.location());
}

// Operators are compared by address, so `op` must be the shared identifier object itself, not an
// equal copy.
bool isOperator(const BinaryOpNode& node, const grammar::BinaryOpIdentifier& op) { return &node.opId() == &op; }

// The expression inside do blocks that declare nothing.
const AstNode* withoutEmptyDoBlocks(const AstNode* expression) {
  // Blocks are peeled from the outside in: two nested do blocks without directives around `a` give
  // `a`. A block with a directive stops the loop, since its body may depend on what it declares. A
  // null expression or body ends it with null.
  while (const auto* block = expression ? exactly<parser::DoBlockNode>(*expression) : nullptr) {
    if (!block->header()->directives().empty()) break;
    expression = block->body();
  }
  return expression;
}

// Only the branch is unwrapped, the tested side is compared as written. A null on either side
// counts as different.
bool sameExpression(const AstNode* branch, const AstNode* tested) {
  const AstNode* resolved = withoutEmptyDoBlocks(branch);
  return resolved && tested && resolved->equals(*tested);
}

// A type reference counts only as the bare name: a loader, type arguments or a schema would say
// more than a null test does.
bool isPlainNullType(const AstNode* node) {
  const auto* type = node ? exactly<parser::TypeReferenceNode>(*node) : nullptr;
  return type && type->variable()->name() == "Null" && !type->variable()->loader() && !type->typeArguments() &&
         !type->asSchema() && !type->asTypeSchema();
}

}  // namespace

// Matches `if (a == null) b else a`, its `a is Null` form, and the mirrored `if (a != null) a else
// b`. In each, the branch taken for a non-null value must equal the tested left side, and the
// other branch, `b`, goes into the message as the fallback. The null must stand on the right:
// `null == a` is not matched.
void IfNotNullInspector::inspect(AstNode& node, const parser::ScopeGraphResult&, parser::ParsingContext& context) const {
  auto* ifNode = exactly<parser::IfNode>(node);
  auto* condition = ifNode && ifNode->condition() ? exactly<BinaryOpNode>(*ifNode->condition()) : nullptr;
  if (!condition) return;
  AstNode* tested = condition->lhs();
  const bool nullRight = condition->rhs() && exactly<parser::NullNode>(*condition->rhs());
  if ((isOperator(*condition, grammar::EqOpId) && nullRight) ||
      (isOperator(*condition, grammar::IsOpId) && isPlainNullType(condition->rhs()))) {
    if (sameExpression(ifNode->elseExpr(), tested))
      warn(context, parser::UsingIfNullInsteadOfDefault::make(tested, ifNode->ifExpr(), ifNode), node);
  } else if (isOperator(*condition, grammar::NotEqOpId) && nullRight) {
    if (sameExpression(ifNode->ifExpr(), tested))
      warn(context, parser::UsingIfNotNullInsteadOfDefault::make(tested, ifNode->elseExpr(), ifNode), node);
  }
}

void SizeOfEqualsZeroInspector::inspect(AstNode& node, const parser::ScopeGraphResult& data,
                                        parser::ParsingContext& context) const {
  auto* comparison = exactly<BinaryOpNode>(node);
  if (!comparison || !comparison->lhs() || !comparison->rhs()) return;
  auto* call = exactly<parser::FunctionCallNode>(*comparison->lhs());
  auto* zero = exactly<parser::NumberNode>(*comparison->rhs());
  auto* function = call && call->function() ? exactly<parser::VariableReferenceNode>(*call->function()) : nullptr;
  // The literal is compared as text, so only a zero written `0` passes, not `0.0`.
  if (!function || !zero || zero->literalValue() != "0") return;
  const bool greater = isOperator(*comparison, grammar::GreaterThanOpId);
  if (!greater && !isOperator(*comparison, grammar::EqOpId) && !isOperator(*comparison, grammar::SimilarOpId)) return;
  static const auto* sizeOf = new parser::ResourceIdentifier("cv::Core::sizeOf");
  // The scope lookup comes after the cheap shape tests, so it runs only for comparisons that
  // already look right. It decides by what the name refers to, not by its spelling.
  if (!ReferenceUtils::isReferencingTo(*function->variable(), *sizeOf, *data.scope())) return;
  // Exactly one argument is required, which also makes `front()` below valid.
  if (call->args()->args().size() != 1) return;
  AstNode* argument = call->args()->args().front();
  if (greater) {
    warn(context, parser::UsingSizeOfToCompareNonEmpty::make(argument, comparison), node);
  } else {
    warn(context, parser::UsingSizeOfToCompareEmpty::make(argument, comparison), node);
  }
}

void ReplaceUsingWithDoInspector::inspect(AstNode& node, const parser::ScopeGraphResult&,
                                          parser::ParsingContext& context) const {
  if (exactly<parser::UsingNode>(node)) warn(context, parser::ReplaceUsingWithDo::make(&node), node);
}

void UnnecessaryDefaultInspector::inspect(AstNode& node, const parser::ScopeGraphResult&,
                                          parser::ParsingContext& context) const {
  auto* fallback = exactly<parser::DefaultNode>(node);
  // A left side that is no literal may be null at run time, so its default stays unreported.
  if (!fallback || !parser::literalValueOf(fallback->lhs())) return;
  if (exactly<parser::NullNode>(*fallback->lhs())) {
    warn(context, parser::UsingDefaultWithNullValue::make(fallback), node);
  } else {
    warn(context, parser::UsingDefaultWithLiteralValue::make(fallback), node);
  }
}

void UnnecessaryIfBlockInspector::inspect(AstNode& node, const parser::ScopeGraphResult&,
                                          parser::ParsingContext& context) const {
  auto* ifNode = exactly<parser::IfNode>(node);
  if (!ifNode || !ifNode->ifExpr() || !ifNode->elseExpr()) return;
  auto* then = exactly<parser::BooleanNode>(*ifNode->ifExpr());
  auto* otherwise = exactly<parser::BooleanNode>(*ifNode->elseExpr());
  // Equal branches, as in `if (c) true else true`, are left alone because the result does not
  // depend on the condition.
  if (!then || !otherwise || then->literalValue() == otherwise->literalValue()) return;
  // `if (c) true else false` is just `c`; `if (c) false else true` sets `negate`, for `not c`.
  const bool negate = then->literalValue() == "false";
  warn(context, parser::UnnecessaryIfExpression::make(ifNode, ifNode->condition(), negate), node);
}

void UnnecessaryDoubleNegationInspector::inspect(AstNode& node, const parser::ScopeGraphResult&,
                                                 parser::ParsingContext& context) const {
  auto* outer = exactly<parser::UnaryOpNode>(node);
  if (!outer || &outer->opId() != &grammar::NotOpId || !outer->rhs()) return;
  auto* inner = exactly<parser::UnaryOpNode>(*outer->rhs());
  // For `not not a` the message gets the outer node and `a`. In `not not not a` the first two
  // negations each match when inspected, giving two warnings.
  if (inner && &inner->opId() == &grammar::NotOpId)
    warn(context, parser::UnnecessaryDoubleNegation::make(outer, inner->rhs()), node);
}

// The list is built on the first call and returned by value; the copies point to the same
// inspector objects, so an inspector must not keep state between nodes or runs.
ScopeInspectors BuiltInCodeInspectorProvider::scopeInspectors() const {
  // Shared, never destroyed.
  static const auto* inspectors = new ScopeInspectors{
      std::make_shared<IfNotNullInspector>(),          std::make_shared<SizeOfEqualsZeroInspector>(),
      std::make_shared<ReplaceUsingWithDoInspector>(), std::make_shared<UnnecessaryDefaultInspector>(),
      std::make_shared<UnnecessaryIfBlockInspector>(), std::make_shared<UnnecessaryDoubleNegationInspector>(),
  };
  return *inspectors;
}

}  // namespace corvane::inspector
