/*
 * Turns doubles into number values and compares numbers with other values. A double that is not
 * finite becomes a null whose schema says what it was, taken from three schemas made once for the
 * process. Comparison and equality first try the case where both sides are number values, which
 * needs no coercion or evaluation, and fall back to the general path otherwise.
 */
#include "model/values/NumberValue.h"

#include <random>

#include "core/Immortal.h"
#include "model/structure/Schema.h"
#include "model/types/Type.h"
#include "model/values/BooleanValue.h"
#include "model/values/NullValue.h"
#include "model/values/StringValue.h"
#include "utils/ThreadRandom.h"

namespace corvane::model {

namespace {

struct NonFiniteSchemas {
  SchemaRef nan;
  SchemaRef positive;
  SchemaRef negative;
};

// Built on first use, with thread-safe initialization of the static, and never destroyed, so nulls
// that carry these schemas can outlive other statics.
const NonFiniteSchemas& schemas() {
  static const NonFiniteSchemas* instance = [] {
    auto text = [](const char* s) {
      ValueRef v = StringValue::fromUtf8(s);
      v->makeImmortal();
      return v;
    };
    ValueRef yes = core::immortal(new BooleanValue(true));
    const SchemaProperty nan(text("NaN"), yes);
    const SchemaProperty inf(text("inf"), text("positive"));
    const SchemaProperty negInf(text("inf"), text("negative"));
    auto make = [](std::vector<SchemaProperty> properties) {
      SchemaRef schema = makeRef<const DefaultSchema>(std::move(properties));
      schema->makeImmortal();
      return schema;
    };
    // The order follows the fields: nan, positive, negative. Both infinities carry the NaN
    // property too, so a test for that property alone finds every non-finite mark, and "inf" tells
    // them apart.
    return new NonFiniteSchemas{make({nan}), make({nan, inf}), make({nan, negInf})};
  }();
  return *instance;
}

}  // namespace

const SchemaRef& NumberValue::nanSchema() { return schemas().nan; }
const SchemaRef& NumberValue::positiveInfinitySchema() { return schemas().positive; }
const SchemaRef& NumberValue::negativeInfinitySchema() { return schemas().negative; }

ValueRef NumberValue::safe(double value) {
  // Only NaN differs from itself. Thus 0.0 / 0.0 ends here, while 1.0 / 0.0 goes on to the
  // positive infinity test.
  if (value != value) return makeRef<const DefaultNullValue>(nanSchema());
  if (value == std::numeric_limits<double>::infinity()) return makeRef<const DefaultNullValue>(positiveInfinitySchema());
  if (value == -std::numeric_limits<double>::infinity()) return makeRef<const DefaultNullValue>(negativeInfinitySchema());
  // Only finite values get this far, so the conversion never meets NaN or an infinity.
  return apply(Number::fromDouble(value));
}

ValueRef NumberValue::random() {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double drawn = unit(utils::threadRandom());
  // Some library implementations can round a draw up to the upper bound; folding 1.0 to 0.0 keeps
  // the result at least 0 and below 1.
  if (drawn >= 1.0) drawn = 0.0;
  return apply(Number::fromDouble(drawn));
}

Number NumberValue::compareTo(const Value& other, EvaluationContext& ctx) const {
  if (const auto* number = core::dynCast<NumberValue>(&other)) {
    return Number(static_cast<std::int64_t>(number_.compare(number->number_)));
  }
  const Type& numbers = RuntimeTypes::get(TypeKind::Number);
  std::optional<ValueRef> coerced = numbers.tryCoerce(other.self(), ctx);
  // Only a refused value is converted again, for the error that explains the refusal.
  if (!coerced) coerced = numbers.coerce(other.self(), ctx);
  // The coerced value is evaluated before its number is read, since a coercion answers a value and
  // not a bare number.
  return Number(static_cast<std::int64_t>(number_.compare((*coerced)->evaluate(ctx).asNumber())));
}

bool NumberValue::equals(const Value& other, EvaluationContext& ctx) const {
  if (const auto* number = core::dynCast<NumberValue>(&other)) return number_ == number->number_;
  return Value::equals(other, ctx);
}

}  // namespace corvane::model
