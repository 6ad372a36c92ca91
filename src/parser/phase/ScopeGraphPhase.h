#pragma once

// The phases that give a parsed tree its scope graph: ScopeGraphPhase (the scope stage's first
// phase, with the checks that need the graph attached by apply) and DummyScopesNavigatorPhases
// (a navigator built on first request, for the canonical phases that need one early).

#include <memory>

#include "parser/phase/CompilationPhase.h"
#include "parser/phase/ParsingResults.h"

namespace corvane::parser {

class ScopeGraphPhase final : public CompilationPhase<ParsingResult, ScopeGraphResult> {
 public:
  // The scope-graph phase with its checks attached in order: imports, references, forward
  // references, type parameters.
  static PhasePtr<ParsingResult, ScopeGraphResult> apply();

  // A new navigator over the same tree (not a copy).
  PhaseResult<ScopeGraphResult> doCall(const ParsingResult& input, ParsingContext& context) const override;
};

class DummyScopesNavigatorPhases final : public CompilationPhase<ParsingResult, ParsingResultWithDummyScopeNavigator> {
 public:
  PhaseResult<ParsingResultWithDummyScopeNavigator> doCall(const ParsingResult& input,
                                                           ParsingContext& context) const override;
};

}  // namespace corvane::parser
