#include "runtime/core/operator/selectors/ObjectKeyValueSelector.h"

#include "model/structure/ObjectSeq.h"
#include "model/values/ObjectValue.h"
#include "runtime/core/operator/selectors/IndexSelectorOperator.h"
#include "runtime/core/operator/selectors/ValueSelectorOperator.h"

namespace corvane::runtime {

Selection ObjectNameKeyValueOperator::select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const {
  const model::Content members = lhs->evaluate(ctx);
  std::optional<model::ObjectSeqRef> matching = members.as<model::ObjectSeqRef>()->allKeyValuesOf(*rhs, ctx);
  if (!matching) return keyNotFound(*rhs, ctx);
  return model::ObjectValues::of(std::move(*matching), selection::at(*this));
}

Selection ObjectStringKeyValueSelectorOperator::select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const {
  return nameSelector_->select(lhs, nameOfString(rhs, *rhs, ctx), ctx);
}

Selection ObjectIndexKeyOperator::select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const {
  const model::Content members = lhs->evaluate(ctx);
  const model::ObjectSeqRef& seq = members.as<model::ObjectSeqRef>();
  const std::int32_t index = rhs->evaluate(ctx).asNumber().toInt();
  selection::MemberAt found = selection::memberAt(seq, index, ctx);
  if (found.member) return model::ObjectValues::of(std::vector<model::KeyValuePair>{std::move(*found.member)});
  return selection::outsideObject(*this, index, found, seq, ctx);
}

Selection ArrayObjectNameFilterOperator::select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const {
  const model::Content items = lhs->evaluate(ctx);
  model::ValueIteratorRef objects = selection::mapItems(
      items.as<model::ArraySeqRef>()->toIterator(), ctx,
      [rhs, self = Ref<const ArrayObjectNameFilterOperator>(this)](const ValueRef& item,
                                                                   EvaluationContext& c) -> std::optional<ValueRef> {
        if (!selection::isObject(*item, c)) return std::nullopt;
        const model::Content members = item->evaluate(c);
        std::optional<model::ObjectSeqRef> matching = members.as<model::ObjectSeqRef>()->allKeyValuesOf(*rhs, c);
        if (!matching) return std::nullopt;
        return model::ObjectValues::of(std::move(*matching), selection::at(*self));
      });
  return selection::firstFound(objects, *this, [&] { return keyNotFound(*rhs, ctx); });
}

}  // namespace corvane::runtime
