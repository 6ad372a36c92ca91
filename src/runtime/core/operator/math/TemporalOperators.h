#pragma once

// Date and time arithmetic: a date, date-time or time moved by a period (either operand order),
// the amount between two values of one kind, and a date-time shifted to another zone. The
// temporal operand is evaluated first, then the period; a difference evaluates the right operand
// first. Every failure of the date and time layer in a move or a difference (unsupported units,
// the year range, overflow) becomes InvalidTemporalAddition or InvalidTemporalSubtraction at the
// operator's location; a period-first subtraction computes through the shared instance of its
// twin, so its results and errors report UnknownLocation.

#include "model/values/TemporalValues.h"
#include "runtime/core/operator/OperatorFunctionValue.h"

namespace corvane::runtime {

// The five temporal kinds: the platform object, its value class and its type.
struct DateKind {
  using Object = platform::LocalDate;
  using ResultValue = model::LocalDateValue;
  static constexpr TypeKind kind = TypeKind::LocalDate;
};
struct DateTimeKind {
  using Object = platform::ZonedDateTime;
  using ResultValue = model::DateTimeValue;
  static constexpr TypeKind kind = TypeKind::DateTime;
};
struct LocalDateTimeKind {
  using Object = platform::LocalDateTime;
  using ResultValue = model::LocalDateTimeValue;
  static constexpr TypeKind kind = TypeKind::LocalDateTime;
};
struct LocalTimeKind {
  using Object = platform::LocalTime;
  using ResultValue = model::LocalTimeValue;
  static constexpr TypeKind kind = TypeKind::LocalTime;
};
struct TimeKind {
  using Object = platform::OffsetTime;
  using ResultValue = model::TimeValue;
  static constexpr TypeKind kind = TypeKind::Time;
};

// When a call site may keep a choice of the operator that needed coercion: not when the left, the
// right, or either operand was a String. A String date or time operand may read as another kind next
// time (a local time or a Time also reads a date-time text, dropping its date), so a kept choice
// would answer differently from a fresh one.
enum class CoercedCaching { UnlessLeftString, UnlessRightString, UnlessEitherString };

bool allowsCoercedCaching(CoercedCaching rule, const TypeRef& leftType, const TypeRef& rightType);

// The temporal value moved by the period, forwards (Add) or backwards; PeriodFirst when the period
// is the left operand.
template <class Kind, bool Add, bool PeriodFirst, CoercedCaching Caching>
class PeriodArithmeticOperator final : public BinaryOperator {
 public:
  bool isPure(EvaluationContext&) const override { return true; }
  explicit PeriodArithmeticOperator(parser::LocationRef location) : BinaryOperator(std::move(location)) {}
  TypeRef L() const override { return model::RuntimeTypes::ref(PeriodFirst ? TypeKind::Period : Kind::kind); }
  TypeRef R() const override { return model::RuntimeTypes::ref(PeriodFirst ? Kind::kind : TypeKind::Period); }
  bool allowUseCachedOnCoerce(const TypeRef& leftType, const TypeRef& rightType) const override {
    return allowsCoercedCaching(Caching, leftType, rightType);
  }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// Period - X: X minus the period, computed by the shared X - Period.
template <class Delegate, CoercedCaching Caching>
class PeriodFirstSubtractionOperator final : public BinaryOperator {
 public:
  bool isPure(EvaluationContext&) const override { return true; }
  explicit PeriodFirstSubtractionOperator(parser::LocationRef location) : BinaryOperator(std::move(location)) {}
  TypeRef L() const override { return model::RuntimeTypes::ref(TypeKind::Period); }
  TypeRef R() const override { return sharedOperator<Delegate>().L(); }
  bool allowUseCachedOnCoerce(const TypeRef& leftType, const TypeRef& rightType) const override {
    return allowsCoercedCaching(Caching, leftType, rightType);
  }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override {
    return sharedOperator<Delegate>().doExecute(right, left, ctx);
  }
};

// The exact duration from the right value to the left one.
template <class Kind, CoercedCaching Caching>
class TemporalDifferenceOperator final : public TypedBinaryOperator<Kind::kind, Kind::kind> {
 public:
  bool isPure(EvaluationContext&) const override { return true; }
  explicit TemporalDifferenceOperator(parser::LocationRef location)
      : TypedBinaryOperator<Kind::kind, Kind::kind>(std::move(location)) {}
  bool allowUseCachedOnCoerce(const TypeRef& leftType, const TypeRef& rightType) const override {
    return allowsCoercedCaching(Caching, leftType, rightType);
  }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// Date - Date: the duration between the midnights, or with the execution setting
// dateMinusCompatibility the calendar period from the right date to the left one. Cannot fail.
class LocalDateSubtractLocalDateOperator final : public TypedBinaryOperator<TypeKind::LocalDate, TypeKind::LocalDate> {
 public:
  bool isPure(EvaluationContext&) const override { return true; }
  explicit LocalDateSubtractLocalDateOperator(parser::LocationRef location) : TypedBinaryOperator(std::move(location)) {}
  bool allowUseCachedOnCoerce(const TypeRef& leftType, const TypeRef& rightType) const override {
    return allowsCoercedCaching(CoercedCaching::UnlessEitherString, leftType, rightType);
  }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// DateTime >> TimeZone: the same instant in the zone (the value itself for an equal zone; an offset
// never equals a region).
class DateTimeRightShiftOperator final : public TypedBinaryOperator<TypeKind::DateTime, TypeKind::TimeZone> {
 public:
  explicit DateTimeRightShiftOperator(parser::LocationRef location) : TypedBinaryOperator(std::move(location)) {}
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};


// "+"
using LocalDateAdditionPeriodOperator = PeriodArithmeticOperator<DateKind, true, false, CoercedCaching::UnlessLeftString>;
using PeriodAdditionLocalDateOperator = PeriodArithmeticOperator<DateKind, true, true, CoercedCaching::UnlessRightString>;
using LocalDateTimeAdditionPeriodOperator = PeriodArithmeticOperator<LocalDateTimeKind, true, false, CoercedCaching::UnlessLeftString>;
using PeriodAdditionLocalDateTimeOperator = PeriodArithmeticOperator<LocalDateTimeKind, true, true, CoercedCaching::UnlessRightString>;
using DateTimeAdditionPeriodOperator = PeriodArithmeticOperator<DateTimeKind, true, false, CoercedCaching::UnlessLeftString>;
using PeriodAdditionDateTimeOperator = PeriodArithmeticOperator<DateTimeKind, true, true, CoercedCaching::UnlessRightString>;
using LocalTimeAdditionPeriodOperator = PeriodArithmeticOperator<LocalTimeKind, true, false, CoercedCaching::UnlessEitherString>;
using PeriodAdditionLocalTimeOperator = PeriodArithmeticOperator<LocalTimeKind, true, true, CoercedCaching::UnlessEitherString>;
using TimeAdditionPeriodOperator = PeriodArithmeticOperator<TimeKind, true, false, CoercedCaching::UnlessEitherString>;
using PeriodAdditionTimeOperator = PeriodArithmeticOperator<TimeKind, true, true, CoercedCaching::UnlessEitherString>;

// "-", a period from a temporal value
using LocalDateSubtractionPeriodOperator = PeriodArithmeticOperator<DateKind, false, false, CoercedCaching::UnlessLeftString>;
using LocalDateTimeSubtractionPeriodOperator =
    PeriodArithmeticOperator<LocalDateTimeKind, false, false, CoercedCaching::UnlessLeftString>;
using DateTimeSubtractionPeriodOperator = PeriodArithmeticOperator<DateTimeKind, false, false, CoercedCaching::UnlessLeftString>;
using LocalTimeSubtractionPeriodOperator = PeriodArithmeticOperator<LocalTimeKind, false, false, CoercedCaching::UnlessLeftString>;
using TimeSubtractionPeriodOperator = PeriodArithmeticOperator<TimeKind, false, false, CoercedCaching::UnlessEitherString>;

// "-", a temporal value from a period
using PeriodSubtractionLocalDateOperator = PeriodFirstSubtractionOperator<LocalDateSubtractionPeriodOperator, CoercedCaching::UnlessRightString>;
using PeriodSubtractionLocalDateTimeOperator =
    PeriodFirstSubtractionOperator<LocalDateTimeSubtractionPeriodOperator, CoercedCaching::UnlessRightString>;
using PeriodSubtractionDateTimeOperator = PeriodFirstSubtractionOperator<DateTimeSubtractionPeriodOperator, CoercedCaching::UnlessRightString>;
using PeriodSubtractionLocalTimeOperator = PeriodFirstSubtractionOperator<LocalTimeSubtractionPeriodOperator, CoercedCaching::UnlessRightString>;
using PeriodSubtractionTimeOperator = PeriodFirstSubtractionOperator<TimeSubtractionPeriodOperator, CoercedCaching::UnlessEitherString>;

// "-", differences
using LocalDateTimeSubtractLocalDateTimeOperator = TemporalDifferenceOperator<LocalDateTimeKind, CoercedCaching::UnlessEitherString>;
using DateTimeSubtractDateTimeOperator = TemporalDifferenceOperator<DateTimeKind, CoercedCaching::UnlessRightString>;
using LocalTimeSubtractLocalTimeOperator = TemporalDifferenceOperator<LocalTimeKind, CoercedCaching::UnlessEitherString>;
using TimeSubtractTimeOperator = TemporalDifferenceOperator<TimeKind, CoercedCaching::UnlessEitherString>;

}  // namespace corvane::runtime
