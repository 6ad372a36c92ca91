/*
 * Converts temporal values and text to dates, local date-times, local times and times with an
 * offset. The four coercers share one shape: convert passes fromSources a table of accepted source
 * kinds, query supplies the function that reads a parsed pattern result, and
 * fallbackStringCoercion tries ISO forms in a fixed order. Conversions that drop an offset or zone
 * keep the wall-clock reading without shifting it to UTC. Where an offset is needed and the source
 * has none, UTC is used. Each coercer is a single shared instance, built on first use.
 */
#include "model/values/coercion/LocalTemporalCoercers.h"

#include "core/Immortal.h"
#include "core/Utf.h"
#include "model/values/TemporalValues.h"
#include "platform/time/IsoText.h"
#include "platform/time/ZonedDateTime.h"

namespace corvane::model {

// Date.

const LocalDateCoercer& LocalDateCoercer::instance() {
  // A function-local static is initialised once, even when several threads make the first call
  // together.
  static const LocalDateCoercer& coercer = *core::immortal(new const LocalDateCoercer());
  return coercer;
}

// The function returned can outlive the view passed in, so it holds its own UTF-8 copy of the text
// for the error message. The other coercers here need no text and hand out one stored function.
LocalDateCoercer::Query LocalDateCoercer::query(std::u16string_view text) const {
  return [shown = core::toUtf8(text)](const platform::ParsedTemporal& parsed) {
    // The parsed fields may fix no date, for example when a pattern reads only a time, so this is
    // checked before the date is dereferenced.
    if (!parsed.date()) throw platform::DateTimeError("Unable to convert `" + shown + "` to Date.");
    return *parsed.date();
  };
}

std::optional<ValueRef> LocalDateCoercer::convert(const ValueRef& value, const SchemaRef& schema,
                                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                                  Refusal refusal) const {
  // The date is taken in the value's own zone: 2024-01-01T23:30-05:00 gives 2024-01-01, although
  // it is already 2024-01-02 at UTC. The lambdas capture nothing, which lets the table be a
  // compile-time constant.
  static constexpr Source sources[] = {
      {TypeKind::LocalDate, [](const Content& c) { return c.as<platform::LocalDate>(); }},
      {TypeKind::DateTime, [](const Content& c) { return c.as<platform::ZonedDateTime>().toLocalDate(); }},
      {TypeKind::LocalDateTime, [](const Content& c) { return c.as<platform::LocalDateTime>().date(); }},
  };
  return fromSources<DefaultLocalDateValue>(value, schema, location, ctx, refusal, sources);
}

std::optional<platform::LocalDate> LocalDateCoercer::fallbackStringCoercion(std::u16string_view text) const {
  namespace iso = platform::iso;
  // Forms with only a date come first, and text with a time falls through to the last two. As
  // examples, 2024-W01-1 is 2024-01-01 as a week date, and 2024-060 is 2024-02-29 as an ordinal
  // date.
  if (auto date = iso::tryParseLocalDate(text)) return *date;
  if (auto date = iso::tryParseWeekDate(text)) return *date;
  if (auto date = iso::tryParseOrdinalDate(text)) return *date;
  if (auto zoned = iso::tryParseZonedDateTime(text)) return zoned->toLocalDate();
  if (auto local = iso::tryParseLocalDateTime(text)) return local->date();
  return std::nullopt;
}

// LocalDateTime.

LocalDateTimeCoercer::LocalDateTimeCoercer()
    : from_([](const platform::ParsedTemporal& parsed) { return parsed.toLocalDateTime(); }) {}

const LocalDateTimeCoercer& LocalDateTimeCoercer::instance() {
  static const LocalDateTimeCoercer& coercer = *core::immortal(new const LocalDateTimeCoercer());
  return coercer;
}

std::optional<ValueRef> LocalDateTimeCoercer::convert(const ValueRef& value, const SchemaRef& schema,
                                                      const parser::LocationCapable& location, EvaluationContext& ctx,
                                                      Refusal refusal) const {
  // There is no row for a plain date or a time of day, since either would lack half of the result.
  static constexpr Source sources[] = {
      {TypeKind::DateTime, [](const Content& c) { return c.as<platform::ZonedDateTime>().toLocalDateTime(); }},
      {TypeKind::LocalDateTime, [](const Content& c) { return c.as<platform::LocalDateTime>(); }},
  };
  return fromSources<DefaultLocalDateTimeValueValue>(value, schema, location, ctx, refusal, sources);
}

std::optional<platform::LocalDateTime> LocalDateTimeCoercer::fallbackStringCoercion(std::u16string_view text) const {
  // The offset is dropped without a shift, so 2024-03-01T10:00+02:00 reads as 2024-03-01T10:00.
  if (auto zoned = platform::iso::tryParseZonedDateTime(text)) return zoned->toLocalDateTime();
  if (auto local = platform::iso::tryParseLocalDateTime(text)) return *local;
  return std::nullopt;
}

// LocalTime.

LocalTimeCoercer::LocalTimeCoercer()
    : from_([](const platform::ParsedTemporal& parsed) { return parsed.toLocalTime(); }) {}

const LocalTimeCoercer& LocalTimeCoercer::instance() {
  static const LocalTimeCoercer& coercer = *core::immortal(new const LocalTimeCoercer());
  return coercer;
}

std::optional<ValueRef> LocalTimeCoercer::convert(const ValueRef& value, const SchemaRef& schema,
                                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                                  Refusal refusal) const {
  // Only the time of day survives. A time of 10:00+02:00 gives 10:00, not 08:00, and a date-time
  // loses both its date and its zone.
  static constexpr Source sources[] = {
      {TypeKind::LocalTime, [](const Content& c) { return c.as<platform::LocalTime>(); }},
      {TypeKind::DateTime, [](const Content& c) { return c.as<platform::ZonedDateTime>().toLocalTime(); }},
      {TypeKind::LocalDateTime, [](const Content& c) { return c.as<platform::LocalDateTime>().time(); }},
      {TypeKind::Time, [](const Content& c) { return c.as<platform::OffsetTime>().toLocalTime(); }},
  };
  return fromSources<DefaultLocalTimeValue>(value, schema, location, ctx, refusal, sources);
}

std::optional<platform::LocalTime> LocalTimeCoercer::fallbackStringCoercion(std::u16string_view text) const {
  namespace iso = platform::iso;
  // Forms with a date are tried before bare times, and the offset form before the plain one. A
  // text such as 10:15 reaches the last attempt.
  if (auto zoned = iso::tryParseZonedDateTime(text)) return zoned->toLocalTime();
  if (auto local = iso::tryParseLocalDateTime(text)) return local->time();
  if (auto time = iso::tryParseOffsetTime(text)) return time->toLocalTime();
  if (auto time = iso::tryParseLocalTime(text)) return *time;
  return std::nullopt;
}

// Time.

TimeCoercer::TimeCoercer()
    : from_([](const platform::ParsedTemporal& parsed) { return parsed.toOffsetTime(); }) {}

const TimeCoercer& TimeCoercer::instance() {
  static const TimeCoercer& coercer = *core::immortal(new const TimeCoercer());
  return coercer;
}

std::optional<ValueRef> TimeCoercer::convert(const ValueRef& value, const SchemaRef& schema,
                                             const parser::LocationCapable& location, EvaluationContext& ctx,
                                             Refusal refusal) const {
  // The first two rows keep the offset the value already has; the last two attach UTC to a value
  // that has none.
  static constexpr Source sources[] = {
      {TypeKind::Time, [](const Content& c) { return c.as<platform::OffsetTime>(); }},
      {TypeKind::DateTime,
       [](const Content& c) {
         // A time holds a fixed offset and no zone, so it takes the offset in force at that
         // date-time. For a zone with summer time, the same wall-clock time can yield different
         // offsets in January and July.
         const auto& zoned = c.as<platform::ZonedDateTime>();
         return platform::OffsetTime(zoned.toLocalTime(), zoned.offset());
       }},
      {TypeKind::LocalDateTime,
       [](const Content& c) {
         // The wall-clock time is labelled as UTC, not converted: 10:00 becomes 10:00Z.
         return platform::OffsetTime(c.as<platform::LocalDateTime>().time(), platform::ZoneOffset::utc());
       }},
      {TypeKind::LocalTime,
       [](const Content& c) { return platform::OffsetTime(c.as<platform::LocalTime>(), platform::ZoneOffset::utc()); }},
  };
  return fromSources<DefaultTimeValue>(value, schema, location, ctx, refusal, sources);
}

std::optional<platform::OffsetTime> TimeCoercer::fallbackStringCoercion(std::u16string_view text) const {
  namespace iso = platform::iso;
  const platform::ZoneOffset utc = platform::ZoneOffset::utc();
  // The offset is carried over with the time, so 2024-03-01T10:00+02:00 gives 10:00+02:00.
  if (auto zoned = iso::tryParseZonedDateTime(text)) return platform::OffsetTime(zoned->toLocalTime(), zoned->offset());
  if (auto local = iso::tryParseLocalDateTime(text)) return platform::OffsetTime(local->time(), utc);
  // Here the plain time is tried before the offset time, the reverse of LocalTimeCoercer. A bare
  // time keeps its written offset only because the plain reading turns it down first.
  if (auto time = iso::tryParseLocalTime(text)) return platform::OffsetTime(*time, utc);
  if (auto time = iso::tryParseOffsetTime(text)) return *time;
  return std::nullopt;
}

}  // namespace corvane::model
