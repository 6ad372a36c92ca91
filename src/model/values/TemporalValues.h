#pragma once

#include <string_view>

#include "model/values/BasicValue.h"
#include "model/values/Content.h"
#include "platform/time/Duration.h"
#include "platform/time/LocalDate.h"
#include "platform/time/LocalDateTime.h"
#include "platform/time/LocalTime.h"
#include "platform/time/OffsetTime.h"
#include "platform/time/Period.h"
#include "platform/time/ZoneId.h"
#include "platform/time/ZonedDateTime.h"

namespace corvane::model {

// The ordered temporal kinds: one value over one immutable temporal object with its location and
// schema. compareTo coerces the other value to the kind's own type, then compares: date-times by
// instant, local date-times and dates by year, month and day differences (then the time of day),
// local times as -1, 0 or 1, times with offsets by instant on one day and then local time.
template <class T, TypeKind K>
class TemporalValue : public LocatedValue {
 public:
  TemporalValue(T value, LocationProvider delegate = {}, SchemaRef schema = nullptr)
      : LocatedValue(std::move(delegate), std::move(schema)), value_(std::move(value)) {}

  const T& value() const noexcept { return value_; }
  std::string toString() const override { return value_.toString(); }
  Content evaluate(EvaluationContext&) const override { return value_; }
  TypeRef valueType(EvaluationContext&) const override { return RuntimeTypes::ref(K); }
  Number compareTo(const Value& other, EvaluationContext& ctx) const override;

 protected:
  // The other value coerced to this kind's type, evaluated.
  T coerceOther(const Value& other, EvaluationContext& ctx) const;

  T value_;
};

// A date and time of day with a time zone; equal to, and hashed by, the instant it denotes.
class DateTimeValue final : public TemporalValue<platform::ZonedDateTime, TypeKind::DateTime> {
 public:
  using TemporalValue::TemporalValue;
  bool equals(const Value& other, EvaluationContext& ctx) const override;
  bool isSimilarValue(const Value& other, EvaluationContext& ctx) const override { return equals(other, ctx); }
  std::int32_t hashCode(EvaluationContext&) const override { return value_.hashCode(); }
};

using LocalDateTimeValue = TemporalValue<platform::LocalDateTime, TypeKind::LocalDateTime>;
// A calendar date (the language's Date).
using LocalDateValue = TemporalValue<platform::LocalDate, TypeKind::LocalDate>;
using LocalTimeValue = TemporalValue<platform::LocalTime, TypeKind::LocalTime>;
// A time of day with a fixed UTC offset; equal only with the same local time and offset.
using TimeValue = TemporalValue<platform::OffsetTime, TypeKind::Time>;

// A time zone: a fixed offset or a region of the time-zone database. Zones further east sort
// first.
class TimeZoneValue final : public LocatedValue {
 public:
  TimeZoneValue(platform::ZoneId zone, LocationProvider delegate = {}, SchemaRef schema = nullptr)
      : LocatedValue(std::move(delegate), std::move(schema)), zone_(zone) {}
  // An offset ("Z", "+1", "+01:30", "-0130", "+01:30:15", within 18 hours), "UTC", "GMT" or "UT"
  // with an optional offset, a region id, or one of the 28 short aliases. Other text raises
  // InvalidDateLiteralException ("'<text>' is not valid") at the provider's location.
  static ValueRef apply(std::u16string_view text, LocationProvider delegate = {}, SchemaRef schema = nullptr);

  const platform::ZoneId& zone() const noexcept { return zone_; }
  std::string toString() const override { return zone_.id(); }
  Content evaluate(EvaluationContext&) const override { return zone_; }
  TypeRef valueType(EvaluationContext&) const override { return RuntimeTypes::ref(TypeKind::TimeZone); }
  Number compareTo(const Value& other, EvaluationContext& ctx) const override;

 private:
  platform::ZoneId zone_;
};

// An amount of time: a calendar period (years, months, days) or a duration (seconds and
// nanoseconds); a period never equals a duration. No order.
class PeriodValue final : public LocatedValue {
 public:
  PeriodValue(platform::Period period, LocationProvider delegate = {}, SchemaRef schema = nullptr)
      : LocatedValue(std::move(delegate), std::move(schema)), content_(period) {}
  PeriodValue(platform::Duration duration, LocationProvider delegate = {}, SchemaRef schema = nullptr)
      : LocatedValue(std::move(delegate), std::move(schema)), content_(duration) {}

  std::string toString() const override { return content_.toString(); }
  Content evaluate(EvaluationContext&) const override { return content_; }
  TypeRef valueType(EvaluationContext&) const override { return RuntimeTypes::ref(TypeKind::Period); }
  Number compareTo(const Value& other, EvaluationContext& ctx) const override;

 private:
  Content content_;
};

using DefaultDateTimeValue = DateTimeValue;
using DefaultLocalDateTimeValueValue = LocalDateTimeValue;
using DefaultLocalDateValue = LocalDateValue;
using DefaultLocalTimeValue = LocalTimeValue;
using DefaultTimeValue = TimeValue;
using DefaultTimeZoneValue = TimeZoneValue;
using DefaultPeriodValue = PeriodValue;

}  // namespace corvane::model
