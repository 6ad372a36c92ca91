#pragma once

// Decides, for every input of a script and every parameter of every function literal, whether
// the value can be consumed as a stream (read once, front to back), and records the decision and
// its located reasons on the declaring name (StreamingCapableVariableAnnotation). A name that
// must be materialised is not streamable; otherwise each use is followed up the tree to the
// declaration, each enclosing construct deciding by a fixed rule (selections and arithmetic pass
// the stream on, an index must be a non-negative literal or an ascending literal range, a call
// passes it to the callee's parameter, several constructs stop it). Reports nothing to the
// compilation; a name keeps its first mark. Functions of other modules are never marked here:
// their own compilation marked them.

#include "parser/phase/CompilationPhase.h"
#include "parser/phase/ParsingResults.h"

namespace corvane::parser {

class StreamingCapableVariableMarkerPhase final : public FullCompileOnlyPhase<ScopeGraphResult> {
 public:
  void run(const ScopeGraphResult& input, ParsingContext& context) const override;
  // Whether the text is a decimal 64-bit integer that is not negative ("0" is, "1.0" is not).
  static bool isPositiveNumber(std::string_view text);
};

}  // namespace corvane::parser
