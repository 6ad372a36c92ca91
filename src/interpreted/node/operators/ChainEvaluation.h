#pragma once

// The evaluation of a left-nested chain of two-operand applications (a - b + c, a map f filter
// g) in one loop. With listeners, each link but the last (the chain node itself, notified by its
// own execute) is reported through a node of its own whose operands are the link's, in the order
// the nested tree of single applications would report them: the links' pre events from the
// outermost in, the first operand's events, then per link its right operand's events and its post
// event with the link's result (materialised when the run asks for it). A failure reaches the
// links still open with the failure post event; internal signals and resource exhaustion pass
// without one.

#include <cstddef>
#include <exception>
#include <memory>
#include <vector>

#include "interpreted/ValueNode.h"
#include "interpreted/listener/FailureEvents.h"
#include "model/values/Value.h"

namespace corvane::interpreted {

// operands: n + 1 nodes; links: the nodes of links 0 .. n - 2; apply(k, left, right): link k.
template <class Apply>
model::ValueRef evaluateChain(std::span<const ValueNode* const> operands,
                              const std::vector<std::unique_ptr<ValueNode>>& links, ExecutionContext& ctx,
                              Apply&& apply) {
  if (operands.empty()) return nullptr;
  const std::size_t count = operands.size() - 1;
  const NotificationManager& notifications = ctx.notificationManager();
  if (!notifications.nonEmpty()) {
    model::ValueRef running = operands[0]->execute(ctx);
    for (std::size_t k = 0; k < count; ++k) running = apply(k, running, operands[k + 1]->execute(ctx));
    return running;
  }
  // Links [open, links.size()) have had their pre event and not yet their post event.
  std::size_t open = links.size();
  return reportingFailures(
      [&] {
        for (std::size_t k = links.size(); k-- > 0;) {
          notifications.preValueNodeExecution(*links[k], ctx);
          open = k;
        }
        model::ValueRef running = operands[0]->execute(ctx);
        for (std::size_t k = 0; k < count; ++k) {
          running = apply(k, running, operands[k + 1]->execute(ctx));
          if (k < links.size()) {
            if (ctx.materializeValues() && running) running = running->materialize(ctx);
            notifications.postValueNodeExecution(*links[k], running, ctx);
            open = k + 1;
          }
        }
        return running;
      },
      [&](const std::exception_ptr& failure) {
        for (std::size_t k = open; k < links.size(); ++k) notifications.postValueNodeExecution(*links[k], failure, ctx);
      });
}

}  // namespace corvane::interpreted
