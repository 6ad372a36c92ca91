/*
 * Finds functions whose body ends in a call to themselves and marks both the declared name and the
 * self calls. The run feeds function directives and then variable directives to markTailRec, which
 * tests the whole body before it marks anything. Marks are written onto the tree's nodes and
 * allocated in its arena.
 */
#include "parser/phase/TailRecursiveMarkerPhase.h"

#include "core/Casting.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/phase/CheckHelpers.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"

namespace corvane::parser {

namespace {

template <class Mark>
void markOnce(AstNode& node, core::Arena& arena) {
  if (!node.isAnnotatedWith<Mark>()) node.annotate(arena.make<Mark>(), arena);
}

}  // namespace

// A null value, one that is not a plain function literal, or a function without a body leaves the
// tree unmarked.
void TailRecursiveMarkerPhase::markTailRec(const ScopeGraphResult& input, NameIdentifier& name, AstNode* value) {
  auto* function = value ? exactly<FunctionNode>(*value) : nullptr;
  if (!function || !function->body()) return;
  const scope::ScopesNavigator& scopes = *input.scope();
  if (!AstNodeHelper::isTailRecursiveCallExpression(name, *function->body(), scopes)) return;
  markOnce<TailRecFunctionAnnotation>(name, input.arena());
  std::vector<FunctionCallNode*> calls = AstNodeHelper::collectChildrenWith<FunctionCallNode>(function->body());
  // The body can itself be the self call, as in a function f whose whole body is f(x - 1), so it
  // joins the calls collected from its children.
  if (auto* bodyCall = core::dynCast<FunctionCallNode>(function->body())) calls.insert(calls.begin(), bodyCall);
  for (FunctionCallNode* call : calls) {
    if (AstNodeHelper::isRecursiveFunctionCall(name, *call, scopes))
      markOnce<TailRecFunctionCallAnnotation>(*call, input.arena());
  }
}

void TailRecursiveMarkerPhase::run(const ScopeGraphResult& input, ParsingContext&) const {
  scope::AstNavigator& navigator = input.scope()->astNavigator();
  for (AstNode* node : navigator.allWithType<FunctionDirectiveNode>()) {
    auto* directive = static_cast<FunctionDirectiveNode*>(node);
    markTailRec(input, *directive->variable(), directive->literal());
  }
  // The static_cast relies on allWithType having selected the nodes by this type.
  for (AstNode* node : navigator.allWithType<VarDirective>()) {
    auto* directive = static_cast<VarDirective*>(node);
    markTailRec(input, *directive->variable(), directive->value());
  }
}

}  // namespace corvane::parser
