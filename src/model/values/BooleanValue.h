#pragma once

#include "model/values/BasicValue.h"
#include "model/values/Content.h"
#include "model/values/ValuePool.h"

namespace corvane::model {

// A boolean value; false orders before true.
class BooleanValue final : public LocatedValue, public PooledAllocation<BooleanValue> {
 public:
  BooleanValue(bool value, LocationProvider delegate = {}, SchemaRef schema = nullptr)
      : LocatedValue(std::move(delegate), std::move(schema)), value_(value) {}
  static ValueRef apply(bool value, LocationProvider delegate = {}, SchemaRef schema = nullptr) {
    return makeRef<const BooleanValue>(value, std::move(delegate), std::move(schema));
  }
  // Shared values of true and false without location and schema.
  static const ValueRef& of(bool value);

  bool value() const noexcept { return value_; }
  std::string toString() const override { return value_ ? "true" : "false"; }
  // The other coerced to Boolean (absent counts as false); 0, 1 (true against false) or -1.
  Number compareTo(const Value& other, EvaluationContext& ctx) const override;
  Content evaluate(EvaluationContext&) const override { return value_; }
  bool equals(const Value& other, EvaluationContext& ctx) const override;
  std::int32_t hashCode(EvaluationContext&) const override { return value_ ? 1231 : 1237; }
  TypeRef valueType(EvaluationContext&) const override { return RuntimeTypes::ref(TypeKind::Boolean); }

 private:
  bool value_;
  [[no_unique_address]] ValueKindStamp<ValueKind::BooleanValue> kindStamp_{this};
};

using DefaultBooleanValue = BooleanValue;

}  // namespace corvane::model
