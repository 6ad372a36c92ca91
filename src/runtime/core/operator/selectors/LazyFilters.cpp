#include "runtime/core/operator/selectors/LazyFilters.h"

#include "model/CapturedContext.h"
#include "model/structure/ObjectSeq.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "model/values/ArrayValue.h"
#include "model/values/FunctionValue.h"
#include "model/values/NumberValue.h"
#include "model/values/ObjectValue.h"
#include "runtime/core/operator/selectors/SelectorOperator.h"

namespace corvane::runtime::lazyfilters {

using model::CapturedContext;
using model::EvaluationContext;
using model::ValueRef;

namespace {

bool conditionHolds(const ValueRef& result, EvaluationContext& ctx) {
  return model::RuntimeTypes::get(model::TypeKind::Boolean).coerce(result, ctx)->evaluate(ctx).truthy();
}

// The function a condition value evaluates to (kept by the filter while it is read).
model::FunctionValueRef conditionFunction(const ValueRef& condition, EvaluationContext& ctx) {
  const model::Content content = condition->evaluate(ctx);
  return Ref<const model::FunctionValue>(&content.as<model::FunctionContent>().function());
}

}  // namespace

ValueRef filterArray(const ValueRef& items, const ValueRef& condition, EvaluationContext& ctx) {
  const model::Content content = items->evaluate(ctx);
  model::ValueIteratorRef kept = model::makeFunctionIterator<ValueRef>(
      [source = content.as<model::ArraySeqRef>()->toIterator(), function = conditionFunction(condition, ctx),
       context = CapturedContext(ctx), index = std::int64_t{0}]() mutable -> std::optional<ValueRef> {
        EvaluationContext& c = context.get();
        while (source->hasNext()) {
          ValueRef item = source->next()->materialize(c);
          if (conditionHolds(function->call(item, model::NumberValue::apply(index++), c), c)) return item;
        }
        return std::nullopt;
      });
  return makeRef<const model::IteratorArrayValue>(std::move(kept));
}

ValueRef filterObject(const ValueRef& object, const ValueRef& condition, EvaluationContext& ctx) {
  const model::Content content = object->evaluate(ctx);
  model::PairIteratorRef kept = model::makeFunctionIterator<model::KeyValuePair>(
      [source = content.as<model::ObjectSeqRef>()->toIterator(ctx), function = conditionFunction(condition, ctx),
       context = CapturedContext(ctx), index = std::int64_t{0}]() mutable -> std::optional<model::KeyValuePair> {
        EvaluationContext& c = context.get();
        while (source->hasNext()) {
          model::KeyValuePair member = source->next().materialize(c);
          const ValueRef value = selection::underKey(member.value(), member.key());
          if (conditionHolds(function->call(value, member.key(), model::NumberValue::apply(index++), c), c)) {
            return member;
          }
        }
        return std::nullopt;
      });
  return makeRef<const model::ObjectSeqObjectValue>(makeRef<model::IteratorObjectSeq>(std::move(kept), true));
}

}  // namespace corvane::runtime::lazyfilters
