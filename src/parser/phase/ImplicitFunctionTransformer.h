#pragma once

// The implicit lambdas: in an infix call `left f right` of a `fun` whose second parameter is
// declared with a function type, the right operand becomes a function literal with the
// parameters `$`, `$$`, ... (one per parameter of the type); a literal with fewer parameters is
// completed, and an array literal against an array of functions is handled element by element.
// Overload groups decide together and warn where they disagree. Canonical stage, scripts and
// modules; nothing else is reported.

#include "parser/phase/CompilationPhase.h"
#include "parser/phase/ParsingResults.h"

namespace corvane::parser {

class ImplicitFunctionTransformer final : public FullCompileOnlyPhase<ParsingResultWithDummyScopeNavigator> {
 public:
  void run(const ParsingResultWithDummyScopeNavigator& input, ParsingContext& context) const override;
};

}  // namespace corvane::parser
