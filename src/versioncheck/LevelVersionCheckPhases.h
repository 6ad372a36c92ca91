#pragma once

// The checks of the versions an embedding fixes for a compilation. LanguageLevelVersionCheckPhase
// (the language level): constructs introduced after the level, and uses of standard-library
// declarations whose Since version is above it. ComponentLevelVersionCheckPhase (the component
// levels): uses of declarations whose Since version is above the level set for their component.
// Plain phases (they run without verification too); findings are errors, the input passes on.
//
// The phases are front-end code placed here with SVersion; SVersion itself uses nothing of the
// front end.

#include "parser/phase/CompilationPhase.h"
#include "parser/phase/ParsingResults.h"

namespace corvane::versioncheck {

class LanguageLevelVersionCheckPhase final
    : public parser::CompilationPhase<parser::ScopeGraphResult, parser::ScopeGraphResult> {
 public:
  parser::PhaseResult<parser::ScopeGraphResult> doCall(const parser::ScopeGraphResult& input,
                                                       parser::ParsingContext& context) const override;
};

class ComponentLevelVersionCheckPhase final
    : public parser::CompilationPhase<parser::ScopeGraphResult, parser::ScopeGraphResult> {
 public:
  parser::PhaseResult<parser::ScopeGraphResult> doCall(const parser::ScopeGraphResult& input,
                                                       parser::ParsingContext& context) const override;
};

}  // namespace corvane::versioncheck
