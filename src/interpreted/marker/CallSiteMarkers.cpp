// The call-site markers: call names and self calls, static references to local functions,
// parameters passed on, native bodies, constant arguments and overload groups whose dispatch
// must not be cached.

#include "core/Casting.h"
#include "grammar/literals/TypeLiteral.h"
#include "interpreted/marker/LiteralRules.h"
#include "interpreted/marker/MarkerAnnotations.h"
#include "interpreted/marker/PreCompilerMarkers.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/functions/OverloadedFunctionNode.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"
#include "scope/VariableScope.h"

namespace corvane::interpreted {

namespace {

using parser::AstNode;

const parser::AstNodes& argumentsOf(const parser::FunctionCallNode& call) {
  static const parser::AstNodes none;
  return call.args() ? call.args()->args() : none;
}

// The function directive that declares the referenced name, or null.
parser::FunctionDirectiveNode* declaringDirective(const scope::Reference& reference) {
  if (!reference.scope()) return nullptr;
  return core::dynCast<parser::FunctionDirectiveNode>(reference.scope()->astNavigator().parentOf(reference.referencedNode()));
}

std::int32_t parameterCount(const parser::FunctionNode& literal) {
  return literal.params() ? static_cast<std::int32_t>(literal.params()->paramList().size()) : 0;
}

// Whether a value of the one written parameter type may be accepted where the other is expected,
// decided on the written types (the static type model is not part of the engine yet). Only two
// different system types other than Any and Nothing, written without type arguments, are known
// apart; anything else may be substitutable, which keeps the group uncached (never wrong).
bool maySubstitute(const parser::CorvTypeNode* a, const parser::CorvTypeNode* b) {
  const auto* left = core::dynCast<const parser::TypeReferenceNode>(a);
  const auto* right = core::dynCast<const parser::TypeReferenceNode>(b);
  if (!left || !right) return true;
  const std::string& l = left->variable()->name();
  const std::string& r = right->variable()->name();
  const auto plainSystemType = [](const parser::TypeReferenceNode& type, const std::string& name) {
    return grammar::TypeLiteral::isSystemType(name) && name != grammar::TypeLiteral::ANY &&
           name != grammar::TypeLiteral::NOTHING && !type.typeArguments() && !type.asSchema();
  };
  if (!plainSystemType(*left, l) || !plainSystemType(*right, r)) return true;
  return l == r;
}

bool overloadsPair(const parser::FunctionNode& a, const parser::FunctionNode& b) {
  const auto& left = a.params()->paramList();
  const auto& right = b.params()->paramList();
  if (left.size() != right.size()) return false;
  for (std::size_t k = 0; k < left.size(); ++k)
    if (!maySubstitute(left[k]->wtype(), right[k]->wtype())) return false;
  return true;
}

}  // namespace

void FunctionCallNodeMarker::mark(AstNode& node, const MarkingScope& scope) const {
  auto* call = core::dynCast<parser::FunctionCallNode>(&node);
  if (!call || !call->function()) return;
  AstNode& callee = *call->function();
  if (!callee.isAnnotatedWith<FunctionCallNameAnnotation>()) {
    callee.annotate(scope.arena.make<FunctionCallNameAnnotation>(parser::AstNodeHelper::functionRefName(callee, scope.navigator)));
  }
  if (call->isAnnotatedWith<StaticRecFunctionCallAnnotation>()) return;
  scope::AstNavigator& tree = scope.navigator.astNavigator();
  auto* literal = tree.parentWithType<parser::FunctionNode>(&callee);
  if (!literal) return;
  auto* directive = core::dynCast<parser::FunctionDirectiveNode>(tree.parentOf(literal));
  if (directive && parser::AstNodeHelper::isRecursiveFunctionCall(*directive->variable(), *call, scope.navigator)) {
    call->annotate(scope.arena.make<StaticRecFunctionCallAnnotation>());
  }
}

void StaticFunctionCallMarker::mark(AstNode& node, const MarkingScope& scope) const {
  auto* reference = core::dynCast<parser::VariableReferenceNode>(&node);
  if (!reference || reference->isAnnotatedWith<StaticFunctionCallAnnotation>()) return;
  std::optional<scope::Reference> resolved = scope.navigator.resolveVariable(*reference->variable());
  if (!resolved || !resolved->isLocalReference()) return;
  parser::FunctionDirectiveNode* directive = declaringDirective(*resolved);
  if (!directive) return;
  std::vector<std::int32_t> counts;
  if (auto* literal = core::dynCast<parser::FunctionNode>(directive->literal())) {
    counts.push_back(parameterCount(*literal));
  } else if (auto* group = core::dynCast<parser::OverloadedFunctionNode>(directive->literal())) {
    for (parser::FunctionNode* member : group->functions()) counts.push_back(parameterCount(*member));
  } else {
    throw std::logic_error("A function directive holds neither a function nor an overload group");
  }
  reference->annotate(scope.arena.make<StaticFunctionCallAnnotation>(std::move(counts)));
}

// Only the parameter of the same position counts: a value passed on at its own position was
// accepted by the very parameter type it meets again, so the call site may skip its type test.
void ParameterReferenceFunctionCallArgumentMarker::mark(AstNode& node, const MarkingScope& scope) const {
  auto* call = core::dynCast<parser::FunctionCallNode>(&node);
  if (!call) return;
  auto* literal = scope.navigator.astNavigator().parentWithType<parser::FunctionNode>(call);
  if (!literal || !literal->params()) return;
  const auto& parameters = literal->params()->paramList();
  const parser::AstNodes& arguments = argumentsOf(*call);
  for (std::size_t i = 0; i < arguments.size() && i < parameters.size(); ++i) {
    AstNode* argument = arguments[i];
    if (!argument || argument->isAnnotatedWith<ParameterReferenceFunctionCallArgumentAnnotation>()) continue;
    if (!parser::AstNodeHelper::isFunctionParameter(*argument, scope.navigator, *literal)) continue;
    auto* reference = static_cast<parser::VariableReferenceNode*>(argument);
    if (scope.navigator.resolveReference(*reference) != parameters[i]->variable()) continue;
    argument->annotate(scope.arena.make<ParameterReferenceFunctionCallArgumentAnnotation>());
  }
}

void NativeFunctionMarker::mark(AstNode& node, const MarkingScope& scope) const {
  auto* literal = core::dynCast<parser::FunctionNode>(&node);
  if (!literal || !literal->body() || literal->body()->isAnnotatedWith<NativeFunctionAnnotation>()) return;
  if (literals::isNativeCall(*literal->body(), scope.navigator)) {
    literal->body()->annotate(scope.arena.make<NativeFunctionAnnotation>());
  }
}

void ConstantArgumentMarker::mark(AstNode& node, const MarkingScope& scope) const {
  const auto markConstant = [&](AstNode* expression) {
    if (!expression || expression->isAnnotatedWith<ConstantArgumentAnnotation>()) return;
    if (literals::isConstantType(*expression, scope.navigator)) {
      expression->annotate(scope.arena.make<ConstantArgumentAnnotation>());
    }
  };
  if (auto* call = core::dynCast<parser::FunctionCallNode>(&node)) {
    for (AstNode* argument : argumentsOf(*call)) markConstant(argument);
  } else if (auto* binary = core::dynCast<parser::BinaryOpNode>(&node)) {
    markConstant(binary->lhs());
    markConstant(binary->rhs());
  } else if (auto* unary = core::dynCast<parser::UnaryOpNode>(&node)) {
    markConstant(unary->rhs());
  }
}

void OverloadedFunctionNotCacheableMarker::mark(AstNode& node, const MarkingScope& scope) const {
  auto* group = core::dynCast<parser::OverloadedFunctionNode>(&node);
  if (!group || group->isAnnotatedWith<OverloadedFunctionNotCacheableAnnotation>()) return;
  std::vector<const parser::FunctionNode*> literals;
  for (parser::FunctionDirectiveNode* member : group->functionDirectives())
    if (auto* literal = core::dynCast<const parser::FunctionNode>(member->literal())) literals.push_back(literal);
  for (std::size_t a = 0; a < literals.size(); ++a) {
    for (std::size_t b = 0; b < literals.size(); ++b) {
      if (a == b || !literals[a]->params() || !literals[b]->params()) continue;
      if (overloadsPair(*literals[a], *literals[b])) {
        group->annotate(scope.arena.make<OverloadedFunctionNotCacheableAnnotation>());
        return;
      }
    }
  }
}

}  // namespace corvane::interpreted
