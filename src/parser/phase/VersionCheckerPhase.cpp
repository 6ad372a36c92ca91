/*
 * Lets a tree pass unchanged unless its root's version directive is refused, in which case the
 * error is reported and the phase fails. A root that cannot hold directives, or holds no version
 * directive, passes.
 */
#include "parser/phase/VersionCheckerPhase.h"

#include "core/Casting.h"
#include "parser/ast/DirectivesCapableNode.h"
#include "parser/ast/header/directives/VersionDirective.h"
#include "parser/messages/Diagnostics.h"
#include "parser/messages/VersionRules.h"

namespace corvane::parser {

PhaseResult<ParsingResult> VersionCheckerPhase::doCall(const ParsingResult& input, ParsingContext& context) const {
  auto* holder = core::dynCast<DirectivesCapableNode>(input.astNode());
  if (!holder) return successResult(input, context);
  for (AstNode* directive : holder->directives()) {
    auto* version = core::dynCast<VersionDirective>(directive);
    if (!version) continue;
    Ref<InvalidCorvVersion> refused = checkCorvVersion(version->major()->v(), version->minor()->v(), getCorvVersion());
    // Returning here leaves later version directives unread. With engine version 2.12, 2.5 passes
    // while 2.13 and 3.0 are refused.
    if (!refused) return successResult(input, context);
    context.messageCollector().error(refused, version->location());
    return failureResult<ParsingResult>(context);
  }
  return successResult(input, context);
}

}  // namespace corvane::parser
