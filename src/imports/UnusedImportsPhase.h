#pragma once

// Warns about import directives, and elements of them, that nothing in the unit uses, from the
// import usage the scope graph computes (implicit imports are not part of it). A verification
// phase of the scope chain.

#include "parser/phase/CompilationPhase.h"
#include "parser/phase/ParsingResults.h"

namespace corvane::imports {

class UnusedImportsPhase final : public parser::VerificationPhase<parser::ScopeGraphResult> {
 public:
  void verify(const parser::ScopeGraphResult& input, parser::ParsingContext& context) const override;
};

}  // namespace corvane::imports
