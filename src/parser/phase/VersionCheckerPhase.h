#pragma once

// The first canonical phase: a version directive must name a language version the engine
// implements (the same major, a minor up to the engine's). A plain phase: it also runs without
// verification and on pre-compiled trees.

#include "parser/phase/CompilationPhase.h"
#include "parser/phase/ParsingResults.h"
#include "utils/CorvaneVersion.h"

namespace corvane::parser {

class VersionCheckerPhase final : public CompilationPhase<ParsingResult, ParsingResult> {
 public:
  // The supported language version (2.12).
  static const utils::CorvaneVersion& getCorvVersion() { return utils::CorvaneVersion::engine(); }

  // The first version directive of the root's directives is checked; a refused one is reported
  // (InvalidCorvVersion at the directive) and ends the chain with a result without value.
  PhaseResult<ParsingResult> doCall(const ParsingResult& input, ParsingContext& context) const override;
};

}  // namespace corvane::parser
