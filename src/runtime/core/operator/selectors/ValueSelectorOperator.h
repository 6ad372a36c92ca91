#pragma once

// Selection by name: of an object's member (remembering, for names written in the script, the
// position where the last search found the key), of every object of an array, and over null.

#include <atomic>
#include <cstdint>
#include <string_view>

#include "core/OnceValue.h"
#include "model/EvaluationContext.h"
#include "runtime/core/operator/selectors/SelectorOperator.h"

#include "model/structure/ObjectSeq.h"

namespace corvane::model {
class HeldPositionsArraySeq;
class HeldValues;
}  // namespace corvane::model

namespace corvane::runtime {

// obj.name, obj.ns#name, obj[nameValue]: the value of the first member whose key the name
// matches, carrying the key's attributes when the key is not a plain name. A static selection
// (the name written in the script) over an object whose members are reachable by position first
// probes the position where the last full search found the key, shared by all threads through
// one atomic and checked against the key before use; with duplicate keys it may therefore answer
// a later duplicate, unless the setting valueSelector.selectsAlwaysFirst is on.
class ObjectNameValueSelectorOperator final : public BinarySelectorOperator {
 public:
  bool isPure(EvaluationContext&) const override { return true; }
  ObjectNameValueSelectorOperator(parser::LocationRef location, bool staticName)
      : BinarySelectorOperator(std::move(location), TypeKind::Object, TypeKind::Name), staticName_(staticName) {}

  Selection select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const override;
  // The selection within an object's content.
  Selection selectIn(model::ObjectSeq& seq, const ValueRef& rhs, EvaluationContext& ctx) const;

  bool staticName() const noexcept { return staticName_; }
  // For the object of a held document at the position of its holder (the view select would take):
  // the member select finds, as a whole number where the holder reads one without making it
  // (HeldValues::heldWholeNumberAt); false otherwise, select then deciding.
  bool heldWholeNumber(const model::HeldValues& holder, std::uint32_t position, const ValueRef& rhs,
                       std::int64_t& result, EvaluationContext& ctx) const;
  // The same member as a string of ASCII bytes held as they are (HeldValues::heldAsciiTextAt).
  bool heldAsciiText(const model::HeldValues& holder, std::uint32_t position, const ValueRef& rhs,
                     std::string_view& text, EvaluationContext& ctx) const;
  // The position remembered, -1 before the first indexed find.
  std::int64_t cachedIndex() const noexcept { return cachedIndex_.load(); }

  // What selectIn answers when the remembered position holds the very key object matched before
  // for this very name and that key is plain: the member's value, held by the sequence. Null
  // whenever selectIn has more to decide.
  [[gnu::always_inline]] const ValueRef* rememberedValue(model::ObjectSeq& seq, const ValueRef& rhs,
                                                         EvaluationContext& ctx) const {
    const MatchedKey* known = nullptr;
    const model::KeyValuePair* member = rememberedMember(seq, rhs, known, ctx);
    if (!member || !(known->simple || seq.onlySimpleKeys() || member->isSimpleKey(ctx))) return nullptr;
    return &member->value();
  }
  // rememberedValue, or for a sequence that holds its keys and makes its pairs (heldKeyAt), the
  // value it makes at the remembered position when the key there is the one matched before, kept
  // in `made`: what selectIn answers, in one probe. Null whenever selectIn has more to decide.
  [[gnu::always_inline]] const ValueRef* rememberedOrMade(model::ObjectSeq& seq, const ValueRef& rhs, ValueRef& made,
                                                          EvaluationContext& ctx) const {
    if (!staticName_) return nullptr;
    model::IndexedObjectSeq* indexed = seq.indexed();
    if (!indexed || ctx.selectsAlwaysFirst()) return nullptr;
    return rememberedOrMadeIn(*indexed, seq, rhs, made, ctx);
  }
  // The same once the caller found the sequence indexed (`indexed` is `seq`) and the setting off:
  // for several selections over one object, which ask those once.
  [[gnu::always_inline]] const ValueRef* rememberedOrMadeIn(model::IndexedObjectSeq& indexed, model::ObjectSeq& seq,
                                                            const ValueRef& rhs, ValueRef& made,
                                                            EvaluationContext& ctx) const {
    if (!staticName_) return nullptr;
    const MatchedKey* known = matchedKey_.get();
    const std::int64_t remembered = cachedIndex_.load();
    if (!known || remembered < 0 || known->wanted.get() != rhs.get()) return nullptr;
    if (const model::KeyValuePair* probed = indexed.heldPairAt(remembered)) {
      if (probed->key().get() != known->key.get() ||
          !(known->simple || seq.onlySimpleKeys() || probed->isSimpleKey(ctx))) {
        return nullptr;
      }
      return &probed->value();
    }
    if (!(known->simple || seq.onlySimpleKeys())) return nullptr;
    const model::Value* key = indexed.heldKeyAt(remembered);
    if (!key || key != known->key.get()) return nullptr;
    made = indexed.valueAt(remembered, ctx);
    return made ? &made : nullptr;
  }
  // For such a sequence, when the value rememberedOrMade would make is a plain string (no schema,
  // no place): its units, read where the sequence holds them. None whenever it would answer
  // otherwise, or selectIn has more to decide.
  [[gnu::always_inline]] std::optional<std::u16string_view> rememberedPlainText(model::ObjectSeq& seq, const ValueRef& rhs,
                                                                               EvaluationContext& ctx) const {
    if (!staticName_) return std::nullopt;
    model::IndexedObjectSeq* indexed = seq.indexed();
    if (!indexed || ctx.selectsAlwaysFirst()) return std::nullopt;
    const MatchedKey* known = matchedKey_.get();
    const std::int64_t remembered = cachedIndex_.load();
    if (!known || remembered < 0 || known->wanted.get() != rhs.get()) return std::nullopt;
    if ((!indexed->holdsNoPairs() && indexed->heldPairAt(remembered)) || !(known->simple || seq.onlySimpleKeys())) {
      return std::nullopt;
    }
    return indexed->plainTextAtKey(remembered, known->key.get(), ctx);
  }
  // The same once the caller found the sequence indexed (`indexed` is `seq`) and the setting off.
  [[gnu::always_inline]] std::optional<std::u16string_view> rememberedPlainTextIn(model::IndexedObjectSeq& indexed,
                                                                                 model::ObjectSeq& seq, const ValueRef& rhs,
                                                                                 EvaluationContext& ctx) const {
    if (!staticName_) return std::nullopt;
    const MatchedKey* known = matchedKey_.get();
    const std::int64_t remembered = cachedIndex_.load();
    if (!known || remembered < 0 || known->wanted.get() != rhs.get()) return std::nullopt;
    if ((!indexed.holdsNoPairs() && indexed.heldPairAt(remembered)) || !(known->simple || seq.onlySimpleKeys())) {
      return std::nullopt;
    }
    return indexed.plainTextAtKey(remembered, known->key.get(), ctx);
  }
  // rememberedPlainText, and for a sequence that holds its pairs what rememberedOrMade answers
  // there (the member's value, held by the sequence) in `held`: one probe for either kind.
  struct RememberedText {
    std::optional<std::u16string_view> text;
    const ValueRef* held = nullptr;
  };
  [[gnu::always_inline]] RememberedText rememberedTextOrHeld(model::ObjectSeq& seq, const ValueRef& rhs,
                                                             EvaluationContext& ctx) const {
    if (!staticName_) return {};
    model::IndexedObjectSeq* indexed = seq.indexed();
    if (!indexed || ctx.selectsAlwaysFirst()) return {};
    const MatchedKey* known = matchedKey_.get();
    const std::int64_t remembered = cachedIndex_.load();
    if (!known || remembered < 0 || known->wanted.get() != rhs.get()) return {};
    if (const model::KeyValuePair* probed = indexed->holdsNoPairs() ? nullptr : indexed->heldPairAt(remembered)) {
      if (probed->key().get() != known->key.get() ||
          !(known->simple || seq.onlySimpleKeys() || probed->isSimpleKey(ctx))) {
        return {};
      }
      return {std::nullopt, &probed->value()};
    }
    if (!(known->simple || seq.onlySimpleKeys())) return {};
    return {indexed->plainTextAtKey(remembered, known->key.get(), ctx), nullptr};
  }

 private:
  // A name key asked for and a key value found to carry that name. Both are held (counted, so
  // neither address is reused while kept), so a probe that meets this very key object for this
  // very name needs no name comparison; any other pair is compared by name. Set once.
  struct MatchedKey {
    ValueRef wanted;
    ValueRef key;
    // The key is a plain name (it has no attributes; this says whether it has no namespace).
    bool simple;
  };

  // The member at the remembered position of a static selection when it carries the key matched
  // before (`known`) for this very name; null otherwise.
  [[gnu::always_inline]] const model::KeyValuePair* rememberedMember(model::ObjectSeq& seq, const ValueRef& rhs,
                                                                      const MatchedKey*& known,
                                                                      EvaluationContext& ctx) const {
    if (!staticName_) return nullptr;
    model::IndexedObjectSeq* indexed = seq.indexed();
    if (!indexed || ctx.selectsAlwaysFirst()) return nullptr;
    known = matchedKey_.get();
    const std::int64_t remembered = cachedIndex_.load();
    if (!known || remembered < 0 || known->wanted.get() != rhs.get()) return nullptr;
    const model::KeyValuePair* probed = indexed->readPairAt(remembered);
    if (!probed || probed->key().get() != known->key.get()) return nullptr;
    return probed;
  }

  // The member of a static selection, or null: through the remembered position when the members
  // are reachable by position and the setting allows it, else the first match. A member the
  // sequence holds is answered in place; one it makes is kept in `made`.
  // `simple` is set when the member's key is known to be a plain name (no attributes, no
  // namespace); left as it is otherwise.
  const model::KeyValuePair* staticMember(model::ObjectSeq& seq, const ValueRef& rhs, std::optional<model::KeyValuePair>& made,
                                          bool& simple, EvaluationContext& ctx) const;

  // The value at the remembered position of a static selection of a sequence that holds its keys
  // but makes its pairs (heldKeyAt), when the key there is the one matched before for this very
  // name and a plain one; null otherwise.
  ValueRef rememberedValueAt(model::ObjectSeq& seq, const ValueRef& rhs, EvaluationContext& ctx) const;

  // Keeps the key of a member found by name when it holds nothing but a name; see matchedKey_.
  void rememberMatch(const ValueRef& wanted, const ValueRef& key) const;

  bool staticName_;
  mutable std::atomic<std::int64_t> cachedIndex_{-1};
  core::PublishedOnce<MatchedKey> matchedKey_;
  [[no_unique_address]] model::FunctionClassStamp<model::FunctionClass::ObjectNameValueSelectorOperator>
      classStamp_{this};
};

// obj."text", obj[stringValue]: the name selection of the string taken whole as a local name
// without namespace.
class ObjectStringValueSelectorOperator final : public BinarySelectorOperator {
 public:
  bool isPure(EvaluationContext&) const override { return true; }
  ObjectStringValueSelectorOperator(parser::LocationRef location, bool staticName)
      : BinarySelectorOperator(location, TypeKind::Object, TypeKind::String),
        nameSelector_(makeRef<const ObjectNameValueSelectorOperator>(location, staticName)) {}

  Selection select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const override;

 private:
  Ref<const ObjectNameValueSelectorOperator> nameSelector_;
};

// items.name: the first value under the name of every object item, in item order (other items
// are skipped, nested arrays not searched), as a read-once array. An item is skipped when the
// selection on it finds nothing; any other failure of an item propagates. Fails when no item
// gives a value.
class ArrayNameValueSelectorOperator final : public BinarySelectorOperator {
 public:
  bool isPure(EvaluationContext&) const override { return true; }
  // The literal flag is accepted and not used: every item is searched from its first member.
  ArrayNameValueSelectorOperator(parser::LocationRef location, bool staticName = false)
      : BinarySelectorOperator(location, TypeKind::Array, TypeKind::Name),
        itemSelector_(makeRef<const ObjectNameValueSelectorOperator>(location, false)) {
    (void)staticName;
  }

  Selection select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const override;

 private:
  // The selection over the items of a held document kept as positions (seq, held): the member
  // read from the document's words, a view made only for an item that does not answer so.
  // The members as positions of the holder when it finds every item's there (each a value of it
  // remade at its visit); null otherwise.
  ValueRef heldMemberPositions(const model::HeldPositionsArraySeq& held, const ValueRef& rhs,
                               EvaluationContext& ctx) const;
  model::ValueIteratorRef heldMembers(const model::ArraySeqRef& seq, const model::HeldPositionsArraySeq& held,
                                      const ValueRef& rhs, EvaluationContext& ctx) const;

  Ref<const ObjectNameValueSelectorOperator> itemSelector_;
};

// items["text"]: the array name selection of the string taken whole as a local name.
class ArrayStringValueSelectorOperator final : public BinarySelectorOperator {
 public:
  bool isPure(EvaluationContext&) const override { return true; }
  ArrayStringValueSelectorOperator(parser::LocationRef location, bool staticName = false)
      : BinarySelectorOperator(location, TypeKind::Array, TypeKind::String),
        nameSelector_(makeRef<const ArrayNameValueSelectorOperator>(location, staticName)) {}

  Selection select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const override;

 private:
  Ref<const ArrayNameValueSelectorOperator> nameSelector_;
};

// The selectors over null: every selection fails with the strict-selection-over-null reason,
// without evaluating the key or calling a condition. One class per key type of its sets.
class NullSelectorOperator final : public BinarySelectorOperator {
 public:
  bool isPure(EvaluationContext&) const override { return true; }
  NullSelectorOperator(parser::LocationRef location, TypeKind key)
      : BinarySelectorOperator(std::move(location), TypeKind::Null, key) {}

  Selection select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const override;
};

// The name of a string key: the whole text as a local name without namespace (never split at #).
ValueRef nameOfString(const ValueRef& text, const parser::LocationCapable& at, EvaluationContext& ctx);

}  // namespace corvane::runtime
