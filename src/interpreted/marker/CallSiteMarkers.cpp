// The call-site markers: call names and self calls, static references to local functions,
// parameters passed on, native bodies, constant arguments and overload groups whose dispatch
// must not be cached.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Casting.h"
#include "interpreted/marker/LiteralRules.h"
#include "interpreted/marker/MarkerAnnotations.h"
#include "interpreted/marker/PreCompilerMarkers.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/functions/OverloadedFunctionNode.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "runtime/core/operator/selectors/SelectorTable.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"
#include "scope/VariableScope.h"
#include "ts/CorvTypeConversion.h"
#include "ts/MemberCoverIndex.h"
#include "ts/ScopeGraphTypeReferenceResolver.h"
#include "ts/TypeHelper.h"
#include "ts/TypeSteps.h"

namespace corvane::interpreted {

namespace {

using parser::AstNode;

const parser::AstNodes& argumentsOf(const parser::FunctionCallNode& call) {
  static const parser::AstNodes none;
  return call.args() ? call.args()->args() : none;
}

// Whether a declaration of `scope` may be a function directive's name: directives stand only in
// the root's header, a module's elements and a do block's header (a parameter is declared in its
// function body's scope, a pattern's or an update's names in their own).
bool mayDeclareDirectives(const scope::VariableScope& scope) {
  const AstNode* node = scope.astNode();
  return !scope.parentScope() || !node || node->kind() == parser::AstKind::ModuleNode ||
         node->kind() == parser::AstKind::DoBlockNode;
}

// The function directive that declares the referenced name, or null.
parser::FunctionDirectiveNode* declaringDirective(const scope::Reference& reference) {
  if (!reference.scope() || !mayDeclareDirectives(*reference.scope())) return nullptr;
  return core::dynCast<parser::FunctionDirectiveNode>(reference.scope()->astNavigator().parentOf(reference.referencedNode()));
}

std::int32_t parameterCount(const parser::FunctionNode& literal) {
  return literal.params() ? static_cast<std::int32_t>(literal.params()->paramList().size()) : 0;
}

// The static types of a literal's parameters: the declared type, or Any for an untyped one.
// Null when a type cannot be converted (the group then stays uncached).
std::optional<ts::Types> parameterTypes(const parser::FunctionNode& literal, ts::ScopeGraphTypeReferenceResolver& resolver) {
  ts::Types types;
  ts::TypeArena& arena = resolver.typeArena();
  try {
    for (const parser::FunctionParameter* parameter : literal.params()->paramList()) {
      types.push_back(parameter->wtype() ? ts::CorvType::apply(*parameter->wtype(), resolver, arena)
                                         : static_cast<const ts::CorvType*>(arena.make<ts::AnyType>()));
    }
  } catch (const ts::TypeConversionException&) {
    return std::nullopt;
  }
  return types;
}

// Whether a call that chose the one overload could have wanted the other: every parameter type of
// `a` substitutable, with erasure, for the one of `b` at its position. Types nested deeper than
// the walk can follow may: yes.
bool overloadsPair(const ts::Types& a, const ts::Types& b, const ts::TypeHelper& helper) {
  if (a.size() != b.size()) return false;
  try {
    for (std::size_t k = 0; k < a.size(); ++k) {
      if (!helper.canBeSubstitutedWithErasure(*a[k], *b[k])) return false;
    }
  } catch (const ts::TypesNestedTooDeeply&) {
    return true;
  }
  return true;
}

}  // namespace

bool FunctionCallNodeMarker::mayMark(const AstNode& node) const {
  return core::isa<parser::FunctionCallNode>(&node);
}

void FunctionCallNodeMarker::mark(AstNode& node, const MarkingScope& scope) const {
  auto* call = core::dynCast<parser::FunctionCallNode>(&node);
  if (!call || !call->function()) return;
  AstNode& callee = *call->function();
  if (!callee.isAnnotatedWith<FunctionCallNameAnnotation>()) {
    callee.annotate(scope.arena.make<FunctionCallNameAnnotation>(parser::AstNodeHelper::functionRefName(callee, scope.navigator)),
                    scope.arena);
  }
  if (call->isAnnotatedWith<StaticRecFunctionCallAnnotation>()) return;
  scope::AstNavigator& tree = scope.navigator.astNavigator();
  auto* literal = scope.enclosingLiteral(callee);
  if (!literal) return;
  auto* directive = core::dynCast<parser::FunctionDirectiveNode>(tree.parentOf(literal));
  if (directive && parser::AstNodeHelper::isRecursiveFunctionCall(*directive->variable(), *call, scope.navigator)) {
    call->annotate(scope.arena.make<StaticRecFunctionCallAnnotation>(), scope.arena);
  }
}

bool StaticFunctionCallMarker::mayMark(const AstNode& node) const {
  return core::isa<parser::VariableReferenceNode>(&node);
}

void StaticFunctionCallMarker::mark(AstNode& node, const MarkingScope& scope) const {
  auto* reference = core::dynCast<parser::VariableReferenceNode>(&node);
  if (!reference || reference->isAnnotatedWith<StaticFunctionCallAnnotation>()) return;
  const scope::Reference* resolved = scope.resolve(*reference->variable());
  if (!resolved || !resolved->isLocalReference()) return;
  parser::FunctionDirectiveNode* directive = declaringDirective(*resolved);
  if (!directive) return;
  StaticFunctionCallAnnotation* made = nullptr;
  if (auto* literal = core::dynCast<parser::FunctionNode>(directive->literal())) {
    made = scope.arena.make<StaticFunctionCallAnnotation>(parameterCount(*literal));
  } else if (auto* group = core::dynCast<parser::OverloadedFunctionNode>(directive->literal())) {
    std::vector<std::int32_t> counts;
    for (parser::FunctionNode* member : group->functions()) counts.push_back(parameterCount(*member));
    made = scope.arena.make<StaticFunctionCallAnnotation>(std::move(counts));
  } else {
    throw std::logic_error("A function directive holds neither a function nor an overload group");
  }
  reference->annotate(made, scope.arena);
}

// Only the parameter of the same position counts: a value passed on at its own position was
// accepted by the very parameter type it meets again, so the call site may skip its type test.
bool ParameterReferenceFunctionCallArgumentMarker::mayMark(const AstNode& node) const {
  return core::isa<parser::FunctionCallNode>(&node);
}

void ParameterReferenceFunctionCallArgumentMarker::mark(AstNode& node, const MarkingScope& scope) const {
  auto* call = core::dynCast<parser::FunctionCallNode>(&node);
  if (!call) return;
  auto* literal = scope.enclosingLiteral(*call);
  if (!literal || !literal->params()) return;
  const auto& parameters = literal->params()->paramList();
  const parser::AstNodes& arguments = argumentsOf(*call);
  for (std::size_t i = 0; i < arguments.size() && i < parameters.size(); ++i) {
    AstNode* argument = arguments[i];
    if (!argument || argument->isAnnotatedWith<ParameterReferenceFunctionCallArgumentAnnotation>()) continue;
    if (!parser::AstNodeHelper::isFunctionParameter(*argument, scope.navigator, *literal)) continue;
    auto* reference = static_cast<parser::VariableReferenceNode*>(argument);
    if (scope.navigator.resolveReference(*reference) != parameters[i]->variable()) continue;
    argument->annotate(scope.arena.make<ParameterReferenceFunctionCallArgumentAnnotation>(), scope.arena);
  }
}

bool NativeFunctionMarker::mayMark(const AstNode& node) const {
  return core::isa<parser::FunctionNode>(&node);
}

void NativeFunctionMarker::mark(AstNode& node, const MarkingScope& scope) const {
  auto* literal = core::dynCast<parser::FunctionNode>(&node);
  if (!literal || !literal->body() || literal->body()->isAnnotatedWith<NativeFunctionAnnotation>()) return;
  if (literals::isNativeCall(*literal->body(), scope.navigator)) {
    literal->body()->annotate(scope.arena.make<NativeFunctionAnnotation>(), scope.arena);
  }
}

bool ConstantArgumentMarker::mayMark(const AstNode& node) const {
  return core::isa<parser::FunctionCallNode>(&node) ||
         core::isa<parser::BinaryOpNode>(&node) ||
         core::isa<parser::UnaryOpNode>(&node);
}

void ConstantArgumentMarker::mark(AstNode& node, const MarkingScope& scope) const {
  const auto markConstant = [&](AstNode* expression) {
    if (!expression || expression->isAnnotatedWith<ConstantArgumentAnnotation>()) return;
    // A reference is constant only as an array pattern's tail (isConstantType).
    if (core::isa<parser::VariableReferenceNode>(expression) && !scope.treeHasArrayPatterns()) return;
    if (literals::isConstantType(*expression, scope.navigator)) {
      scope.markShared(*expression, MarkingScope::SharedMark::ConstantArgument);
    }
  };
  if (auto* call = core::dynCast<parser::FunctionCallNode>(&node)) {
    for (AstNode* argument : argumentsOf(*call)) markConstant(argument);
  } else if (auto* binary = core::dynCast<parser::BinaryOpNode>(&node)) {
    // A selector's operands go unmarked: the translation of a selection reads no mark of them
    // (a mark is a record of its own on each key of a chain).
    if (runtime::SelectorTable::isSelector(binary->opId())) return;
    markConstant(binary->lhs());
    markConstant(binary->rhs());
  } else if (auto* unary = core::dynCast<parser::UnaryOpNode>(&node)) {
    if (runtime::SelectorTable::isSelector(unary->opId())) return;
    markConstant(unary->rhs());
  }
}

bool OverloadedFunctionNotCacheableMarker::mayMark(const AstNode& node) const {
  return core::isa<parser::OverloadedFunctionNode>(&node);
}

void OverloadedFunctionNotCacheableMarker::mark(AstNode& node, const MarkingScope& scope) const {
  auto* group = core::dynCast<parser::OverloadedFunctionNode>(&node);
  if (!group || group->isAnnotatedWith<OverloadedFunctionNotCacheableAnnotation>()) return;
  ts::ScopeGraphTypeReferenceResolver resolver(scope.navigator);
  ts::TypeHelper helper(resolver.typeArena());
  std::vector<std::optional<ts::Types>> signatures;
  for (parser::FunctionDirectiveNode* member : group->functionDirectives()) {
    if (auto* literal = core::dynCast<const parser::FunctionNode>(member->literal()); literal && literal->params()) {
      signatures.push_back(parameterTypes(*literal, resolver));
    }
  }
  if (signatures.size() < 2) return;
  const auto uncached = [&] { group->annotate(scope.arena.make<OverloadedFunctionNotCacheableAnnotation>(), scope.arena); };
  if (std::any_of(signatures.begin(), signatures.end(), [](const auto& signature) { return !signature; })) {
    uncached();
    return;
  }
  // A pair is checked unless a parameter of one surely refuses the other's there for a literal
  // (`LiteralRefusals`, one index a count and position): overloads on n literals, or on n objects
  // told apart by a literal, are not checked pair by pair.
  std::map<std::size_t, std::vector<std::size_t>> byCount;
  for (std::size_t a = 0; a < signatures.size(); ++a) byCount[signatures[a]->size()].push_back(a);
  for (const auto& [count, group] : byCount) {
    std::vector<ts::LiteralRefusals> positions;
    positions.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
      ts::Types parameters;
      for (std::size_t a : group) parameters.push_back((*signatures[a])[k]);
      positions.emplace_back(parameters);
    }
    std::vector<std::uint32_t> taken;
    for (std::size_t a : group) {
      // The signatures whose parameters may each take a's (by their numbers in the group).
      if (!ts::mayTakeAtEveryPlace(positions, *signatures[a], taken)) {
        taken.resize(group.size());
        for (std::size_t i = 0; i < group.size(); ++i) taken[i] = static_cast<std::uint32_t>(i);
      }
      for (std::uint32_t b : taken) {
        if (group[b] != a && overloadsPair(*signatures[a], *signatures[group[b]], helper)) {
          uncached();
          return;
        }
      }
    }
  }
}

}  // namespace corvane::interpreted
