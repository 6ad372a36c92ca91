#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

// Selections and the wrapper that decides what a selection that finds nothing becomes. A
// selection step answers a SelectionResult: the selected value, or the record of why there is
// none, which travels up the chain (a step whose receiver found nothing finds nothing) to the one
// wrapper the grammar puts around the whole chain: `?` answers whether it found something, the
// plain form yields null, `!` raises the explaining error of the step that failed. No exception
// is thrown for a miss on this path; every other failure passes through.

#include "core/exception/SelectionExceptions.h"
#include "interpreted/ValueNode.h"
#include "model/structure/QualifiedName.h"
#include "model/values/NullValue.h"

namespace corvane::grammar {
class BinaryOpIdentifier;
}

namespace corvane::runtime {
class BinarySelectorSet;
}

namespace corvane::interpreted {

class LiteralNameNode;

using SelectedValue = core::SelectionResult<model::ValueRef>;

// The selection of a selector site with a receiver and a key (name, index, range, condition):
// the selector set the script compiler builds for the site.
class BinarySelectorExecutor {
 public:
  virtual ~BinarySelectorExecutor() = default;
  virtual SelectedValue select(const model::ValueRef& lhs, const model::ValueRef& rhs,
                               model::EvaluationContext& ctx) const = 0;
  // Whether every selection of the site is pure (model::FunctionValue::isPure).
  virtual bool isPure(model::EvaluationContext& ctx) const {
    (void)ctx;
    return false;
  }
  // The selector set `select` goes to, for callers that call it directly; null when there is none.
  virtual const runtime::BinarySelectorSet* selectorSet() const noexcept { return nullptr; }
  // The selector's display name ("Range Selector"), for telemetry; empty when unknown.
  virtual std::string_view name() const noexcept { return {}; }
};

// The selection of a selector site with a receiver only (descendants, attributes, namespace,
// schema).
class UnarySelectorExecutor {
 public:
  virtual ~UnarySelectorExecutor() = default;
  virtual SelectedValue select(const model::ValueRef& rhs, model::EvaluationContext& ctx) const = 0;
  // The selector's display name ("Descendants Selector .."), for telemetry; empty when unknown.
  virtual std::string_view name() const noexcept { return {}; }
};

// One step of a selector chain.
class SelectionNode : public ValueNode {
 public:
  // The step's outcome, with the node's events when the run has listeners: the post event for a
  // value found; none for a miss, which is no failure.
  SelectedValue select(ExecutionContext& ctx) const {
    const NotificationManager& notifications = ctx.notificationManager();
    if (notifications.nonEmpty() && shouldNotify()) return selectWithNotifications(notifications, ctx);
    return doSelect(ctx);
  }
  virtual SelectedValue doSelect(ExecutionContext& ctx) const = 0;
  // For callers that insist on a value: a miss raises the internal InvalidSelectionException.
  model::ValueRef doExecute(ExecutionContext& ctx) const final;

 protected:
  // The receiver of the step: a selection step before it answers its outcome, any other node
  // its value.
  explicit SelectionNode(const ValueNode& receiver)
      : receiverIsStep_(core::isa<SelectionNode>(&receiver)), receiver_(&receiver) {}
  const ValueNode& receiverNode() const noexcept { return *receiver_; }
  SelectedValue receiver(ExecutionContext& ctx) const {
    if (receiverIsStep_) return static_cast<const SelectionNode*>(receiver_)->select(ctx);
    return receiver_->execute(ctx);
  }

  // Fields of the step classes, declared first so that they share the node's last word (those
  // that every selection reads are whole bytes).
  bool receiverIsStep_;
  // BinarySelectorNode: the key is a literal name (a LiteralNameNode).
  bool fixedKey_ = false;
  // BinarySelectorNode of a site: its literal name key is made with the set (see keyName_).
  bool keyWithSet_ = false;
  // BinarySelectorNode of a site: the node makes the site's set (SelectorSite's key flags).
  bool ownSet_ : 1 = false;
  bool siteNameKey_ : 1 = false;
  bool siteStringKey_ : 1 = false;
  bool siteNumberKey_ : 1 = false;
  // BinarySelectorNode of a site: the operator's number (grammar::kBinaryOpIds).
  std::uint8_t siteOp_ = 0;
  // BinarySelectorNode, a key made with the set: its span, as the UTF-16 units from its end to
  // the node's end and its length.
  std::uint8_t keyEndGap_ = 0;
  std::uint8_t keyLength_ = 0;

 private:
  SelectedValue selectWithNotifications(const NotificationManager& notifications, ExecutionContext& ctx) const;

  const ValueNode* receiver_;
};

// receiver selector key: x.name, x[index], x[a to b], x[?(condition)], x.*name, ...
class BinarySelectorNode final : public SelectionNode {
 public:
  BinarySelectorNode(const BinarySelectorExecutor& selector, const ValueNode& receiver, const ValueNode& key);
  // The step of a selector site written with this key: the site's selector set
  // (runtime::BinarySelectorSet, located at this node) is made by the first ask for the selector,
  // so a site that never runs holds none.
  struct SiteKey {
    bool name = false;
    bool string = false;
    bool number = false;
  };
  BinarySelectorNode(const grammar::BinaryOpIdentifier& op, SiteKey site, const ValueNode& receiver,
                     const ValueNode& key);
  // The same with a literal name key that no node holds yet: the key node (a LiteralNameNode of
  // `name`, `keyEndGap` UTF-16 units before this node's end and `keyLength` long, over the input
  // this node stores a span of) is made with the site's set, by the first ask for either. The
  // node must store a span of an input by then (the translation locates it at its step).
  BinarySelectorNode(const grammar::BinaryOpIdentifier& op, const ValueNode& receiver, model::QualifiedName name,
                     std::uint8_t keyEndGap, std::uint8_t keyLength);
  // The most units either distance of a key made with the set may span.
  static constexpr std::int32_t kMaxKeySpan = 0xFF;
  ~BinarySelectorNode() override;
  SelectedValue doSelect(ExecutionContext& ctx) const override;
  // The step over a receiver found: the second half of doSelect.
  SelectedValue selectIn(const model::ValueRef& lhs, ExecutionContext& ctx) const;
  std::vector<ProductElement> productElements() const override { return {&selector(), &receiverNode(), &key()}; }
  [[gnu::always_inline]] const BinarySelectorExecutor& selector() const {
    if (const BinarySelectorExecutor* made = selector_.load(std::memory_order_acquire)) [[likely]] return *made;
    return makeSiteSelector();
  }
  // The value of a literal name key (made by this first ask), null for other keys.
  const model::ValueRef* fixedKey() const;
  // The key node (with a key made with the set, made by this first ask).
  const ValueNode& key() const;

 private:
  // The key node; with a literal name key (x.name, fixedKey_), runs without listeners take its
  // value without executing it.
  const LiteralNameNode& nameKey() const;
  // The same once the executor is made (the selector).
  const LiteralNameNode& nameKeyOf(const BinarySelectorExecutor& executor) const noexcept;
  // The selector set a literal name key's selections go to, or null; once the executor is made.
  const runtime::BinarySelectorSet* fixedKeySet(const BinarySelectorExecutor& executor) const noexcept;
  // Makes the site's set (and a key made with it) once, racing first asks under one lock, and
  // publishes it.
  [[gnu::noinline]] const BinarySelectorExecutor& makeSiteSelector() const;

  // The executor; for a site's own set (ownSet_), null until made.
  mutable std::atomic<const BinarySelectorExecutor*> selector_;
  union {
    // The key node, but for a key made with the set (keyWithSet_), which the set's executor holds.
    const ValueNode* key_;
    // A key made with the set: its name until then (copied into the key node then).
    mutable model::QualifiedName keyName_;
  };
  [[no_unique_address]] NodeKindStamp<NodeKind::BinarySelectorNode> kindStamp_{this};
};

// receiver selector: x.., x.@, x.#, x.^, ...
class UnarySelectorNode final : public SelectionNode {
 public:
  UnarySelectorNode(const UnarySelectorExecutor& selector, const ValueNode& receiver)
      : SelectionNode(receiver), selector_(&selector) {}
  SelectedValue doSelect(ExecutionContext& ctx) const override;
  // The step over a receiver found: the second half of doSelect.
  SelectedValue selectIn(const model::ValueRef& rhs, ExecutionContext& ctx) const { return selector_->select(rhs, ctx); }
  std::vector<ProductElement> productElements() const override { return {selector_, &receiverNode()}; }
  const UnarySelectorExecutor& selector() const noexcept { return *selector_; }

 private:
  const UnarySelectorExecutor* selector_;
  [[no_unique_address]] NodeKindStamp<NodeKind::UnarySelectorNode> kindStamp_{this};
};

// A long chain of selection steps (x.a.b.c... beyond kFoldedSteps) as one node: the receiver of
// the first step, then every step over the value the one before found, in a loop, so that neither
// translation nor execution nests per step. The steps are the nodes of one step each, over each
// other; a run with listeners goes through them one by one for their events. Shorter chains stay
// nested steps, which the direct bodies read.
class SelectorChainNode final : public SelectionNode {
 public:
  static constexpr std::size_t kFoldedSteps = 64;

  // Steps in order, each a BinarySelectorNode or UnarySelectorNode over the one before; the first
  // over `receiver`.
  SelectorChainNode(const ValueNode& receiver, std::vector<const SelectionNode*> steps);
  SelectedValue doSelect(ExecutionContext& ctx) const override;
  bool shouldNotify() const override { return false; }
  std::vector<ProductElement> productElements() const override { return {last_}; }
  std::size_t size() const noexcept { return steps_.size(); }

 private:
  // Each a BinarySelectorNode or a UnarySelectorNode (told by its node kind).
  std::vector<const SelectionNode*> steps_;
  const SelectionNode* last_;
  [[no_unique_address]] NodeKindStamp<NodeKind::SelectorChainNode> kindStamp_{this};
};

// The wrapper around a chain. The chain ends in a selection step (whose outcome is read
// without an exception) or in any other node, such as a call of a selection's result, whose
// miss arrives as the internal InvalidSelectionException.
class SelectionWrapperNode : public ValueNode {
 public:
  const ValueNode& chain() const noexcept { return *chain_; }

 protected:
  explicit SelectionWrapperNode(const ValueNode& chain)
      : chain_(&chain), step_(core::dynCast<SelectionNode>(&chain)) {}
  SelectedValue selectChain(ExecutionContext& ctx) const {
    if (step_) return step_->select(ctx);
    return chain_->execute(ctx);
  }

 private:
  const ValueNode* chain_;
  const SelectionNode* step_;
};

// chain? : whether the chain found something (a found null counts), as one of two Booleans made
// with the node. The selected value is neither read nor materialised.
class ExistsSelectorNode final : public SelectionWrapperNode {
 public:
  explicit ExistsSelectorNode(const ValueNode& chain);
  model::ValueRef doExecute(ExecutionContext& ctx) const override;

 private:
  model::ValueRef false_;
  model::ValueRef true_;
  [[no_unique_address]] NodeKindStamp<NodeKind::ExistsSelectorNode> kindStamp_{this};
};

// chain : the selected value, or null.
class NullSafeNode final : public SelectionWrapperNode {
 public:
  explicit NullSafeNode(const ValueNode& chain) : SelectionWrapperNode(chain) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override {
    return answer([&] { return selectChain(ctx); });
  }
  // The value of a chain's outcome: the value found, or null for a miss answered or signalled.
  template <class Chain>
  static model::ValueRef answer(Chain&& chain) {
    try {
      SelectedValue selected = chain();
      return selected ? std::move(selected.value()) : model::NullValue::instance();
    } catch (const core::InvalidSelectionException&) {
      return model::NullValue::instance();
    }
  }
  std::vector<ProductElement> productElements() const override { return {&chain()}; }
 private:
  [[no_unique_address]] NodeKindStamp<NodeKind::NullSafeNode> kindStamp_{this};
};

// chain! : the selected value, or the explaining error of the step that found nothing.
class NullUnSafeNode final : public SelectionWrapperNode {
 public:
  explicit NullUnSafeNode(const ValueNode& chain) : SelectionWrapperNode(chain) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  std::vector<ProductElement> productElements() const override { return {&chain()}; }
 private:
  [[no_unique_address]] NodeKindStamp<NodeKind::NullUnSafeNode> kindStamp_{this};
};

}  // namespace corvane::interpreted
