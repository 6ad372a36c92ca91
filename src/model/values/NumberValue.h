#pragma once

#include <cstdint>

#include "model/values/BasicValue.h"
#include "model/values/Content.h"
#include "model/values/ValuePool.h"

namespace corvane::model {

// A number value: one exact Number with the place it came from and an optional schema. Its type
// is the plain Number type whatever the schema. Arithmetic makes and drops them in great numbers:
// their memory is reused per thread (ValuePool.h), so a result in steady state costs no heap call.
class NumberValue final : public LocatedValue, public PooledAllocation<NumberValue> {
 public:
  NumberValue(Number number, LocationProvider delegate = {}, SchemaRef schema = nullptr)
      : LocatedValue(std::move(delegate), std::move(schema)), number_(std::move(number)) {}

  static ValueRef apply(Number number, LocationProvider delegate = {}, SchemaRef schema = nullptr) {
    return makeRef<const NumberValue>(std::move(number), std::move(delegate), std::move(schema));
  }
  static ValueRef apply(std::int64_t value) { return apply(Number(value)); }
  // A result without schema, made inline (what arithmetic makes most).
  static ValueRef located(Number number, LocationProvider&& delegate) {
    return makeRef<const NumberValue>(WithoutSchema{}, std::move(number), std::move(delegate));
  }
  // NaN and the infinities become null values marked by a schema (NaN true, and inf "positive" or
  // "negative"); any other double the decimal of its shortest text.
  static ValueRef safe(double value);
  // A decimal drawn uniformly from [0, 1).
  static ValueRef random();
  // The schemas of non-finite results.
  static const SchemaRef& nanSchema();
  static const SchemaRef& positiveInfinitySchema();
  static const SchemaRef& negativeInfinitySchema();

  struct WithoutSchema {};
  [[gnu::always_inline]] NumberValue(WithoutSchema, Number number, LocationProvider&& delegate) noexcept
      : LocatedValue(std::move(delegate)), number_(std::move(number)) {}

  const Number& number() const noexcept { return number_; }
  // For the owner of the only handle to a value of a 64-bit integer: the value holds `value` from
  // now on, as a value made anew with its place would (nothing else can have seen the old number).
  void holdLong(std::int64_t value) const noexcept { number_ = Number(value); }
  std::string toString() const override { return number_.toString(); }
  // The other coerced to Number; -1, 0 or 1.
  Number compareTo(const Value& other, EvaluationContext& ctx) const override;
  Content evaluate(EvaluationContext&) const override { return number_; }
  // Numeric equality across forms and scales with any value of the Number base type.
  bool equals(const Value& other, EvaluationContext& ctx) const override;
  std::int32_t hashCode(EvaluationContext&) const override { return number_.hashCode(); }
  TypeRef valueType(EvaluationContext&) const override { return RuntimeTypes::ref(TypeKind::Number); }

 private:
  // Changed only by holdLong.
  mutable Number number_;
  [[no_unique_address]] ValueKindStamp<ValueKind::NumberValue> kindStamp_{this};
};

using DefaultNumberValue = NumberValue;

}  // namespace corvane::model
