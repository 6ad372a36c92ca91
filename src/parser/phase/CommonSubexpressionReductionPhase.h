#pragma once

// Common-subexpression reduction of the runtime chains (after the scope or type stage, before
// constant folding, logging-context injection and the script compiler): selection chains on one
// declared variable with literal keys or indexes that occur more than once are declared once, as
// lazy header variables ("__fakeVariableN" with @cv::Core::Lazy), and every occurrence reads
// the variable. Shared prefixes build on each other. The tree is rewritten in place and the scope
// graph rebuilt; the nodes made carry the locations of the occurrences they stand for. It never
// changes what a script yields, so it is on by default (ParsingContext's switch).
//
// One phase object serves one compilation: it holds the compilation's name counter.

#include <atomic>

#include "parser/phase/CompilationPhase.h"
#include "parser/phase/ParsingResults.h"

namespace corvane::parser {

class CommonSubexpressionReductionPhase final : public CompilationPhase<ScopeGraphResult, ScopeGraphResult> {
 public:
  PhaseResult<ScopeGraphResult> doCall(const ScopeGraphResult& input, ParsingContext& context) const override;
  bool treeModified() const noexcept { return treeModified_.load(); }

 private:
  mutable std::atomic<int> nameCounter_{0};
  mutable std::atomic<bool> treeModified_{false};
};

}  // namespace corvane::parser
