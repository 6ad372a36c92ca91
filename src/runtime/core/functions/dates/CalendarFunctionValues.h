#pragma once

// The calendar built-ins: the start of the day, week (Sunday), month and year of a date-time in
// its own zone, and whether the year of a date, local date-time or date-time is a leap year. The
// local date is read as the value's own zone writes it, never in UTC. Results carry no place and
// no schema.

#include "platform/time/LocalDate.h"
#include "runtime/core/functions/BuiltInShapes.h"

namespace corvane::runtime {

using PeriodStart = platform::LocalDate (*)(const platform::LocalDate&);

// Midnight of the chosen date in the argument's zone, or the end of a gap that skips midnight;
// where midnight occurs twice, the earlier. The zone is kept, a region as that region.
template <PeriodStart Start>
class AtBeginningOfFunctionValue : public UnlocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::DateTime>> {
 public:
  ValueRef doExecute(const ValueRef& dateTime, EvaluationContext& ctx) const final;
};

platform::LocalDate sameDay(const platform::LocalDate& date);
// The latest Sunday on or before the date.
platform::LocalDate weekStart(const platform::LocalDate& date);
platform::LocalDate monthStart(const platform::LocalDate& date);
platform::LocalDate yearStart(const platform::LocalDate& date);

class AtBeginningOfDayFunctionValue final : public AtBeginningOfFunctionValue<sameDay> {
 public:
  static const Ref<const AtBeginningOfDayFunctionValue>& instance() { return sharedInstance<AtBeginningOfDayFunctionValue>(); }
};

class AtBeginningOfWeekFunctionValue final : public AtBeginningOfFunctionValue<weekStart> {
 public:
  static const Ref<const AtBeginningOfWeekFunctionValue>& instance() { return sharedInstance<AtBeginningOfWeekFunctionValue>(); }
};

class AtBeginningOfMonthFunctionValue final : public AtBeginningOfFunctionValue<monthStart> {
 public:
  static const Ref<const AtBeginningOfMonthFunctionValue>& instance() { return sharedInstance<AtBeginningOfMonthFunctionValue>(); }
};

class AtBeginningOfYearFunctionValue final : public AtBeginningOfFunctionValue<yearStart> {
 public:
  static const Ref<const AtBeginningOfYearFunctionValue>& instance() { return sharedInstance<AtBeginningOfYearFunctionValue>(); }
};

// The Gregorian rule over the proleptic calendar, year 0 and negative years included.
template <TypeKind Kind>
class LeapYearFunctionValue : public UnlocatedBuiltIn<TypedUnaryFunctionValue<Kind>> {
 public:
  ValueRef doExecute(const ValueRef& temporal, EvaluationContext& ctx) const final;
};

class LeapDateTimeFunctionValue final : public LeapYearFunctionValue<TypeKind::DateTime> {
 public:
  static const Ref<const LeapDateTimeFunctionValue>& instance() { return sharedInstance<LeapDateTimeFunctionValue>(); }
};

class LeapLocalDateFunctionValue final : public LeapYearFunctionValue<TypeKind::LocalDate> {
 public:
  static const Ref<const LeapLocalDateFunctionValue>& instance() { return sharedInstance<LeapLocalDateFunctionValue>(); }
};

class LeapLocalDateTimeFunctionValue final : public LeapYearFunctionValue<TypeKind::LocalDateTime> {
 public:
  static const Ref<const LeapLocalDateTimeFunctionValue>& instance() { return sharedInstance<LeapLocalDateTimeFunctionValue>(); }
};

}  // namespace corvane::runtime
