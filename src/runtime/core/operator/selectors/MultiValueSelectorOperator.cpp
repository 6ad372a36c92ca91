#include "runtime/core/operator/selectors/MultiValueSelectorOperator.h"

#include "model/structure/ObjectSeq.h"

namespace corvane::runtime {

namespace {

// The values of the members, each under its key, as they are read.
model::ValueIteratorRef valuesUnderKeys(model::PairIteratorRef members) {
  return model::makeFunctionIterator<ValueRef>([members = std::move(members)]() mutable -> std::optional<ValueRef> {
    if (!members->hasNext()) return std::nullopt;
    const model::KeyValuePair member = members->next();
    return selection::underKey(member.value(), member.key());
  });
}

}  // namespace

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
