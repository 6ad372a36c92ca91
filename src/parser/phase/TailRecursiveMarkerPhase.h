#pragma once

// Marks the functions that call themselves in a tail position (TailRecFunctionAnnotation on the
// declared name) and every self call in their bodies (TailRecFunctionCallAnnotation); the
// compiler runs such functions as loops. Declarations are `fun` directives and `var`s bound to a
// function literal; an overload group is never marked. Reports nothing; a node keeps its first
// mark of a kind.

#include "parser/phase/CompilationPhase.h"
#include "parser/phase/ParsingResults.h"

namespace corvane::parser {

class NameIdentifier;

class TailRecursiveMarkerPhase final : public FullCompileOnlyPhase<ScopeGraphResult> {
 public:
  void run(const ScopeGraphResult& input, ParsingContext& context) const override;
  static void markTailRec(const ScopeGraphResult& input, NameIdentifier& name, AstNode* value);
};

}  // namespace corvane::parser
