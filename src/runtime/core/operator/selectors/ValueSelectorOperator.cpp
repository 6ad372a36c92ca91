#include "runtime/core/operator/selectors/ValueSelectorOperator.h"


#include "model/structure/HeldPositions.h"
#include "model/types/Type.h"
#include "model/values/KeyValue.h"
#include "model/values/NameValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/wrappers/DelegateValues.h"

namespace corvane::runtime {

using model::KeyValuePair;
using model::ObjectSeq;

namespace {

// The qualified name of a name or key value, borrowed from the value when it holds one (no copy
// of the name's handle on the probe of the remembered position).
class BorrowedName {
 public:
  BorrowedName(const model::Value& value, EvaluationContext& ctx) {
    if (const auto* name = core::dynCast<model::NameValue>(&value)) {
      name_ = &name->name();
    } else if (const model::KeyValue* key = model::asModelKey(value)) {
      name_ = &key->name();
    } else {
      held_.emplace(ObjectSeq::nameOf(value, ctx));
      name_ = &*held_;
    }
  }
  const model::QualifiedName& get() const noexcept { return *name_; }

 private:
  const model::QualifiedName* name_;
  std::optional<model::QualifiedName> held_;
};

}  // namespace

Selection ObjectNameValueSelectorOperator::select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const {
  // The plain object classes answer their sequence themselves: no content copy; so does one that a
  // wrapper holds (a kept document's content read: the runs that read it at once take no count of
  // its sequence).
  const model::Value* receiver = lhs.get();
  if (const model::DelegateValue* wrapper = receiver->asDelegate()) {
    if (const model::Value* held = wrapper->heldValue()) receiver = held;
  }
  if (const model::ValueKind kind = receiver->valueKind();
      kind == model::ValueKind::ObjectSeqObjectValue || kind == model::ValueKind::LazyXmlObjectValue) {
    return selectIn(*static_cast<const model::ObjectSeqObjectValue&>(*receiver).seq(), rhs, ctx);
  }
  // A held document's object finds the member in its words, at the remembered position as
  // selectIn would (a name not found goes the general way).
  if (lhs->valueKind() == model::ValueKind::Other) {
    if (staticName_ && !ctx.selectsAlwaysFirst()) {
      const std::int64_t remembered = cachedIndex_.load();
      std::int64_t at = remembered;
      if (ValueRef member = lhs->selectedMember(*rhs, &at, ctx)) {
        if (at != remembered) cachedIndex_.store(at);
        return member;
      }
    } else if (ValueRef member = lhs->selectedMember(*rhs, nullptr, ctx)) {
      return member;
    }
  }
  const model::Content content = lhs->evaluate(ctx);
  return selectIn(*content.as<model::ObjectSeqRef>(), rhs, ctx);
}

namespace {

// A read through a held document at the remembered position, as select passes it to the view's
// selectedMember: read(&at) with the position remembered (kept when it moves), read(nullptr) when
// the operator remembers none.
template <class Read>
bool readAtRemembered(bool remembers, std::atomic<std::int64_t>& cachedIndex, Read read) {
  if (!remembers) return read(nullptr);
  const std::int64_t remembered = cachedIndex.load();
  std::int64_t at = remembered;
  if (!read(&at)) return false;
  if (at != remembered) cachedIndex.store(at);
  return true;
}

}  // namespace

bool ObjectNameValueSelectorOperator::heldWholeNumber(const model::HeldValues& holder, std::uint32_t position,
                                                      const ValueRef& rhs, std::int64_t& result,
                                                      EvaluationContext& ctx) const {
  return readAtRemembered(staticName_ && !ctx.selectsAlwaysFirst(), cachedIndex_, [&](std::int64_t* at) {
    return holder.heldWholeNumberAt(position, *rhs, at, result, ctx);
  });
}

bool ObjectNameValueSelectorOperator::heldAsciiText(const model::HeldValues& holder, std::uint32_t position,
                                                    const ValueRef& rhs, std::string_view& text,
                                                    EvaluationContext& ctx) const {
  return readAtRemembered(staticName_ && !ctx.selectsAlwaysFirst(), cachedIndex_, [&](std::int64_t* at) {
    return holder.heldAsciiTextAt(position, *rhs, at, text, ctx);
  });
}

Selection ObjectNameValueSelectorOperator::selectIn(ObjectSeq& seq, const ValueRef& rhs, EvaluationContext& ctx) const {
  if (staticName_) {
    // The common case first: the remembered position holds the very key object matched before for
    // this very name (what staticMember tests first), answered without a copy of the pair.
    const MatchedKey* known = nullptr;
    if (const KeyValuePair* probed = rememberedMember(seq, rhs, known, ctx)) {
      if (known->simple || seq.onlySimpleKeys() || probed->isSimpleKey(ctx)) return probed->value();
      return selection::underKey(probed->value(), probed->key());
    }
    if (ValueRef value = rememberedValueAt(seq, rhs, ctx)) return value;
    std::optional<KeyValuePair> made;
    bool simple = false;
    const KeyValuePair* member = staticMember(seq, rhs, made, simple, ctx);
    if (!member) return keyNotFound(*rhs, ctx);
    // Plain keys: the value itself, no attributes to carry.
    if (simple || seq.onlySimpleKeys() || member->isSimpleKey(ctx)) return member->value();
    return selection::underKey(member->value(), member->key());
  }
  // A pair kept in place is read there: a kept document's members are not counted for the look-up.
  if (model::IndexedObjectSeq* indexed = seq.indexed()) {
    if (const std::optional<const KeyValuePair*> kept = indexed->firstKeptPair(*rhs, ctx)) {
      if (!*kept) return keyNotFound(*rhs, ctx);
      if (seq.onlySimpleKeys() || (*kept)->isSimpleKey(ctx)) return (*kept)->value();
      return selection::underKey((*kept)->value(), (*kept)->key());
    }
  }
  if (seq.onlySimpleKeys()) {
    ValueRef value = seq.selectValue(*rhs, ctx);
    if (!value) return keyNotFound(*rhs, ctx);
    return value;
  }
  std::optional<KeyValuePair> member = seq.selectKeyValue(*rhs, ctx);
  if (!member) return keyNotFound(*rhs, ctx);
  if (member->isSimpleKey(ctx)) return member->value();
  return selection::underKey(member->value(), member->key());
}

ValueRef ObjectNameValueSelectorOperator::rememberedValueAt(ObjectSeq& seq, const ValueRef& rhs,
                                                           EvaluationContext& ctx) const {
  model::IndexedObjectSeq* indexed = seq.indexed();
  if (!indexed || ctx.selectsAlwaysFirst()) return nullptr;
  const MatchedKey* known = matchedKey_.get();
  const std::int64_t remembered = cachedIndex_.load();
  if (!known || remembered < 0 || known->wanted.get() != rhs.get()) return nullptr;
  if (!(known->simple || seq.onlySimpleKeys())) return nullptr;
  const model::Value* key = indexed->heldKeyAt(remembered);
  if (!key || key != known->key.get()) return nullptr;
  return indexed->valueAt(remembered, ctx);
}

const KeyValuePair* ObjectNameValueSelectorOperator::staticMember(ObjectSeq& seq, const ValueRef& rhs,
                                                                  std::optional<KeyValuePair>& made, bool& simple,
                                                                  EvaluationContext& ctx) const {
  model::IndexedObjectSeq* indexed = seq.indexed();
  if (!indexed || ctx.selectsAlwaysFirst()) {
    made = seq.selectKeyValue(*rhs, ctx);
    return made ? &*made : nullptr;
  }
  // The remembered position is a hint only: the key found there is checked before it is used, so
  // a position another thread or another receiver stored costs a search, never a wrong member.
  const std::int64_t remembered = cachedIndex_.load();
  if (remembered >= 0) {
    const KeyValuePair* probed = indexed->readPairAt(remembered);
    if (!probed && (made = seq.apply(remembered, ctx))) probed = &*made;
    if (probed) {
      const MatchedKey* known = matchedKey_.get();
      if (known && known->key.get() == probed->key().get() && known->wanted.get() == rhs.get()) {
        simple = known->simple;
        return probed;
      }
      if (ObjectSeq::selects(BorrowedName(*rhs, ctx).get(), *probed, ctx)) {
        if (!known) rememberMatch(rhs, probed->key());
        return probed;
      }
    }
  }
  std::optional<model::IndexedSelection<KeyValuePair>> found = indexed->keyValueOfWithIndex(*rhs, ctx);
  if (!found) return nullptr;
  cachedIndex_.store(found->index);
  made = std::move(found->value);
  if (!matchedKey_.get()) rememberMatch(rhs, made->key());
  return &*made;
}

void ObjectNameValueSelectorOperator::rememberMatch(const ValueRef& wanted, const ValueRef& key) const {
  // Only values that refer to nothing of a run: a name value and a reader's key without
  // attributes or location.
  if (!core::isa<model::NameValue>(wanted.get()) || !core::isa<model::MaterializedKeyValue>(key.get())) return;
  const auto& plain = *core::cast<model::MaterializedKeyValue>(key.get());
  if (plain.attributes() || !plain.delegate().isUnknown()) return;
  matchedKey_.publish(MatchedKey{wanted, key, plain.name().emptyNamespace()});
}

Selection ObjectStringValueSelectorOperator::select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const {
  return nameSelector_->select(lhs, nameOfString(rhs, *rhs, ctx), ctx);
}

Selection ArrayNameValueSelectorOperator::select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const {
  const model::Content content = lhs->evaluate(ctx);
  const model::ArraySeqRef& seq = content.as<model::ArraySeqRef>();
  if (const auto* held = core::dynCast<model::HeldPositionsArraySeq>(seq.get())) {
    if (ValueRef members = heldMemberPositions(*held, rhs, ctx)) return members;
    return selection::firstFound(heldMembers(seq, *held, rhs, ctx), *this, [&] { return keyNotFound(*rhs, ctx); });
  }
  model::ValueIteratorRef values = selection::mapItems(
      seq->toIterator(), ctx,
      [selector = itemSelector_, rhs](const ValueRef& item, EvaluationContext& c) -> std::optional<ValueRef> {
        if (!selection::isObject(*item, c)) return std::nullopt;
        Selection selected = selector->select(item, rhs, c);
        if (!selected) return std::nullopt;  // nothing found in this item; its other failures propagate
        return std::move(selected.value());
      });
  return selection::firstFound(values, *this, [&] { return keyNotFound(*rhs, ctx); });
}

ValueRef ArrayNameValueSelectorOperator::heldMemberPositions(const model::HeldPositionsArraySeq& held,
                                                             const ValueRef& rhs, EvaluationContext& ctx) const {
  const std::vector<std::uint32_t>& positions = held.positions();
  if (positions.empty()) return nullptr;
  const model::HeldValues& holder = held.holder();
  std::vector<std::uint32_t> members;
  if (!holder.heldMemberPositions(positions, *rhs, members, ctx)) return nullptr;
  // Located at the selector, as the read-once array of the general way.
  return model::ArrayValues::of(model::HeldItemList::seqOf(held.anchor(), holder, std::move(members)),
                                selection::at(*this));
}

model::ValueIteratorRef ArrayNameValueSelectorOperator::heldMembers(const model::ArraySeqRef& seq,
                                                                    const model::HeldPositionsArraySeq& held,
                                                                    const ValueRef& rhs, EvaluationContext& ctx) const {
  return model::makeFunctionIterator<ValueRef>(
      [seq, &holder = held.holder(),
       &positions = held.positions(), context = model::CapturedContext(ctx), selector = itemSelector_, rhs,
       next = std::size_t{0}]() mutable -> std::optional<ValueRef> {
        EvaluationContext& c = context.get();
        while (next < positions.size()) {
          holder.prefetchAhead(positions, next);
          const std::uint32_t position = positions[next++];
          // The member found in the words, with no view made; else the item's own selection, as
          // for any item (an array is skipped, a name not found answers nothing).
          if (ValueRef member = holder.heldMemberAt(position, *rhs, c)) return member;
          const ValueRef item = holder.heldValueAt(position);
          if (!selection::isObject(*item, c)) continue;
          Selection selected = selector->select(item, rhs, c);
          if (selected) return std::move(selected.value());
        }
        return std::nullopt;
      });
}

Selection ArrayStringValueSelectorOperator::select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const {
  return nameSelector_->select(lhs, nameOfString(rhs, *rhs, ctx), ctx);
}

Selection NullSelectorOperator::select(const ValueRef&, const ValueRef&, EvaluationContext&) const {
  return core::SelectionFailure::strictSelectionOverNull(place());
}

ValueRef nameOfString(const ValueRef& text, const parser::LocationCapable& at, EvaluationContext& ctx) {
  return model::RuntimeTypes::get(TypeKind::Name).coerce(text, at, ctx);
}

}  // namespace corvane::runtime
