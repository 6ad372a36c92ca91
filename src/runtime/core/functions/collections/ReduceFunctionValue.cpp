#include "runtime/core/functions/collections/ReduceFunctionValue.h"

#include <string>

#include "model/structure/ArraySeq.h"
#include "model/structure/CharSequence.h"
#include "model/structure/HeldPositions.h"
#include "model/values/HandedOverValue.h"
#include "model/values/NullValue.h"
#include "model/values/NumberValue.h"
#include "model/values/FunctionValue.h"
#include "model/values/StringValue.h"

namespace corvane::runtime {

ValueRef accumulatorDefault(const model::FunctionValue& callback, EvaluationContext& ctx) {
  const auto& parameters = callback.parameters();
  if (parameters.size() < 2 || !parameters[1].defaultValue) return nullptr;
  return parameters[1].defaultValue->value(ctx);
}

namespace {

const model::Number* numberOf(const ValueRef& value) {
  if (!value || value->valueKind() != model::ValueKind::NumberValue) return nullptr;
  return &static_cast<const model::NumberValue&>(*value).number();
}

}  // namespace

ValueRef ArrayReduceFunctionValue::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  const model::ArraySeqRef seq = left->evaluate(ctx).as<model::ArraySeqRef>();
  const FunctionValueRef callback = callbackOf(right, ctx);
  ValueRef accumulator = accumulatorDefault(*callback, ctx);
  // A sum of numbers (`(item, total = 0) -> total + item`) folded on the numbers: the body's own
  // operator over each item's number, one value made at the end, as the last call would make it.
  // Held items give their numbers without a value made; the first item of another kind goes on
  // the general way from there.
  const model::FramelessAnswers* answers = callback->framelessAnswers();
  if (answers && answers->foldsNumbers() && numberOf(accumulator) && callback->isPure(ctx) && answers->ready(ctx)) {
    model::Number total = *numberOf(accumulator);
    bool folded = false;
    if (const auto* held = core::dynCast<model::HeldPositionsArraySeq>(seq.get())) {
      const model::HeldValues& holder = held->holder();
      const std::vector<std::uint32_t>& positions = held->positions();
      std::size_t next = 0;
      model::Number number;
      // The numbers' words lie at random in the tape: asked for a few items ahead (a number
      // leads to no data of its own).
      constexpr std::size_t kAhead = model::HeldValues::kHeldAhead;
      for (; next < positions.size(); ++next) {
        if (next + kAhead < positions.size()) holder.prefetchHeld(positions[next + kAhead]);
        if (!holder.heldNumberAt(positions[next], number)) break;
        answers->fold(number, total, total);
        folded = true;
      }
      if (folded) accumulator = answers->foldedValue(total);
      for (; next < positions.size(); ++next) {
        const model::HandedOverValue handed(accumulator.get());
        accumulator = callback->call(holder.heldValueAt(positions[next]), accumulator, ctx);
      }
      return accumulator;
    }
    const model::ValueIteratorRef items = seq->toIterator();
    ValueRef item;
    bool onNumbers = true;
    while (items->hasNext()) {
      items->nextInto(item);
      if (onNumbers) {
        if (const model::Number* number = numberOf(item)) {
          answers->fold(*number, total, total);
          folded = true;
          continue;
        }
        onNumbers = false;
        if (folded) accumulator = answers->foldedValue(total);
      }
      const model::HandedOverValue handed(accumulator.get());
      accumulator = callback->call(item, accumulator, ctx);
    }
    if (onNumbers && folded) accumulator = answers->foldedValue(total);
    return accumulator;
  }
  const model::ValueIteratorRef items = seq->toIterator();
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
