#pragma once

#include "model/values/BasicValue.h"
#include "model/values/CVRange.h"
#include "model/values/Content.h"

namespace corvane::model {

// A range as a value: equal to a range value of the same start, end and step; no order.
class RangeValue final : public LocatedValue {
 public:
  RangeValue(RangeRef range, LocationProvider delegate = {}, SchemaRef schema = nullptr)
      : LocatedValue(std::move(delegate), std::move(schema)), range_(std::move(range)) {}

  const RangeRef& range() const noexcept { return range_; }
  std::string toString() const override { return range_->toString(); }
  Content evaluate(EvaluationContext&) const override { return range_; }
  TypeRef valueType(EvaluationContext&) const override { return RuntimeTypes::ref(TypeKind::Range); }
  Number compareTo(const Value& other, EvaluationContext& ctx) const override;

 private:
  RangeRef range_;
};

using DefaultRangeValue = RangeValue;

}  // namespace corvane::model
