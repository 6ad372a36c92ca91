#include "runtime/core/functions/collections/ReduceFunctionValue.h"

#include <string>

#include "model/structure/ArraySeq.h"
#include "model/structure/CharSequence.h"
#include "model/values/HandedOverValue.h"
#include "model/values/NullValue.h"
#include "model/values/StringValue.h"

namespace corvane::runtime {

ValueRef accumulatorDefault(const model::FunctionValue& callback, EvaluationContext& ctx) {
  const auto& parameters = callback.parameters();
  if (parameters.size() < 2 || !parameters[1].defaultValue) return nullptr;
  return parameters[1].defaultValue->value(ctx);
}

ValueRef ArrayReduceFunctionValue::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  const model::ValueIteratorRef items = left->evaluate(ctx).as<model::ArraySeqRef>()->toIterator();
  const FunctionValueRef callback = callbackOf(right, ctx);
  ValueRef accumulator = accumulatorDefault(*callback, ctx);
  if (!accumulator) {
    if (!items->hasNext()) return model::NullValue::instance();
    accumulator = items->next()->materialize(ctx);
  }
  // The item is kept between calls: a cursor of fresh values (a range's numbers) may store the
  // next one in it when the call kept no handle to it.
  ValueRef item;
  while (items->hasNext()) {
    items->nextInto(item);
    // The result replaces the accumulator, which nothing here reads after the call.
    const model::HandedOverValue handed(accumulator.get());
    accumulator = callback->call(item, accumulator, ctx);
  }
  return accumulator;
}

ValueRef StringReduceFunctionValue::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  const model::TextRef text = left->evaluate(ctx).asText();
  const std::u16string& units = text->text();
  const FunctionValueRef callback = callbackOf(right, ctx);
  std::size_t next = 0;
  ValueRef accumulator = accumulatorDefault(*callback, ctx);
  if (!accumulator) {
    if (units.empty()) return model::StringValue::empty();
    accumulator = model::StringValue::apply(std::u16string(1, units[next++]));
  }
  for (; next < units.size(); ++next) {
    accumulator = callback->call(model::StringValue::apply(std::u16string(1, units[next])), accumulator, ctx);
  }
  return accumulator;
}

}  // namespace corvane::runtime
