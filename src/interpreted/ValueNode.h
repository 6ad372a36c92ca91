#pragma once

// The executable node contract. Nodes are small immutable classes in their unit's arena, shared
// by every run and thread; a node evaluates its children through execute, never through their
// doExecute (the one exception: a type reference runs its schema node's doExecute).
//
// execute returns a possibly lazy value. Internal control failures (a failed selection, a self
// tail call, the time-out) travel as cheap results or as InternalExecutionExceptions raised
// without a traced stack; they pass the notifications without an event.

#include <string>

#include "interpreted/ExecutionContext.h"
#include "model/capabilities/LocationCapabilities.h"
#include "model/values/ValueFwd.h"
#include "parser/ast/CorvLocationCapable.h"

namespace corvane::interpreted {

// A node's place as a location provider of the values and coercions it makes: asked anew on every
// call, so it answers the location the compiler stored after the node was built. Lives inside its
// node.
class NodePlace final : public parser::LocationCapable {
 public:
  explicit NodePlace(const parser::CorvLocationCapable& node) noexcept : node_(&node) {}
  parser::LocationRef location() const override { return node_->location(); }

 private:
  const parser::CorvLocationCapable* node_;
};

class ValueNode : public parser::CorvLocationCapable {
 public:
  // The entry of every evaluation. Without listeners it costs a flag test and the virtual call.
  model::ValueRef execute(ExecutionContext& ctx) const {
    const NotificationManager& notifications = ctx.notificationManager();
    if (notifications.nonEmpty() && shouldNotify()) return executeWithNotifications(notifications, ctx);
    return doExecute(ctx);
  }
  // The pre event, doExecute, the value materialised when the context asks for it, the post
  // event. A failure of the pre event propagates without more; any later failure but an internal
  // one (or resource exhaustion) is reported with the failure post event, then propagates.
  model::ValueRef executeWithNotifications(const NotificationManager& notifications, ExecutionContext& ctx) const;

  // The node's own evaluation.
  virtual model::ValueRef doExecute(ExecutionContext& ctx) const = 0;
  // Whether the node takes part in execution events (type expressions, key and function
  // definition nodes do not).
  virtual bool shouldNotify() const { return true; }
  // The node class's simple name.
  virtual std::string productPrefix() const;

  // The node as the location of what it builds (values keep it as their provider; the node
  // outlives them, see interpreter.md).
  const parser::LocationCapable& place() const noexcept { return place_; }
  model::LocationProvider locationProvider() const noexcept { return model::LocationProvider::of(place_); }

  ValueNode(const ValueNode&) = delete;
  ValueNode& operator=(const ValueNode&) = delete;

 protected:
  ValueNode() = default;

 private:
  NodePlace place_{*this};
};

}  // namespace corvane::interpreted
