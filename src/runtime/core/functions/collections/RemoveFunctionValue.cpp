/*
 * Filters the left side through a predicate that scans the right side until a similar candidate
 * turns up, so n entries against m candidates cost up to n times m tests. Each method only builds
 * the filter; whoever reads the returned value drives the tests.
 */
#include "runtime/core/functions/collections/RemoveFunctionValue.h"

#include "model/CapturedContext.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/ObjectSeq.h"
#include "model/values/ArrayValue.h"
#include "model/values/ObjectValue.h"

namespace corvane::runtime {

ValueRef ArrayRemoveFunctionValue::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  // Every tested item restarts this list; a read-once list would be spent after the first.
  const ValueRef toRemove = right->materialize(ctx);
  const model::ValueIteratorRef source = left->evaluate(ctx).as<model::ArraySeqRef>()->toIterator();
  // The predicate runs after doExecute has returned, so it keeps its own list handle and a
  // captured context.
  auto kept = model::makeFilterIterator<ValueRef>(
      source, [toRemove, captured = model::CapturedContext(ctx)](const ValueRef& item) {
        EvaluationContext& context = captured.get();
        const model::ValueIteratorRef candidates = toRemove->evaluate(context).as<model::ArraySeqRef>()->toIterator();
        while (candidates->hasNext()) {
          if (candidates->next()->isSimilarTo(*item, context)) return false;
        }
        // No match, or an empty list, keeps the item: [1, 2, 2, 3] -- [2] gives [1, 3].
        return true;
      });
  return makeRef<const model::IteratorArrayValue>(std::move(kept), here());
}

ValueRef ObjectRemoveFunctionValue::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  const model::ObjectSeqRef toRemove = right->materialize(ctx)->evaluate(ctx).as<model::ObjectSeqRef>();
  const model::PairIteratorRef source = left->evaluate(ctx).as<model::ObjectSeqRef>()->toIterator(ctx);
  auto kept = model::makeFilterIterator<model::KeyValuePair>(
      source, [toRemove, captured = model::CapturedContext(ctx)](const model::KeyValuePair& member) {
        EvaluationContext& context = captured.get();
        const model::PairIteratorRef candidates = toRemove->toIterator(context);
        while (candidates->hasNext()) {
          // Key and value must both match: {a: 1, a: 2} -- {a: 1} keeps a: 2.
          if (candidates->next().isSimilarTo(member, context)) return false;
        }
        return true;
      });
  return makeRef<const model::IteratorObjectValue>(std::move(kept), here());
}

}  // namespace corvane::runtime
