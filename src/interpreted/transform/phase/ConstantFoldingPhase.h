#pragma once

// Folds constants of a checked tree in place before it is marked and translated: + - / of number
// literals (or of local `var`s bound to one), the core `++` of two constant strings, and runs of
// constant parts of an interpolated string. Folding never fails a compilation: a fold that raises
// anything leaves its node as written, so the error arises at run time where it would have.
// Multiplication is left to run time, where the run's math service computes it. The phase is off
// when the context's switch is off, when the property com.cv.constant_folding.disabled is "true"
// (any case; read once per process), and for a tree read pre-compiled. After a replacement the
// scope graph is built again.

#include "parser/phase/CompilationPhase.h"
#include "parser/phase/ParsingResults.h"

namespace corvane::interpreted {

class ConstantFoldingPhase final : public parser::CompilationPhase<parser::ScopeGraphResult, parser::ScopeGraphResult> {
 public:
  static constexpr const char* kDisabledProperty = "com.cv.constant_folding.disabled";

  parser::PhaseResult<parser::ScopeGraphResult> doCall(const parser::ScopeGraphResult& input,
                                                       parser::ParsingContext& context) const override;
  std::string kindName() const override { return "ConstantFoldingPhase"; }

  // The property's value as read the first time it was asked.
  static bool disabledByProperty();
};

}  // namespace corvane::interpreted
