/*
 * Picks the cheapest node that can run a do block, and runs the framed form by executing header
 * and body inside a new frame.
 */
#include "interpreted/node/structure/DoBlockNodes.h"

#include <algorithm>

#include "model/values/Value.h"

namespace corvane::interpreted {

namespace {

// Whether the directive stores something that keeps the active frame to run in later.
bool keepsFrame(const DirectiveNode* directive) {
  // An unlisted directive kind counts as not keeping the frame, so one that stores deferred code
  // must be added here or its block may be inlined.
  switch (directive->directiveKind()) {
    case DirectiveKind::LazyVar:
    case DirectiveKind::Function:
    case DirectiveKind::Type:
    case DirectiveKind::TypeFunction:
      return true;
    default:
      return false;
  }
}

}  // namespace

const ValueNode& DoBlockNode::apply(core::Arena& arena, const HeaderNode& header, const ValueNode& body,
                                    bool nonShadowed, bool valuesCanCapture) {
  const std::vector<const DirectiveNode*>& directives = header.directives();
  if (directives.empty()) return body;
  // One failed test is enough for a new frame: a lone function directive forces it even when
  // nothing is shadowed.
  if (nonShadowed && !valuesCanCapture && std::none_of(directives.begin(), directives.end(), keepsFrame)) {
    return *arena.make<InlineDoBlockNode>(header, body);
  }
  return *arena.make<DoBlockNode>(header, body);
}

model::ValueRef DoBlockNode::doExecute(ExecutionContext& ctx) const {
  return ctx.runInNewFrame(*this, std::string("Do-Block"), [&] { return runBlock(ctx); });
}

}  // namespace corvane::interpreted
