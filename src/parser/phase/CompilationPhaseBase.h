#pragma once

#include <string>

namespace corvane::parser {

// What every compilation phase is to the observers of a compilation: an object with a kind name.
// The typed interface is CompilationPhase (CompilationPhase.h).
class CompilationPhaseBase {
 public:
  virtual ~CompilationPhaseBase() = default;

  // The name of the phase's class without namespace or template arguments ("ParsingPhase").
  virtual std::string kindName() const;
  // True for the phases that only chain others (composite and enriched phases).
  virtual bool chainsOnly() const noexcept { return false; }
};

}  // namespace corvane::parser
