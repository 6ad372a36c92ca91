#include "interpreted/node/selectors/SelectionNodes.h"

#include <exception>

#include "interpreted/listener/FailureEvents.h"
#include "interpreted/node/structure/NameNodes.h"
#include "model/values/BooleanValue.h"
#include "model/values/NullValue.h"
#include "runtime/core/operator/selectors/SelectorTable.h"

namespace corvane::interpreted {

model::ValueRef SelectionNode::doExecute(ExecutionContext& ctx) const {
  SelectedValue selected = doSelect(ctx);
  if (!selected) throw core::InvalidSelectionException(selected.failure());
  return std::move(selected.value());
}

SelectedValue SelectionNode::selectWithNotifications(const NotificationManager& notifications,
                                                     ExecutionContext& ctx) const {
  notifications.preValueNodeExecution(*this, ctx);
  return reportingFailures(
      [&] {
        SelectedValue selected = doSelect(ctx);
        if (!selected) return selected;
        if (ctx.materializeValues() && selected.value()) selected.value() = selected.value()->materialize(ctx);
        notifications.postValueNodeExecution(*this, selected.value(), ctx);
        return selected;
      },
      [&](const std::exception_ptr& failure) { notifications.postValueNodeExecution(*this, failure, ctx); });
}

BinarySelectorNode::BinarySelectorNode(const BinarySelectorExecutor& selector, const ValueNode& receiver,
                                       const ValueNode& key)
    : SelectionNode(receiver), selector_(&selector), key_(&key) {
  if (core::isa<LiteralNameNode>(&key)) {
    fixedKey_ = true;
    fixedKeySet_ = selector.selectorSet();
  }
}

const LiteralNameNode& BinarySelectorNode::nameKey() const noexcept { return static_cast<const LiteralNameNode&>(*key_); }

const model::ValueRef* BinarySelectorNode::fixedKey() const { return fixedKey_ ? &nameKey().value() : nullptr; }

SelectedValue BinarySelectorNode::doSelect(ExecutionContext& ctx) const {
  SelectedValue lhs = receiver(ctx);
  if (!lhs) return lhs;
  return selectIn(lhs.value(), ctx);
}

SelectedValue BinarySelectorNode::selectIn(const model::ValueRef& lhs, ExecutionContext& ctx) const {
  if (fixedKey_ && !ctx.notificationManager().nonEmpty()) {
    const model::ValueRef& key = nameKey().value();
    if (fixedKeySet_) {
      model::ValueRef made;
      if (const model::ValueRef* found = fixedKeySet_->rememberedOrMade(*lhs, key, made, ctx)) {
        return found == &made ? std::move(made) : *found;
      }
    }
    return selector_->select(lhs, key, ctx);
  }
  model::ValueRef rhs = key_->execute(ctx);
  return selector_->select(lhs, rhs, ctx);
}

SelectedValue UnarySelectorNode::doSelect(ExecutionContext& ctx) const {
  SelectedValue rhs = receiver(ctx);
  if (!rhs) return rhs;
  return selector_->select(rhs.value(), ctx);
}

SelectorChainNode::SelectorChainNode(const ValueNode& receiver, std::vector<const SelectionNode*> steps)
    : SelectionNode(receiver), steps_(std::move(steps)), last_(steps_.back()) {}

SelectedValue SelectorChainNode::doSelect(ExecutionContext& ctx) const {
  if (ctx.notificationManager().nonEmpty()) return last_->select(ctx);
  SelectedValue found = receiver(ctx);
  for (const SelectionNode* step : steps_) {
    if (!found) return found;
    found = step->nodeKind() == NodeKind::BinarySelectorNode
                ? static_cast<const BinarySelectorNode*>(step)->selectIn(found.value(), ctx)
                : static_cast<const UnarySelectorNode*>(step)->selectIn(found.value(), ctx);
  }
  return found;
}

ExistsSelectorNode::ExistsSelectorNode(const ValueNode& chain)
    : SelectionWrapperNode(chain),
      false_(model::BooleanValue::apply(false, locationProvider())),
      true_(model::BooleanValue::apply(true, locationProvider())) {}

// A miss that arrives as the internal signal (a chain ending in a call, a selection reached
// through a function value) is treated like one answered as a result.
model::ValueRef ExistsSelectorNode::doExecute(ExecutionContext& ctx) const {
  try {
    return selectChain(ctx) ? true_ : false_;
  } catch (const core::InvalidSelectionException&) {
    return false_;
  }
}

model::ValueRef NullUnSafeNode::doExecute(ExecutionContext& ctx) const {
  SelectedValue selected = [&]() -> SelectedValue {
    try {
      return selectChain(ctx);
    } catch (const core::InvalidSelectionException& miss) {
      std::rethrow_exception(miss.reason());
    }
  }();
  return std::move(selected).valueOrRaise();
}

}  // namespace corvane::interpreted
