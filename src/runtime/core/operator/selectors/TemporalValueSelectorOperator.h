#pragma once

// Field selection on dates and times (d.year, t.minutes, dt.timezone) and on periods and
// durations (p.months, d.hours), by the names of DateFieldHelper.

#include "runtime/core/operator/selectors/SelectorOperator.h"

namespace corvane::runtime {

// The calendar fields of a DateTime, LocalDateTime, Date, LocalTime or Time (the receiver kind
// given), read in the value's own zone, as numbers without location; "timezone" of a DateTime or
// a Time is its offset as a time zone. A name the kind does not answer fails with the
// key-not-found reason without location.
class TemporalValueSelectorOperator final : public BinarySelectorOperator {
 public:
  bool isPure(EvaluationContext&) const override { return true; }
  TemporalValueSelectorOperator(parser::LocationRef location, TypeKind receiver)
      : BinarySelectorOperator(std::move(location), receiver, TypeKind::Name) {}

  Selection select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const override;
};

// The parts of a Period: of a duration of S whole seconds "days" (S / 86400), "hours", "minutes"
// and "secs" (each within the next larger unit, with the sign of S), "seconds" (S) and "nanos";
// of a calendar period "years", "months" and "days" as stored. Other names fail as unknown names.
class PeriodValueSelectorOperator final : public BinarySelectorOperator {
 public:
  bool isPure(EvaluationContext&) const override { return true; }
  explicit PeriodValueSelectorOperator(parser::LocationRef location)
      : BinarySelectorOperator(std::move(location), TypeKind::Period, TypeKind::Name) {}

  Selection select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const override;
};

}  // namespace corvane::runtime
