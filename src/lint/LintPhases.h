#pragma once

// The inspector phases: every inspector of the stage on every node, a node before its descendants;
// with no inspector of the stage the tree is not walked. The scope phase, last of the scope chain,
// is full-compile-only (it also runs without verification); the type phase, last of the
// type-checking stage, always runs.

#include "parser/phase/CompilationPhase.h"
#include "parser/phase/ParsingResults.h"

namespace corvane::lint {

class ScopeCodeInspectorPhase final : public parser::FullCompileOnlyPhase<parser::ScopeGraphResult> {
 public:
  void run(const parser::ScopeGraphResult& input, parser::ParsingContext& context) const override;
};

class TypeCodeInspectorPhase final
    : public parser::CompilationPhase<parser::TypeCheckingResult, parser::TypeCheckingResult> {
 public:
  parser::PhaseResult<parser::TypeCheckingResult> doCall(const parser::TypeCheckingResult& input,
                                                         parser::ParsingContext& context) const override;
};

}  // namespace corvane::lint
