#pragma once

// The last phase of the scope chain: every scope inspector on every node, a node before its
// descendants. Full-compile-only (it also runs without verification); with no scope inspector
// the tree is not walked.

#include "parser/phase/CompilationPhase.h"
#include "parser/phase/ParsingResults.h"

namespace corvane::lint {

class ScopeCodeInspectorPhase final : public parser::FullCompileOnlyPhase<parser::ScopeGraphResult> {
 public:
  void run(const parser::ScopeGraphResult& input, parser::ParsingContext& context) const override;
};

}  // namespace corvane::lint
