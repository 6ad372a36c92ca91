#pragma once

#include "model/values/coercion/TemporalCoercer.h"
#include "platform/time/LocalDate.h"
#include "platform/time/LocalDateTime.h"
#include "platform/time/LocalTime.h"
#include "platform/time/OffsetTime.h"

namespace corvane::model {

// To Date: a date as it is, the date part of a date-time (in its own zone) or of a local
// date-time, or text.
class LocalDateCoercer final : public TemporalCoercer<platform::LocalDate> {
 public:
  static const LocalDateCoercer& instance();
  TypeKind targetType() const override { return TypeKind::LocalDate; }
  // The date the parsed fields fix; "Unable to convert `<text>` to Date." when they fix none.
  Query query(std::u16string_view text) const override;
  // ISO local date, week date, ordinal date (a trailing offset read and dropped), then the date
  // part of an ISO zoned or local date-time.
  std::optional<platform::LocalDate> fallbackStringCoercion(std::u16string_view text) const override;

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                  Refusal refusal) const override;

 private:
  LocalDateCoercer() = default;
};

// To LocalDateTime: the local part of a date-time (offset and zone dropped), a local date-time
// as it is, or text. A date is not extended with a time of day.
class LocalDateTimeCoercer final : public TemporalCoercer<platform::LocalDateTime> {
 public:
  static const LocalDateTimeCoercer& instance();
  TypeKind targetType() const override { return TypeKind::LocalDateTime; }
  Query query(std::u16string_view) const override { return from_; }
  // The local part of an ISO zoned date-time, then ISO local date-time.
  std::optional<platform::LocalDateTime> fallbackStringCoercion(std::u16string_view text) const override;

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                  Refusal refusal) const override;

 private:
  LocalDateTimeCoercer();
  Query from_;
};

// To LocalTime: the time of day of a local time, date-time, local date-time or time (offset
// dropped), or text.
class LocalTimeCoercer final : public TemporalCoercer<platform::LocalTime> {
 public:
  static const LocalTimeCoercer& instance();
  TypeKind targetType() const override { return TypeKind::LocalTime; }
  Query query(std::u16string_view) const override { return from_; }
  // The time part of an ISO zoned date-time or local date-time, the local time of an ISO offset
  // time, then ISO local time.
  std::optional<platform::LocalTime> fallbackStringCoercion(std::u16string_view text) const override;

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                  Refusal refusal) const override;

 private:
  LocalTimeCoercer();
  Query from_;
};

// To Time: a time as it is, the time of a date-time with its offset, the time of a local
// date-time or a local time at "Z", or text.
class TimeCoercer final : public TemporalCoercer<platform::OffsetTime> {
 public:
  static const TimeCoercer& instance();
  TypeKind targetType() const override { return TypeKind::Time; }
  Query query(std::u16string_view) const override { return from_; }
  // The time and offset of an ISO zoned date-time, the time of an ISO local date-time or an ISO
  // local time at "Z", then ISO offset time.
  std::optional<platform::OffsetTime> fallbackStringCoercion(std::u16string_view text) const override;

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                  Refusal refusal) const override;

 private:
  TimeCoercer();
  Query from_;
};

}  // namespace corvane::model
