/*
 * Keeps one shared value each for true and false, and compares booleans directly by their flag,
 * turning to other rules only when the other value is not a BooleanValue.
 */
#include "model/values/BooleanValue.h"

#include "core/Immortal.h"
#include "model/types/Type.h"

namespace corvane::model {

const ValueRef& BooleanValue::of(bool value) {
  // Function-local statics are built once, on first use, even when several threads call.
  static const ValueRef yes = core::immortal(new BooleanValue(true));
  static const ValueRef no = core::immortal(new BooleanValue(false));
  return value ? yes : no;
}

bool BooleanValue::equals(const Value& other, EvaluationContext& ctx) const {
  if (const auto* boolean = core::dynCast<BooleanValue>(&other)) return value_ == boolean->value_;
  return Value::equals(other, ctx);
}

Number BooleanValue::compareTo(const Value& other, EvaluationContext& ctx) const {
  bool theirs;
  if (const auto* boolean = core::dynCast<BooleanValue>(&other)) {
    theirs = boolean->value_;
  } else {
    theirs = RuntimeTypes::get(TypeKind::Boolean).coerce(other.self(), ctx)->evaluate(ctx).truthy();
  }
  return Number(static_cast<std::int64_t>(value_ == theirs ? 0 : (value_ ? 1 : -1)));
}

}  // namespace corvane::model
