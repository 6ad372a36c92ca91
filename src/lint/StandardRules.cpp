/*
 * Recognizes roundabout expression shapes, one syntax node at a time, and reports each as a
 * warning with the pieces needed to print a shorter form. Every inspect narrows step by step:
 * exact node classes and literal texts first, then operator identity, then name resolution, and
 * for the reduce rule the inferred type last. A failed step returns without a message. The
 * anonymous helpers hold the tests that several rules share, and the provider at the end hands the
 * rules out as two lists, one per phase.
 */
#include "lint/StandardRules.h"

#include "grammar/OpIdentifier.h"
#include "parser/ast/conditional/DefaultNode.h"
#include "parser/ast/conditional/IfNode.h"
#include "parser/ast/functions/DoBlockNode.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/functions/UsingNode.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "parser/messages/Diagnostics.h"
#include "parser/phase/CheckHelpers.h"
#include "parser/phase/ParsingContext.h"
#include "scope/ScopesNavigator.h"
#include "scope/VariableScope.h"
#include "ts/TypeHelper.h"
#include "ts/graph/TypeGraph.h"

namespace corvane::lint {

using parser::AstNode;
using parser::BinaryOpNode;
using parser::exactly;

namespace {

void warn(parser::ParsingContext& context, parser::MessageRef message, const AstNode& at) {
  context.messageCollector().warning(std::move(message), at.location());
}

// Operators are compared by address: each one is a single object in grammar, so a copied
// identifier would match nothing.
bool isOperator(const BinaryOpNode& node, const grammar::BinaryOpIdentifier& op) { return &node.opId() == &op; }

// A copy of a node a message prints as code: the texts are made when the messages are read, after
// the runtime phases may have rewritten the tree in place (common subexpressions).
AstNode* quoted(const AstNode* node, const parser::ScopeGraphResult& data) {
  // The clone is made with the arena of the scope result, so nothing here deletes it. A null node
  // stays null.
  return node ? node->cloneAst(data.arena()) : nullptr;
}

// The expression inside do blocks that declare nothing.
const AstNode* withoutEmptyDoBlocks(const AstNode* expression) {
  // The test for null comes first because exactly takes a reference. Blocks nest, so a block
  // around a block around `x` yields `x`.
  while (const auto* block = expression ? exactly<parser::DoBlockNode>(*expression) : nullptr) {
    // A block with directives can bind names its body uses, so its body alone may mean something
    // else. The block itself is then the result.
    if (!block->header()->directives().empty()) break;
    expression = block->body();
  }
  return expression;
}

// Only the branch is unwrapped, not the tested expression. A missing branch or a missing operand
// compares as different, so callers need no null checks of their own.
bool sameExpression(const AstNode* branch, const AstNode* tested) {
  const AstNode* resolved = withoutEmptyDoBlocks(branch);
  return resolved && tested && resolved->equals(*tested);
}

// The name is compared as text, without resolving it. A loader, type arguments or a schema would
// make the test mean something other than plain `Null`, so each of them ends the match.
bool isPlainNullType(const AstNode* node) {
  const auto* type = node ? exactly<parser::TypeReferenceNode>(*node) : nullptr;
  return type && type->variable()->name() == "Null" && !type->variable()->loader() && !type->typeArguments() &&
         !type->asSchema() && !type->asTypeSchema();
}

}  // namespace

// This kind test may be wider than the exact class inspect asks for: a needless true costs one
// call that returns at once, while a wrong false would silence the rule. The same holds for the
// other mayInspect methods here.
bool TypeOfInspector::mayInspect(const AstNode& node) const {
  return core::isa<parser::BinaryOpNode>(&node);
}

// Tries three shapes in turn, all with typeOf on the left: `~=` with a string, a String coercion
// compared with a string, and `==` with a variable. Operands in the other order, as in `"String"
// ~= typeOf(x)`, do not match.
void TypeOfInspector::inspect(AstNode& node, const parser::ScopeGraphResult& data, parser::ParsingContext& context) const {
  auto* comparison = exactly<BinaryOpNode>(node);
  if (!comparison || !comparison->lhs() || !comparison->rhs()) return;
  // Built once, on first use, and never destroyed, so it stays valid for whichever compilation
  // runs last.
  static const auto* typeOf = new parser::ResourceIdentifier("cv::Core::typeOf");
  // The single argument of a call of the core typeOf.
  const auto typeOfArgument = [&](AstNode* candidate) -> AstNode* {
    auto* call = candidate ? exactly<parser::FunctionCallNode>(*candidate) : nullptr;
    auto* function = call && call->function() ? exactly<parser::VariableReferenceNode>(*call->function()) : nullptr;
    // The scope lookup comes after the shape tests, so it runs only for direct calls by name. A
    // user's own function called `typeOf` resolves elsewhere and is skipped.
    if (!function || !ReferenceUtils::isReferencingTo(*function->variable(), *typeOf, *data.scope())) return nullptr;
    return call->args()->args().size() == 1 ? call->args()->args().front() : nullptr;
  };
  const auto* text = exactly<parser::StringNode>(*comparison->rhs());
  // A bare typeOf against a string is reported for `~=` only. `typeOf(x) == "String"` passes
  // through this test and the next one without a warning.
  if (text && isOperator(*comparison, grammar::SimilarOpId)) {
    if (AstNode* argument = typeOfArgument(comparison->lhs())) {
      warn(context, parser::UsingTypeOfToCompareTypes::make(quoted(argument, data), std::string(text->value()), comparison),
           node);
      // One comparison gets at most one warning, so each match ends the inspection.
      return;
    }
  }
  // With the left side coerced to String, `==` and `~=` both count. In `(typeOf(x) as String) ==
  // "Number"` the coercion is the left operand, `x` the argument and `Number` the text passed on.
  if (text && (isOperator(*comparison, grammar::EqOpId) || isOperator(*comparison, grammar::SimilarOpId))) {
    auto* coerced = exactly<BinaryOpNode>(*comparison->lhs());
    const auto* type = coerced && isOperator(*coerced, grammar::AsOpId) && coerced->rhs()
                           ? exactly<parser::TypeReferenceNode>(*coerced->rhs())
                           : nullptr;
    if (type && type->variable()->name() == "String") {
      if (AstNode* argument = typeOfArgument(coerced->lhs())) {
        warn(context, parser::UsingTypeOfToCompareTypes::make(quoted(argument, data), std::string(text->value()), comparison),
           node);
        return;
      }
    }
  }
  // A right side cannot be both a string and a variable reference, so this shape never overlaps
  // the two above.
  const auto* name = exactly<parser::VariableReferenceNode>(*comparison->rhs());
  if (name && isOperator(*comparison, grammar::EqOpId)) {
    if (AstNode* argument = typeOfArgument(comparison->lhs()))
      warn(context, parser::UsingTypeOfToCompareTypes::make(quoted(argument, data), name->variable()->name(), comparison),
           node);
  }
}

bool IfNotNullInspector::mayInspect(const AstNode& node) const {
  return core::isa<parser::IfNode>(&node);
}

void IfNotNullInspector::inspect(AstNode& node, const parser::ScopeGraphResult&, parser::ParsingContext& context) const {
  auto* ifNode = exactly<parser::IfNode>(node);
  auto* condition = ifNode && ifNode->condition() ? exactly<BinaryOpNode>(*ifNode->condition()) : nullptr;
  if (!condition) return;
  // The left operand is the expression the rewrite would keep. A null literal on the left, as in
  // `null == x`, is not recognized.
  AstNode* tested = condition->lhs();
  const bool nullRight = condition->rhs() && exactly<parser::NullNode>(*condition->rhs());
  // Here the then branch is the fallback, so the else branch must repeat the tested expression.
  // `if (x == null) 0 else x` has `x` tested and `x` in the else branch, and is reported with `0`
  // as the default.
  if ((isOperator(*condition, grammar::EqOpId) && nullRight) ||
      (isOperator(*condition, grammar::IsOpId) && isPlainNullType(condition->rhs()))) {
    if (sameExpression(ifNode->elseExpr(), tested))
      warn(context, parser::UsingIfNullInsteadOfDefault::make(tested, ifNode->ifExpr(), ifNode), node);
  } else if (isOperator(*condition, grammar::NotEqOpId) && nullRight) {
    // For `!=` the roles swap: the then branch must repeat the tested expression, and the else
    // branch is the fallback.
    if (sameExpression(ifNode->ifExpr(), tested))
      warn(context, parser::UsingIfNotNullInsteadOfDefault::make(tested, ifNode->elseExpr(), ifNode), node);
  }
}

bool SizeOfEqualsZeroInspector::mayInspect(const AstNode& node) const {
  return core::isa<parser::BinaryOpNode>(&node);
}

void SizeOfEqualsZeroInspector::inspect(AstNode& node, const parser::ScopeGraphResult& data,
                                        parser::ParsingContext& context) const {
  auto* comparison = exactly<BinaryOpNode>(node);
  if (!comparison || !comparison->lhs() || !comparison->rhs()) return;
  auto* call = exactly<parser::FunctionCallNode>(*comparison->lhs());
  auto* zero = exactly<parser::NumberNode>(*comparison->rhs());
  auto* function = call && call->function() ? exactly<parser::VariableReferenceNode>(*call->function()) : nullptr;
  // The literal is compared as text, so only a plain `0` matches and `0.0` does not.
  if (!function || !zero || zero->literalValue() != "0") return;
  const bool greater = isOperator(*comparison, grammar::GreaterThanOpId);
  // Other operators, such as `!=` or `>=`, end the inspection before any name is resolved.
  if (!greater && !isOperator(*comparison, grammar::EqOpId) && !isOperator(*comparison, grammar::SimilarOpId)) return;
  static const auto* sizeOf = new parser::ResourceIdentifier("cv::Core::sizeOf");
  if (!ReferenceUtils::isReferencingTo(*function->variable(), *sizeOf, *data.scope())) return;
  if (call->args()->args().size() != 1) return;
  AstNode* argument = call->args()->args().front();
  // `sizeOf(x) > 0` asks for a non-empty value and `sizeOf(x) == 0` for an empty one, hence two
  // messages.
  if (greater) {
    warn(context, parser::UsingSizeOfToCompareNonEmpty::make(argument, comparison), node);
  } else {
    warn(context, parser::UsingSizeOfToCompareEmpty::make(argument, comparison), node);
  }
}

bool ReplaceUsingWithDoInspector::mayInspect(const AstNode& node) const {
  return core::isa<parser::UsingNode>(&node);
}

void ReplaceUsingWithDoInspector::inspect(AstNode& node, const parser::ScopeGraphResult&,
                                          parser::ParsingContext& context) const {
  if (exactly<parser::UsingNode>(node)) warn(context, parser::ReplaceUsingWithDo::make(&node), node);
}

bool UnnecessaryDefaultInspector::mayInspect(const AstNode& node) const {
  return core::isa<parser::DefaultNode>(&node);
}

void UnnecessaryDefaultInspector::inspect(AstNode& node, const parser::ScopeGraphResult&,
                                          parser::ParsingContext& context) const {
  auto* fallback = exactly<parser::DefaultNode>(node);
  // Only a literal on the left settles at once whether the fallback is used. For a variable or a
  // call it depends on the data, so no warning is given.
  if (!fallback || !parser::literalValueOf(fallback->lhs())) return;
  // `null default 1` always takes the fallback, and `5 default 1` never does, so the two need
  // different messages.
  if (exactly<parser::NullNode>(*fallback->lhs())) {
    warn(context, parser::UsingDefaultWithNullValue::make(fallback), node);
  } else {
    warn(context, parser::UsingDefaultWithLiteralValue::make(fallback), node);
  }
}

bool EqualsBooleanInspector::mayInspect(const AstNode& node) const {
  return core::isa<parser::BinaryOpNode>(&node);
}

void EqualsBooleanInspector::inspect(AstNode& node, const parser::ScopeGraphResult& data,
                                     parser::ParsingContext& context) const {
  auto* comparison = exactly<BinaryOpNode>(node);
  // The Boolean must stand on the right: `true == x` is not matched.
  const auto* literal = comparison && comparison->rhs() ? exactly<parser::BooleanNode>(*comparison->rhs()) : nullptr;
  if (!literal) return;
  const bool isTrue = literal->literalValue() == "true";
  const bool equals = isOperator(*comparison, grammar::EqOpId);
  if (!equals && !isOperator(*comparison, grammar::NotEqOpId)) return;
  // The comparison can go when operator and literal agree: `x == true` gives true and true, `x !=
  // false` gives false and false. `x == false` gives true and false, which is a negation.
  const char* reason = equals == isTrue ? "Unnecessary comparison." : "Can be represented with a not expression.";
  warn(context, parser::SimplifyBooleanEquality::make(quoted(comparison, data), reason), node);
}

bool UnnecessaryIfBlockInspector::mayInspect(const AstNode& node) const {
  return core::isa<parser::IfNode>(&node);
}

void UnnecessaryIfBlockInspector::inspect(AstNode& node, const parser::ScopeGraphResult&,
                                          parser::ParsingContext& context) const {
  auto* ifNode = exactly<parser::IfNode>(node);
  if (!ifNode || !ifNode->ifExpr() || !ifNode->elseExpr()) return;
  auto* then = exactly<parser::BooleanNode>(*ifNode->ifExpr());
  auto* otherwise = exactly<parser::BooleanNode>(*ifNode->elseExpr());
  // Equal literals are left alone: `if (c) true else true` does not depend on `c`, so neither `c`
  // nor its negation could replace it.
  if (!then || !otherwise || then->literalValue() == otherwise->literalValue()) return;
  // The literals differ here, so the then branch alone decides: `if (c) false else true` becomes
  // the negation of `c`.
  const bool negate = then->literalValue() == "false";
  warn(context, parser::UnnecessaryIfExpression::make(ifNode, ifNode->condition(), negate), node);
}

bool UnnecessaryDoubleNegationInspector::mayInspect(const AstNode& node) const {
  return core::isa<parser::UnaryOpNode>(&node);
}

void UnnecessaryDoubleNegationInspector::inspect(AstNode& node, const parser::ScopeGraphResult&,
                                                 parser::ParsingContext& context) const {
  auto* outer = exactly<parser::UnaryOpNode>(node);
  if (!outer || &outer->opId() != &grammar::NotOpId || !outer->rhs()) return;
  auto* inner = exactly<parser::UnaryOpNode>(*outer->rhs());
  // The message gets the outer node and the operand under both negations. In `not not not x` the
  // first and the second `not` each match when they are inspected.
  if (inner && &inner->opId() == &grammar::NotOpId)
    warn(context, parser::UnnecessaryDoubleNegation::make(outer, inner->rhs()), node);
}

bool ReduceConcatObjectsInspector::mayInspect(const AstNode& node) const {
  return core::isa<parser::FunctionCallNode>(&node);
}

void ReduceConcatObjectsInspector::inspect(AstNode& node, const parser::TypeCheckingResult& data,
                                           parser::ParsingContext& context) const {
  auto* call = exactly<parser::FunctionCallNode>(node);
  const auto* callee = call ? exactly<parser::VariableReferenceNode>(*call->function()) : nullptr;
  // Both arguments must be present in the call: the items first, then the lambda.
  if (!callee || !call->args() || call->args()->args().size() != 2) return;
  AstNode* items = call->args()->args()[0];
  auto* lambda = exactly<parser::FunctionNode>(*call->args()->args()[1]);
  if (!lambda || !lambda->params() || lambda->params()->paramList().size() != 2 || !lambda->body()) return;
  // The item is the first parameter and the accumulator the second, whatever they are called.
  const parser::FunctionParameter* item = lambda->params()->paramList()[0];
  const parser::FunctionParameter* accumulator = lambda->params()->paramList()[1];
  // A default value on either parameter ends the match, so `(item, acc = {}) -> acc ++ item` gets
  // no warning.
  if (item->defaultValue() || accumulator->defaultValue()) return;
  // The body must itself be the call. Do blocks are not unwrapped here, unlike in the null rule.
  auto* body = exactly<parser::FunctionCallNode>(*lambda->body());
  const auto* concat = body ? exactly<parser::VariableReferenceNode>(*body->function()) : nullptr;
  if (!concat || !body->args() || body->args()->args().size() != 2) return;
  const scope::ScopesNavigator& scopes = *data.scope();
  static const auto* reduce = new parser::ResourceIdentifier("cv::Core::reduce");
  static const auto* plusPlus = new parser::ResourceIdentifier("cv::Core::++");
  // Whether the argument is a use of that very parameter.
  const auto uses = [&](const AstNode* argument, const parser::FunctionParameter* parameter) {
    const auto* reference = argument ? exactly<parser::VariableReferenceNode>(*argument) : nullptr;
    if (!reference) return false;
    std::optional<scope::Reference> resolved = scopes.resolveVariable(*reference->variable());
    // Equal names are not enough. The use must resolve to this parameter's own identifier node,
    // compared by address, so a variable of the same name from another scope fails.
    return resolved && resolved->referencedNode() == parameter->variable();
  };
  // Order matters: `acc ++ item` keeps the order of the items, while `item ++ acc` would reverse
  // it and is not matched.
  if (!uses(body->args()->args()[0], accumulator) || !uses(body->args()->args()[1], item)) return;
  if (!ReferenceUtils::isReferencingTo(*callee->variable(), *reduce, scopes) ||
      !ReferenceUtils::isReferencingTo(*concat->variable(), *plusPlus, scopes))
    return;
  // The graph, the node in it and its result type can each be absent. Without a known type the
  // rule stays silent.
  const ts::TypeNode* typed = data.typeGraph() ? data.typeGraph()->findNode(items) : nullptr;
  const ts::CorvType* itemsType = typed ? typed->resultType() : nullptr;
  // `++` also joins values that are not objects, and the suggested form builds an object, so the
  // items must be known to be an array of objects.
  if (!itemsType || !ts::TypeHelper::isArrayType(*itemsType, ts::TypeKind::Object)) return;
  warn(context, parser::ReduceObjectToDynamicObject::make(items, &node), node);
}

ScopeInspectors BuiltInCodeInspectorProvider::scopeInspectors() const {
  // Shared, never destroyed.
  static const auto* inspectors = new ScopeInspectors{
      std::make_shared<TypeOfInspector>(),
      std::make_shared<IfNotNullInspector>(),
      std::make_shared<SizeOfEqualsZeroInspector>(),
      std::make_shared<ReplaceUsingWithDoInspector>(),
      std::make_shared<UnnecessaryDefaultInspector>(),
      std::make_shared<EqualsBooleanInspector>(),
      std::make_shared<UnnecessaryIfBlockInspector>(),
      std::make_shared<UnnecessaryDoubleNegationInspector>(),
  };
  // The caller gets its own copy of the vector, but the inspectors in it are the shared ones.
  return *inspectors;
}

// Kept apart from the scope rules because its rule reads the type graph, which a scope result does
// not supply.
TypeInspectors BuiltInCodeInspectorProvider::typeInspectors() const {
  static const auto* inspectors = new TypeInspectors{std::make_shared<ReduceConcatObjectsInspector>()};
  return *inspectors;
}

}  // namespace corvane::lint
