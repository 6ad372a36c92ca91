#pragma once

// `T.key` in a type expression: T must stand for object types only (through references, every
// union member and simplified intersections), each with a property of that key (namespace
// matched); the key may not be interpolated. A verification phase of the scope stage; the walk
// stops at a reference it is already inside (alias cycles, a union that holds itself).

#include "parser/phase/CompilationPhase.h"
#include "parser/phase/ParsingResults.h"

namespace corvane::ts {

class TypeSelectorValidation final : public parser::VerificationPhase<parser::ScopeGraphResult> {
 public:
  void verify(const parser::ScopeGraphResult& input, parser::ParsingContext& context) const override;
};

}  // namespace corvane::ts
