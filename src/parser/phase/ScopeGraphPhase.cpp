/*
 * Turns a parsed tree into a scope navigator, either at once for the chain of checks that share
 * it, or through a callback that builds it when called.
 */
#include "parser/phase/ScopeGraphPhase.h"

#include "parser/phase/ScopeValidations.h"
#include "scope/ScopesNavigator.h"

namespace corvane::parser {

PhasePtr<ParsingResult, ScopeGraphResult> ScopeGraphPhase::apply() {
  PhasePtr<ParsingResult, ScopeGraphResult> graph = std::make_shared<const ScopeGraphPhase>();
  // The type parameter check goes last: it may write default arguments into the tree and then
  // invalidates the navigator, whose indexes the references check built for the checks in between.
  return enrich(graph, PhasePtr<ScopeGraphResult, ScopeGraphResult>(std::make_shared<const ImportsValidation>()))
      ->enrichWith(std::make_shared<const ReferencesValidation>())
      ->enrichWith(std::make_shared<const ForwardReferenceValidationPhase>())
      ->enrichWith(std::make_shared<const TypeAliasCycleValidation>())
      ->enrichWith(std::make_shared<const TypeParameterCheckerPhase>());
}

PhaseResult<ScopeGraphResult> ScopeGraphPhase::doCall(const ParsingResult& input, ParsingContext& context) const {
  return successResult(ScopeGraphResult(input, scope::ScopesNavigator::apply(input.astNode(), context)), context);
}

PhaseResult<ParsingResultWithDummyScopeNavigator> DummyScopesNavigatorPhases::doCall(const ParsingResult& input,
                                                                                     ParsingContext& context) const {
  // The callback holds the root and the context as plain pointers, so both must outlive its last
  // call.
  AstNode* root = input.astNode();
  ParsingContext* under = &context;
  return successResult(
      ParsingResultWithDummyScopeNavigator(input, [root, under] { return scope::ScopesNavigator::apply(root, *under); }),
      context);
}

}  // namespace corvane::parser
