#pragma once

#include "parser/phase/CompilationPhase.h"
#include "parser/phase/ParsingResults.h"

namespace corvane::ts {

// Builds a scoped unit's type graph and resolves it to a fixed point; the messages go to the
// compilation's collector in source order. A time-out and any failure inside the checker become
// one "UnexpectedException" diagnostic.
//
// Trusting declared signatures is for units known to type-check without a message (the engine's own
// library): the bodies of wholly declared functions are not typed, as they add no message and the
// declared result stands; and the graph is resolved on demand (a node with what it depends on, when a
// request first finds it), so a script pays for the declarations it reaches. The unit's context and
// scopes must live as long as its graph is searched (the module cache's do).
class TypeCheckingPhase final : public parser::CompilationPhase<parser::ScopeGraphResult, parser::TypeCheckingResult> {
 public:
  explicit TypeCheckingPhase(bool trustDeclaredSignatures = false)
      : trustDeclaredSignatures_(trustDeclaredSignatures) {}
  parser::PhaseResult<parser::TypeCheckingResult> doCall(const parser::ScopeGraphResult& input,
                                                         parser::ParsingContext& context) const override;
  std::string kindName() const override { return "TypeCheckingPhase"; }

 private:
  bool trustDeclaredSignatures_;
};

}  // namespace corvane::ts
