/*
 * Runs selection steps so that a miss travels as a returned result and becomes an exception only
 * where a caller demands a plain value. Each step evaluates its receiver, passes a miss on
 * unchanged, and otherwise hands the found value to a selector executor; the exists and unsafe
 * wrappers at the end turn the final outcome into a Boolean, a value or an error. Binary steps
 * written for a site build their executor on first use, under a lock, and publish it through an
 * atomic pointer. Anything that depends on that executor, such as a name key stored with it, must
 * therefore go through selector() first.
 */
#include "interpreted/node/selectors/SelectionNodes.h"

#include <exception>
#include <memory>
#include <mutex>

#include "interpreted/listener/FailureEvents.h"
#include "interpreted/node/structure/NameNodes.h"
#include "model/values/BooleanValue.h"
#include "model/values/NullValue.h"
#include "runtime/core/operator/selectors/SelectorTable.h"

namespace corvane::interpreted {

// The exception carries the miss's failure record, so a wrapper that catches it can still reach
// the reason.
model::ValueRef SelectionNode::doExecute(ExecutionContext& ctx) const {
  SelectedValue selected = doSelect(ctx);
  if (!selected) throw core::InvalidSelectionException(selected.failure());
  return std::move(selected.value());
}

// The pre event goes out before the receiver runs, so events of nested steps fall between this
// node's pre and post. A miss leaves the lambda early and sends no post event; a thrown failure is
// reported through the second lambda.
SelectedValue SelectionNode::selectWithNotifications(const NotificationManager& notifications,
                                                     ExecutionContext& ctx) const {
  notifications.preValueNodeExecution(*this, ctx);
  return reportingFailures(
      [&] {
        SelectedValue selected = doSelect(ctx);
        if (!selected) return selected;
        // The materialised value replaces the selected one in place, so the listener and the
        // caller get the same value.
        if (ctx.materializeValues() && selected.value()) selected.value() = selected.value()->materialize(ctx);
        notifications.postValueNodeExecution(*this, selected.value(), ctx);
        return selected;
      },
      [&](const std::exception_ptr& failure) { notifications.postValueNodeExecution(*this, failure, ctx); });
}

namespace {

// The selector set of one two-operand site as the selection node's executor.
class SiteBinarySelectorExecutor : public BinarySelectorExecutor {
 public:
  SiteBinarySelectorExecutor(const grammar::BinaryOpIdentifier& op, runtime::SelectorSite site)
      : set_(op, std::move(site)) {}
  SelectedValue select(const model::ValueRef& lhs, const model::ValueRef& rhs,
                       model::EvaluationContext& ctx) const final {
    return set_.select(lhs, rhs, ctx);
  }
  bool isPure(model::EvaluationContext& ctx) const final { return set_.isPure(ctx); }
  const runtime::BinarySelectorSet* selectorSet() const noexcept final { return &set_; }
  std::string_view name() const noexcept final { return set_.op().name(); }
  const runtime::BinarySelectorSet& set() const noexcept { return set_; }

 private:
  runtime::BinarySelectorSet set_;
};

// The same with the site's literal name key, made with the set: a step that never selects holds
// neither (a key node is 48 bytes; the set's block holds it at no cost of its own).
class KeyedSiteSelectorExecutor final : public SiteBinarySelectorExecutor {
 public:
  KeyedSiteSelectorExecutor(const grammar::BinaryOpIdentifier& op, runtime::SelectorSite site,
                            model::QualifiedName name)
      : SiteBinarySelectorExecutor(op, std::move(site)), key_(std::move(name)) {}
  LiteralNameNode& key() noexcept { return key_; }
  const LiteralNameNode& key() const noexcept { return key_; }

 private:
  LiteralNameNode key_;
};

}  // namespace

BinarySelectorNode::BinarySelectorNode(const BinarySelectorExecutor& selector, const ValueNode& receiver,
                                       const ValueNode& key)
    : SelectionNode(receiver), selector_(&selector), key_(&key) {
  fixedKey_ = core::isa<LiteralNameNode>(&key);
}

// Only the operator number and key flags are stored here; makeSiteSelector reads them later, and
// the null selector_ marks the set as not made yet.
BinarySelectorNode::BinarySelectorNode(const grammar::BinaryOpIdentifier& op, SiteKey site, const ValueNode& receiver,
                                       const ValueNode& key)
    : SelectionNode(receiver), selector_(nullptr), key_(&key) {
  fixedKey_ = core::isa<LiteralNameNode>(&key);
  ownSet_ = true;
  siteNameKey_ = site.name;
  siteStringKey_ = site.string;
  siteNumberKey_ = site.number;
  siteOp_ = op.number();
}

// This constructor makes keyName_ the live union member, so key_ must not be read while
// keyWithSet_ is set.
BinarySelectorNode::BinarySelectorNode(const grammar::BinaryOpIdentifier& op, const ValueNode& receiver,
                                       model::QualifiedName name, std::uint8_t keyEndGap, std::uint8_t keyLength)
    : SelectionNode(receiver), selector_(nullptr), keyName_(std::move(name)) {
  fixedKey_ = true;
  ownSet_ = true;
  keyWithSet_ = true;
  siteNameKey_ = true;
  siteOp_ = op.number();
  keyEndGap_ = keyEndGap;
  keyLength_ = keyLength;
}

// keyName_ is alive only while no executor exists, since making one destroys it. An executor
// passed in from outside is not owned and is left alone.
BinarySelectorNode::~BinarySelectorNode() {
  const BinarySelectorExecutor* made = selector_.load(std::memory_order_acquire);
  if (keyWithSet_ && !made) std::destroy_at(&keyName_);
  if (ownSet_) delete made;
}

const BinarySelectorExecutor& BinarySelectorNode::makeSiteSelector() const {
  // One mutex serves all nodes. The pointer is checked again under it because another thread may
  // have made the executor while this one waited.
  static std::mutex making;
  std::lock_guard<std::mutex> lock(making);
  if (const BinarySelectorExecutor* made = selector_.load(std::memory_order_acquire)) return *made;
  runtime::SelectorSite site;
  site.nameKey = siteNameKey_;
  site.stringKey = siteStringKey_;
  site.numberKey = siteNumberKey_;
  // The set asks the node for its location when it first makes a member.
  site.place = &place();
  const grammar::BinaryOpIdentifier& op = *grammar::kBinaryOpIds[siteOp_];
  const SiteBinarySelectorExecutor* made;
  if (keyWithSet_) {
    auto* keyed = new KeyedSiteSelectorExecutor(op, std::move(site), keyName_);
    // The executor has its own copy of the name by now. From here on the union holds no live
    // member, and the key is reached through the executor.
    std::destroy_at(&keyName_);
    // Where the key's node stood: its span of the input the step stores a span of.
    if (const parser::CorvLocation* over = _spanOver()) {
      // With a node ending at 20, a gap of 1 and a length of 4, the key spans 15 to 19.
      const std::int32_t end = _storedEndIndex() - keyEndGap_;
      keyed->key()._locationSpan(parser::CorvLocationRef(over), end - keyLength_, end);
    }
    made = keyed;
  } else {
    made = new SiteBinarySelectorExecutor(op, std::move(site));
  }
  // The release store comes last and pairs with the acquire load in selector(): a thread that sees
  // the pointer also sees the finished set and the key's location.
  selector_.store(made, std::memory_order_release);
  return *made;
}

const runtime::BinarySelectorSet* BinarySelectorNode::fixedKeySet(const BinarySelectorExecutor& executor) const noexcept {
  // A given executor (the site's own is the common case) is asked.
  return ownSet_ ? &static_cast<const SiteBinarySelectorExecutor&>(executor).set() : executor.selectorSet();
}

const LiteralNameNode& BinarySelectorNode::nameKey() const { return nameKeyOf(selector()); }

// The second cast holds only for a literal name key, so callers check fixedKey_ first.
const LiteralNameNode& BinarySelectorNode::nameKeyOf(const BinarySelectorExecutor& executor) const noexcept {
  if (keyWithSet_) return static_cast<const KeyedSiteSelectorExecutor&>(executor).key();
  return static_cast<const LiteralNameNode&>(*key_);
}

// For a key stored with the set, this ask also builds the set.
const ValueNode& BinarySelectorNode::key() const {
  if (keyWithSet_) return nameKey();
  return *key_;
}

const model::ValueRef* BinarySelectorNode::fixedKey() const { return fixedKey_ ? &nameKey().value() : nullptr; }

SelectedValue BinarySelectorNode::doSelect(ExecutionContext& ctx) const {
  SelectedValue lhs = receiver(ctx);
  if (!lhs) return lhs;
  return selectIn(lhs.value(), ctx);
}

// Listeners must see the key node's own events, so a run with listeners executes the key;
// otherwise a literal name's value is read directly.
SelectedValue BinarySelectorNode::selectIn(const model::ValueRef& lhs, ExecutionContext& ctx) const {
  const BinarySelectorExecutor& executor = selector();
  if (fixedKey_ && !ctx.notificationManager().nonEmpty()) {
    const model::ValueRef& key = nameKeyOf(executor).value();
    if (const runtime::BinarySelectorSet* set = fixedKeySet(executor)) {
      model::ValueRef made;
      // A null answer falls through to the full select below. A result pointing at the local
      // `made` is moved out; any other belongs elsewhere and is copied.
      if (const model::ValueRef* found = set->rememberedOrMade(*lhs, key, made, ctx)) {
        return found == &made ? std::move(made) : *found;
      }
    }
    return executor.select(lhs, key, ctx);
  }
  model::ValueRef rhs = key().execute(ctx);
  return executor.select(lhs, rhs, ctx);
}

SelectedValue UnarySelectorNode::doSelect(ExecutionContext& ctx) const {
  SelectedValue rhs = receiver(ctx);
  if (!rhs) return rhs;
  return selector_->select(rhs.value(), ctx);
}

// There must be at least one step, because back() is taken. It reads the member, not the
// moved-from parameter, which relies on steps_ being declared before last_.
SelectorChainNode::SelectorChainNode(const ValueNode& receiver, std::vector<const SelectionNode*> steps)
    : SelectionNode(receiver), steps_(std::move(steps)), last_(steps_.back()) {}

SelectedValue SelectorChainNode::doSelect(ExecutionContext& ctx) const {
  // With listeners, the last step is selected the nested way, recursing through its receivers so
  // that each step can send its events.
  if (ctx.notificationManager().nonEmpty()) return last_->select(ctx);
  SelectedValue found = receiver(ctx);
  for (const SelectionNode* step : steps_) {
    if (!found) return found;
    // selectIn skips the step's own receiver, already computed by the previous round. Any kind
    // other than BinarySelectorNode is cast to UnarySelectorNode, so no third kind may enter
    // steps_.
    found = step->nodeKind() == NodeKind::BinarySelectorNode
                ? static_cast<const BinarySelectorNode*>(step)->selectIn(found.value(), ctx)
                : static_cast<const UnarySelectorNode*>(step)->selectIn(found.value(), ctx);
  }
  return found;
}

// Both Booleans are built once with this node's location, so a run only picks one.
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

// A signalled miss is replaced by the reason it carries, while a miss answered as a result is
// raised by valueOrRaise. Both ways end in the explaining error, not the internal signal.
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
