/*
 * Answers size and emptiness questions about collections and builds number ranges. Each method
 * evaluates its arguments, asks the resulting sequence, binary or text directly, and wraps the
 * answer; sizes and ranges carry the call's location, emptiness answers do not.
 */
#include "runtime/core/functions/collections/SizeOfFunctionValue.h"

#include "core/io/SeekableStream.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/CharSequence.h"
#include "model/structure/ObjectSeq.h"
#include "model/values/BooleanValue.h"
#include "model/values/CVRange.h"
#include "model/values/RangeValue.h"

namespace corvane::runtime {

ValueRef ArraySizeOfFunctionValue::doExecute(const ValueRef& value, EvaluationContext& ctx) const {
  return indexValue(value->evaluate(ctx).as<model::ArraySeqRef>()->size(), here());
}

ValueRef BinarySizeOfFunctionValue::doExecute(const ValueRef& value, EvaluationContext& ctx) const {
  return indexValue(value->evaluate(ctx).as<model::BinaryRef>()->size(), here());
}

ValueRef ObjectSizeOfFunctionValue::doExecute(const ValueRef& value, EvaluationContext& ctx) const {
  // Unlike an array's, an object's size needs the context to be worked out.
  return indexValue(value->evaluate(ctx).as<model::ObjectSeqRef>()->size(ctx), here());
}

ValueRef StringSizeOfFunctionValue::doExecute(const ValueRef& value, EvaluationContext& ctx) const {
  // Counts code units, not characters: "a" gives 1, a single emoji outside the Basic Multilingual
  // Plane gives 2.
  return indexValue(value->evaluate(ctx).asText()->length(), here());
}

ValueRef EmptyArrayFunctionValue::doExecute(const ValueRef& value, EvaluationContext& ctx) const {
  // Asks isEmpty rather than comparing size() with 0, which would count a whole lazy array for a
  // yes or no.
  return model::BooleanValue::apply(value->evaluate(ctx).as<model::ArraySeqRef>()->isEmpty());
}

ValueRef EmptyBinaryFunctionValue::doExecute(const ValueRef& value, EvaluationContext& ctx) const {
  return model::BooleanValue::apply(value->evaluate(ctx).as<model::BinaryRef>()->size() == 0);
}

ValueRef EmptyObjectFunctionValue::doExecute(const ValueRef& value, EvaluationContext& ctx) const {
  return model::BooleanValue::apply(value->evaluate(ctx).as<model::ObjectSeqRef>()->isEmpty(ctx));
}

ValueRef EmptyStringFunctionValue::doExecute(const ValueRef& value, EvaluationContext& ctx) const {
  return model::BooleanValue::apply(value->evaluate(ctx).asText()->text().empty());
}

ValueRef ToRangeFunctionValue::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  // The left bound is evaluated and converted first, so if it throws, the right one is never
  // evaluated.
  const model::Number start = left->evaluate(ctx).asNumber();
  const model::Number end = right->evaluate(ctx).asNumber();
  // Both bounds belong to the range and may descend: 1 to 3 covers 1, 2, 3, and 3 to 1 covers 3,
  // 2, 1.
  return makeRef<const model::RangeValue>(model::CVRange::inclusiveRange(start, end), here());
}

}  // namespace corvane::runtime
