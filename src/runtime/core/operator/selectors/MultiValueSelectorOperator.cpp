#include "runtime/core/operator/selectors/MultiValueSelectorOperator.h"

#include "model/structure/ObjectSeq.h"
#include "model/values/ReadOnceIterator.h"

namespace corvane::runtime {

namespace {

// The values of the members, each under its key, as they are read. Over the matches of a name
// (objectscan::matching) the matching cursor is read directly.
class ValuesUnderKeys final : public model::Iterator<ValueRef> {
 public:
  explicit ValuesUnderKeys(model::PairIteratorRef members)
      : members_(std::move(members)), matching_(core::dynCast<model::objectscan::MatchingPairs>(members_.get())) {}
  bool hasNext() override { return matching_ ? matching_->hasNext() : members_->hasNext(); }
  ValueRef next() override {
    const model::KeyValuePair member = matching_ ? matching_->next() : members_->next();
    return selection::underKey(member.value(), member.key());
  }
  // The member's value as it is: a selection by name reads through the wrapper underKey makes.
  ValueRef nextSelectedByName() override {
    model::KeyValuePair member = matching_ ? matching_->next() : members_->next();
    // (The pair is this call's own: its value handle is taken out, not copied.)
    return std::move(const_cast<ValueRef&>(member.value()));
  }

 private:
  model::PairIteratorRef members_;
  model::objectscan::MatchingPairs* matching_;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<model::IteratorKind::ValuesUnderKeys> kindStamp_{this};
};

model::ValueIteratorRef valuesUnderKeys(model::PairIteratorRef members) {
  return makeRef<ValuesUnderKeys>(std::move(members));
}

}  // namespace

}  // namespace corvane::runtime

namespace corvane::core {

template <>
struct KindOf<runtime::ValuesUnderKeys>
    : KindRange<model::Iterator<model::ValueRef>, model::IteratorKind, model::IteratorKind::ValuesUnderKeys,
                model::IteratorKind::ValuesUnderKeys> {};

}  // namespace corvane::core

namespace corvane::runtime {

bool selection::givesBareValuesByName(const model::Iterator<ValueRef>& cursor) noexcept {
  const model::Iterator<ValueRef>* read = &cursor;
  if (const auto* wrapper = core::dynCast<model::ReadOnceIterator<ValueRef>>(read)) read = wrapper->source().get();
  return core::dynCast<ValuesUnderKeys>(read) != nullptr;
}

Selection KeyMultiValueSelectorOperator::select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const {
  const model::Content members = lhs->evaluate(ctx);
  std::optional<model::ObjectSeqRef> matching = members.as<model::ObjectSeqRef>()->allKeyValuesOf(*rhs, ctx);
  if (!matching) return keyNotFound(*rhs, ctx);
  return ValueRef(makeRef<const model::IteratorArrayValue>(valuesUnderKeys((*matching)->toIterator(ctx)),
                                                           selection::at(*this)));
}

Selection ArrayMultiValueSelectorOperator::select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const {
  const model::Content items = lhs->evaluate(ctx);
  model::ValueIteratorRef values = selection::flatMapItems(
      items.as<model::ArraySeqRef>()->toIterator(), ctx,
      [rhs](const ValueRef& item, EvaluationContext& c) -> model::ValueIteratorRef {
        if (!selection::isObject(*item, c)) return nullptr;
        const model::Content members = item->evaluate(c);
        std::optional<model::ObjectSeqRef> matching = members.as<model::ObjectSeqRef>()->allKeyValuesOf(*rhs, c);
        if (!matching) return nullptr;
        // The item's matches are taken as one list when the item is reached.
        return valuesUnderKeys((*matching)->toSeq(c)->iterator());
      });
  return selection::firstFound(values, *this, [&] { return keyNotFound(*rhs, ctx); });
}

}  // namespace corvane::runtime
