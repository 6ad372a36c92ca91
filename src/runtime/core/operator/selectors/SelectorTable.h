#pragma once

// The selector sets the script compiler builds, by selector operator identifier, and the dispatch
// of a set by the kinds of the operands. The dispatch is the selectors' own until the call-site
// executors of operator nodes exist: the first member whose parameter types accept the operands,
// else the first member (in set order) whose parameter types the operands coerce to.

#include <atomic>
#include <string>
#include <vector>

#include "core/OnceValue.h"
#include "grammar/OpIdentifier.h"
#include "model/values/AttributesValue.h"
#include "model/values/ObjectValue.h"
#include "runtime/core/operator/selectors/SelectorOperator.h"
#include "runtime/core/operator/selectors/ValueSelectorOperator.h"

namespace corvane::runtime {

// What the compiler knows of one selector expression.
struct SelectorSite {
  parser::LocationRef location;
  // The key is written as a name (x.name, x.ns#name).
  bool nameKey = false;
  // The key is a string literal (x."text", x["text"]).
  bool stringKey = false;
  // The bracket expression is a number literal (x[2]).
  bool numberKey = false;
  // A descendants selection directly followed by a child selector other than a bracket.
  bool includeThis = false;
  // Where the site stands, where `location` is null: a two-operand set asks it for its location
  // when it first makes a member (see BinarySelectorSet::locatedBy). Outlives the set.
  const parser::LocationCapable* place = nullptr;
};

class SelectorTable {
 public:
  static bool isSelector(const grammar::BinaryOpIdentifier& op) noexcept;
  static bool isSelector(const grammar::UnaryOpIdentifier& op) noexcept;
  // The set of one site: new instances in dispatch order, empty for an identifier that is not a
  // selector; from the `from`th member on.
  static std::vector<Ref<const BinarySelectorOperator>> binary(const grammar::BinaryOpIdentifier& op,
                                                              const SelectorSite& site, std::size_t from = 0);
  // The set's first member alone (null for none).
  static Ref<const BinarySelectorOperator> firstBinary(const grammar::BinaryOpIdentifier& op, const SelectorSite& site);
  static std::vector<Ref<const UnarySelectorOperator>> unary(const grammar::UnaryOpIdentifier& op,
                                                            const SelectorSite& site);
};

// The set of one two-operand selector site with its dispatch. Shared by the threads that run the
// site; it keeps no choice.
class BinarySelectorSet {
 public:
  BinarySelectorSet(const grammar::BinaryOpIdentifier& op, SelectorSite site);
  BinarySelectorSet(const BinarySelectorSet&) = delete;
  BinarySelectorSet& operator=(const BinarySelectorSet&) = delete;
  ~BinarySelectorSet();

  // The place asked for the site's location, for a site made without one: set before the first
  // selection (the executable node that holds the set, located after the set is made).
  void locatedBy(const parser::LocationCapable& place) noexcept { site_.place = &place; }
  const grammar::BinaryOpIdentifier& op() const noexcept { return *op_; }

  // The selection of the member the operands choose; UnexpectedFunctionCallTypesException at the
  // site when no member takes them.
  Selection select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const;
  // Every member, in dispatch order (the members after the first are made here the first time).
  const std::vector<Ref<const BinarySelectorOperator>>& members() const;
  // Whether every member is pure (model::FunctionValue::isPure).
  bool isPure(EvaluationContext& ctx) const;
  // Whether the site selects by name (`a.b`, `a."b"`): its first member selects a name in an object.
  bool selectsByName() const noexcept { return objectNameFirst_; }

  // The member select hands a plain object's content (model::ObjectSeqObjectValue) with this key
  // when that is known without a test: the key is the name value it took before, under the Name
  // and Object types installed now. Null otherwise (select decides).
  [[gnu::always_inline]] const ObjectNameValueSelectorOperator* plainObjectMember(const ValueRef& key) const {
    return plainObjectMember(key, InstalledTypes::now());
  }
  // The Name and Object types installed now, which plainObjectMember compares with: asked once for
  // several selections made together.
  struct InstalledTypes {
    const model::Type* name;
    const model::Type* object;
    [[gnu::always_inline]] static InstalledTypes now() {
      return {&model::RuntimeTypes::get(TypeKind::Name), &model::RuntimeTypes::get(TypeKind::Object)};
    }
  };
  [[gnu::always_inline]] const ObjectNameValueSelectorOperator* plainObjectMember(const ValueRef& key,
                                                                                   const InstalledTypes& types) const {
    if (!objectNameFirst_) return nullptr;
    const TakenKey* taken = takenKey_.get();
    if (!taken || taken->key.get() != key.get() || taken->type.get() != types.name || types.object != plainObject_) {
      return nullptr;
    }
    // The first member was made before the key was taken.
    return static_cast<const ObjectNameValueSelectorOperator*>(first_.load(std::memory_order_acquire));
  }
  // What select answers for a plain object when its name member finds the value at the position
  // it remembers (held by the object), without a result record; null when select decides.
  const ValueRef* rememberedValue(const model::Value& lhs, const ValueRef& key, EvaluationContext& ctx) const {
    const model::Value* object = plainObjectOf(lhs);
    if (!object) return nullptr;
    const ObjectNameValueSelectorOperator* member = plainObjectMember(key);
    if (!member) return nullptr;
    return member->rememberedValue(*static_cast<const model::ObjectSeqObjectValue&>(*object).seq(), key, ctx);
  }
  // The same, also for an object whose sequence makes the member's value from the key it holds at
  // the remembered position: that value, kept in `made`.
  // (Inlined: its callers ask it once a selection, and the call costs a fifth of the probe.)
  [[gnu::always_inline]] const ValueRef* rememberedOrMade(const model::Value& lhs, const ValueRef& key, ValueRef& made,
                                                          EvaluationContext& ctx) const {
    const model::Value* object = plainObjectOf(lhs);
    if (!object) return nullptr;
    const ObjectNameValueSelectorOperator* member = plainObjectMember(key);
    if (!member) return nullptr;
    return member->rememberedOrMade(*static_cast<const model::ObjectSeqObjectValue&>(*object).seq(), key, made, ctx);
  }
  // rememberedOrMade over the content of a value plainObjectOf answered, once the caller found it
  // indexed (`indexed` is `seq`) and the setting valueSelector.selectsAlwaysFirst off: for several
  // selections over one object, which ask those once.
  [[gnu::always_inline]] const ValueRef* rememberedOrMadeIn(model::IndexedObjectSeq& indexed, model::ObjectSeq& seq,
                                                            const ValueRef& key, ValueRef& made,
                                                            EvaluationContext& ctx) const {
    return rememberedOrMadeIn(indexed, seq, key, made, InstalledTypes::now(), ctx);
  }
  [[gnu::always_inline]] const ValueRef* rememberedOrMadeIn(model::IndexedObjectSeq& indexed, model::ObjectSeq& seq,
                                                            const ValueRef& key, ValueRef& made,
                                                            const InstalledTypes& types, EvaluationContext& ctx) const {
    const ObjectNameValueSelectorOperator* member = plainObjectMember(key, types);
    if (!member) return nullptr;
    return member->rememberedOrMadeIn(indexed, seq, key, made, ctx);
  }
  // rememberedPlainText over such a content (as rememberedOrMadeIn asks it).
  [[gnu::always_inline]] std::optional<std::u16string_view> rememberedPlainTextIn(model::IndexedObjectSeq& indexed,
                                                                                 model::ObjectSeq& seq, const ValueRef& key,
                                                                                 const InstalledTypes& types,
                                                                                 EvaluationContext& ctx) const {
    const ObjectNameValueSelectorOperator* member = plainObjectMember(key, types);
    if (!member) return std::nullopt;
    return member->rememberedPlainTextIn(indexed, seq, key, ctx);
  }
  // For such an object, when that made value would be a plain string (no schema, no place): its
  // units where the object's sequence holds them, no value made. None otherwise.
  [[gnu::always_inline]] std::optional<std::u16string_view> rememberedPlainText(const model::Value& lhs, const ValueRef& key,
                                                                                EvaluationContext& ctx) const {
    const model::Value* object = plainObjectOf(lhs);
    if (!object) return std::nullopt;
    const ObjectNameValueSelectorOperator* member = plainObjectMember(key);
    if (!member) return std::nullopt;
    return member->rememberedPlainText(*static_cast<const model::ObjectSeqObjectValue&>(*object).seq(), key, ctx);
  }
  // rememberedPlainText, and for an object whose sequence holds its pairs the member's value held
  // at the remembered position (what rememberedOrMade answers there): one probe for either.
  [[gnu::always_inline]] ObjectNameValueSelectorOperator::RememberedText rememberedTextOrHeld(const model::Value& lhs,
                                                                                             const ValueRef& key,
                                                                                             EvaluationContext& ctx) const {
    const model::Value* object = plainObjectOf(lhs);
    if (!object) return {};
    const ObjectNameValueSelectorOperator* member = plainObjectMember(key);
    if (!member) return {};
    return member->rememberedTextOrHeld(*static_cast<const model::ObjectSeqObjectValue&>(*object).seq(), key, ctx);
  }
  // The plain object a selection by name reads: the value itself, or the object a member's value
  // wraps to keep its key's attributes (a selection in it asks the wrapped value's type and
  // content, and answers what the wrapped object answers). Null for other values.
  [[gnu::always_inline]] static const model::Value* plainObjectOf(const model::Value& lhs) noexcept {
    switch (lhs.valueKind()) {
      case model::ValueKind::ObjectSeqObjectValue:
        return &lhs;
      case model::ValueKind::AttributeDelegateValue:
      case model::ValueKind::MaterializedAttributeDelegateValue:
      case model::ValueKind::EagerMaterializedAttributeDelegateValue: {
        const model::Value* wrapped = static_cast<const model::AttributeDelegateValue&>(lhs).wrapped().get();
        return wrapped && wrapped->valueKind() == model::ValueKind::ObjectSeqObjectValue ? wrapped : nullptr;
      }
      default:
        return nullptr;
    }
  }

 private:
  // The site's location: the site's own, else its place's (Unknown without either).
  parser::LocationRef location() const;
  // The site with its location, as the members are made with it.
  SelectorSite locatedSite() const;
  // The first member, made by the first selection: the one that serves most sites alone (a name
  // in an object). Null for a set without members.
  [[gnu::always_inline]] const BinarySelectorOperator* first() const {
    if (const BinarySelectorOperator* made = first_.load(std::memory_order_acquire)) [[likely]] return made;
    return hasFirst_ ? makeFirst() : nullptr;
  }
  [[gnu::noinline]] const BinarySelectorOperator* makeFirst() const;

  // Also names the set in its errors.
  const grammar::BinaryOpIdentifier* op_;
  SelectorSite site_;
  // The first member, counted, once made (racing selections keep the first one published). The
  // others (about ten a site: arrays, dates and times, periods, null) are made when a selection
  // first gets past the first. So a long chain of selectors that has not run holds no member, and
  // one that ran one member a site.
  mutable std::atomic<const BinarySelectorOperator*> first_{nullptr};
  core::PublishedOnce<std::vector<Ref<const BinarySelectorOperator>>> all_;
  // Whether the first member's key type takes the key; a name value it took once is kept with
  // that type and passes again without the test.
  bool firstTakesKey(const BinarySelectorOperator& first, const ValueRef& rhs, EvaluationContext& ctx) const;

  struct TakenKey {
    ValueRef key;
    model::TypeRef type;
  };

  // The set has members; its first selects a name in an object (the `a.b` sets).
  bool hasFirst_ = false;
  bool objectNameFirst_ = false;
  // The plain Object type (immortal), asked for on every selection of those sets.
  const model::Type* plainObject_ = nullptr;
  // Made once, when the first name key passes.
  core::PublishedOnce<TakenKey> takenKey_;
};

class UnarySelectorSet {
 public:
  UnarySelectorSet(const grammar::UnaryOpIdentifier& op, SelectorSite site);

  Selection select(const ValueRef& rhs, EvaluationContext& ctx) const;
  const std::vector<Ref<const UnarySelectorOperator>>& members() const noexcept { return members_; }

 private:
  // Names the set in its errors.
  const grammar::UnaryOpIdentifier* op_;
  parser::LocationRef location_;
  std::vector<Ref<const UnarySelectorOperator>> members_;
};

}  // namespace corvane::runtime
