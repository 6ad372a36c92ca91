/*
 * Builds the results of adding to and removing from arrays and objects. Each operator evaluates
 * the collection operand to its sequence, asks that sequence for a changed one and wraps it in a
 * new value. Appended and prepended operands go in unevaluated, while array subtraction defers its
 * comparisons to an iterator that outlives the call. Object removal first tries
 * ObjectValues::withoutKey and turns to removeKey when that answers null.
 */
#include "runtime/core/operator/math/CollectionOperators.h"

#include "model/CapturedContext.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/ObjectSeq.h"
#include "model/values/ArrayValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"

namespace corvane::runtime {

ValueRef ArrayAdditionAnyOperator::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  const model::ArraySeqRef items = left->evaluate(ctx).as<model::ArraySeqRef>();
  return makeRef<const model::DefaultArrayValue>(items->append(right, ctx), resultLocation());
}

ValueRef PrependArrayOperator::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  const model::ArraySeqRef items = right->evaluate(ctx).as<model::ArraySeqRef>();
  return makeRef<const model::DefaultArrayValue>(items->prepend(left, ctx), resultLocation());
}

ValueRef ArraySubtractionOperator::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  // Materialized before the left operand is evaluated, because the filter compares this one value
  // with element after element.
  ValueRef removed = right->materialize(ctx);
  model::ValueIteratorRef source = left->evaluate(ctx).as<model::ArraySeqRef>()->toIterator();
  // The filter runs after this call has returned, so the lambda owns the removed value and a
  // CapturedContext; a reference to ctx or to the parameters could dangle by then.
  model::ValueIteratorRef remaining = model::makeFilterIterator<ValueRef>(
      std::move(source), [removed = std::move(removed), captured = model::CapturedContext(ctx)](const ValueRef& item) {
        // True keeps the item: [1, 2, 1, 3] - 1 drops both 1s and yields 2, 3.
        return !item->equals(*removed, captured.get());
      });
  return makeRef<const model::IteratorArrayValue>(std::move(remaining), resultLocation());
}

ValueRef ObjectSubtractionKeyOperator::doExecute(const ValueRef& left, const ValueRef& right,
                                                 EvaluationContext& ctx) const {
  const model::ObjectSeqRef members = left->evaluate(ctx).as<model::ObjectSeqRef>();
  const model::QualifiedName name = right->evaluate(ctx).as<model::QualifiedName>();
  // A null answer means no value was built this way; the general removal below then does the work.
  if (model::ValueRef kept = model::ObjectValues::withoutKey(*left, *members, name, resultLocation(), ctx)) return kept;
  return makeRef<const model::ObjectSeqObjectValue>(members->removeKey(name, ctx), resultLocation());
}

ValueRef ObjectSubtractionStringOperator::doExecute(const ValueRef& left, const ValueRef& right,
                                                    EvaluationContext& ctx) const {
  // A plain object and a string holding its units: the sequence and the units as they are held
  // (what evaluate answers, without the counted copies).
  if (left->valueKind() == model::ValueKind::ObjectSeqObjectValue && right->valueKind() == model::ValueKind::StringValue) {
    // Without held units, or when withoutKey answers null, control falls through to the evaluating
    // path below, so this branch may give up at any point without changing the result.
    if (const std::optional<std::u16string_view> units = static_cast<const model::StringValue&>(*right).text()->heldUnits()) {
      model::ObjectSeq& members = *static_cast<const model::ObjectSeqObjectValue&>(*left).seq();
      if (model::ValueRef kept = model::ObjectValues::withoutKey(*left, members, *units, model::UnknownLocationCapable::provider(), ctx)) {
        return kept;
      }
    }
  }
  const model::ObjectSeqRef members = left->evaluate(ctx).as<model::ObjectSeqRef>();
  const model::TextRef text = right->evaluate(ctx).as<model::TextRef>();
  // The text as a local name without namespace, no name made for it.
  if (model::ValueRef kept =
          model::ObjectValues::withoutKey(*left, *members, std::u16string_view(text->text()), model::UnknownLocationCapable::provider(), ctx)) {
    return kept;
  }
  // Reached only after withoutKey gave null. The name is built from the text alone, with no
  // namespace, which is what makes removeKey match on the local name.
  const model::QualifiedName name(text->text());
  return makeRef<const model::ObjectSeqObjectValue>(members->removeKey(name, ctx), model::UnknownLocationCapable::provider());
}

}  // namespace corvane::runtime
