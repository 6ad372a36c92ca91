#pragma once

// Who may use a declaration and how the overloads of one function present themselves.
// OverloadVisibilityCheckPhase: every overload carries the first overload's visibility.
// AccessCheckPhase: each name the unit takes from another module obeys the declaration's
// `private` and `internal` modifiers and its core `Internal(permits)` annotation (errors), and
// is warned about when the declaration is `Experimental` or `Deprecated`. Verification phases of
// the scope chain; they change nothing.

#include "parser/phase/CompilationPhase.h"
#include "parser/phase/ParsingResults.h"

namespace corvane::visibility {

class OverloadVisibilityCheckPhase final : public parser::VerificationPhase<parser::ScopeGraphResult> {
 public:
  void verify(const parser::ScopeGraphResult& input, parser::ParsingContext& context) const override;
};

class AccessCheckPhase final : public parser::VerificationPhase<parser::ScopeGraphResult> {
 public:
  void verify(const parser::ScopeGraphResult& input, parser::ParsingContext& context) const override;
};

}  // namespace corvane::visibility
