#include "interpreted/node/selectors/SelectionNodes.h"

#include <exception>
#include <mutex>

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

namespace {

// The selector set of one two-operand site as the selection node's executor.
class SiteBinarySelectorExecutor final : public BinarySelectorExecutor {
 public:
  SiteBinarySelectorExecutor(const grammar::BinaryOpIdentifier& op, runtime::SelectorSite site)
      : set_(op, std::move(site)) {}
  SelectedValue select(const model::ValueRef& lhs, const model::ValueRef& rhs,
                       model::EvaluationContext& ctx) const override {
    return set_.select(lhs, rhs, ctx);
  }
  bool isPure(model::EvaluationContext& ctx) const override { return set_.isPure(ctx); }
  const runtime::BinarySelectorSet* selectorSet() const noexcept override { return &set_; }
  std::string_view name() const noexcept override { return set_.op().name(); }

 private:
  runtime::BinarySelectorSet set_;
};

}  // namespace

BinarySelectorNode::BinarySelectorNode(const BinarySelectorExecutor& selector, const ValueNode& receiver,
                                       const ValueNode& key)
    : SelectionNode(receiver), selector_(&selector), key_(&key), fixedKeySet_(nullptr) {
  if (core::isa<LiteralNameNode>(&key)) {
    fixedKey_ = true;
    fixedKeySet_ = selector.selectorSet();
  }
}

BinarySelectorNode::BinarySelectorNode(const grammar::BinaryOpIdentifier& op, SiteKey site, const ValueNode& receiver,
                                       const ValueNode& key)
    : SelectionNode(receiver), selector_(nullptr), key_(&key), siteOp_(&op) {
  fixedKey_ = core::isa<LiteralNameNode>(&key);
  ownSet_ = true;
  siteNameKey_ = site.name;
  siteStringKey_ = site.string;
  siteNumberKey_ = site.number;
}

BinarySelectorNode::~BinarySelectorNode() {
  if (ownSet_) delete selector_.load(std::memory_order_acquire);
}

const BinarySelectorExecutor& BinarySelectorNode::makeSiteSelector() const {
  static std::mutex making;
  std::lock_guard<std::mutex> lock(making);
  if (const BinarySelectorExecutor* made = selector_.load(std::memory_order_acquire)) return *made;
  runtime::SelectorSite site;
  site.nameKey = siteNameKey_;
  site.stringKey = siteStringKey_;
  site.numberKey = siteNumberKey_;
  // The set asks the node for its location when it first makes a member.
  site.place = &place();
  const auto* made = new SiteBinarySelectorExecutor(*siteOp_, std::move(site));
  fixedKeySet_ = fixedKey_ ? made->selectorSet() : nullptr;
  selector_.store(made, std::memory_order_release);
  return *made;
}

const LiteralNameNode& BinarySelectorNode::nameKey() const noexcept { return static_cast<const LiteralNameNode&>(*key_); }

const model::ValueRef* BinarySelectorNode::fixedKey() const { return fixedKey_ ? &nameKey().value() : nullptr; }

SelectedValue BinarySelectorNode::doSelect(ExecutionContext& ctx) const {
  SelectedValue lhs = receiver(ctx);
  if (!lhs) return lhs;
  return selectIn(lhs.value(), ctx);
}

SelectedValue BinarySelectorNode::selectIn(const model::ValueRef& lhs, ExecutionContext& ctx) const {
  const BinarySelectorExecutor& executor = selector();
  if (fixedKey_ && !ctx.notificationManager().nonEmpty()) {
    const model::ValueRef& key = nameKey().value();
    if (fixedKeySet_) {
      model::ValueRef made;
      if (const model::ValueRef* found = fixedKeySet_->rememberedOrMade(*lhs, key, made, ctx)) {
        return found == &made ? std::move(made) : *found;
      }
    }
    return executor.select(lhs, key, ctx);
  }
  model::ValueRef rhs = key_->execute(ctx);
  return executor.select(lhs, rhs, ctx);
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
