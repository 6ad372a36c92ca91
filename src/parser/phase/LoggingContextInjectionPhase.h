#pragma once

// Runtime-chain phase (after common-subexpression reduction and constant folding, before the
// script compiler): every call of a log function of cv::Core (log, logWith, logDebug, logInfo,
// logWarn, logError) becomes a call of cv::Core::logInternal with the logging context first
// ({module: the compiled resource, function: the enclosing `fun`'s name when there is one}) and
// the level and prefix made explicit. Rewrites in place and rebuilds the scope graph when it
// changed anything; reports nothing. One object per compilation (it records whether it rewrote).

#include <atomic>

#include "parser/phase/CompilationPhase.h"
#include "parser/phase/ParsingResults.h"

namespace corvane::scope {
class AstNavigator;
}

namespace corvane::parser {

class LoggingContextInjectionPhase final : public CompilationPhase<ScopeGraphResult, ScopeGraphResult> {
 public:
  PhaseResult<ScopeGraphResult> doCall(const ScopeGraphResult& input, ParsingContext& context) const override;

  // The name of the nearest `fun` declaration enclosing the node; lambdas do not count.
  static std::optional<std::string> parentFunctionName(const AstNode& node, const scope::AstNavigator& navigator);

 private:
  mutable std::atomic<bool> modified_{false};
};

}  // namespace corvane::parser
