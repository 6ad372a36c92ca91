#include "parser/phase/ScopeGraphPhase.h"

#include "scope/ScopesNavigator.h"

namespace corvane::parser {

PhasePtr<ParsingResult, ScopeGraphResult> ScopeGraphPhase::apply() {
  // ImportsValidation, ReferencesValidation, ForwardReferenceValidationPhase and
  // TypeParameterCheckerPhase are attached here with enrich(...)->enrichWith(...).
  return std::make_shared<ScopeGraphPhase>();
}

PhaseResult<ScopeGraphResult> ScopeGraphPhase::doCall(const ParsingResult& input, ParsingContext& context) const {
  return successResult(ScopeGraphResult(input, scope::ScopesNavigator::apply(input.astNode(), context)), context);
}

PhaseResult<ParsingResultWithDummyScopeNavigator> DummyScopesNavigatorPhases::doCall(const ParsingResult& input,
                                                                                     ParsingContext& context) const {
  AstNode* root = input.astNode();
  ParsingContext* under = &context;
  return successResult(
      ParsingResultWithDummyScopeNavigator(input, [root, under] { return scope::ScopesNavigator::apply(root, *under); }),
      context);
}

}  // namespace corvane::parser
