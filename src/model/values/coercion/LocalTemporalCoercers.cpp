#include "model/values/coercion/LocalTemporalCoercers.h"

#include "core/Immortal.h"
#include "core/Utf.h"
#include "model/values/TemporalValues.h"
#include "platform/time/IsoText.h"
#include "platform/time/ZonedDateTime.h"

namespace corvane::model {

// Date.

const LocalDateCoercer& LocalDateCoercer::instance() {
  static const LocalDateCoercer& coercer = *core::immortal(new const LocalDateCoercer());
  return coercer;
}

LocalDateCoercer::Query LocalDateCoercer::from(std::u16string_view text) {
  return [shown = core::toUtf8(text)](const platform::ParsedTemporal& parsed) {
    if (!parsed.date()) throw platform::DateTimeError("Unable to convert `" + shown + "` to Date.");
    return *parsed.date();
  };
}

ValueRef LocalDateCoercer::coerce(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx) const {
  platform::LocalDate result;
  if (TemporalCoercion::accepts(TypeKind::LocalDate, *value, ctx)) {
    result = value->evaluate(ctx).as<platform::LocalDate>();
  } else if (TemporalCoercion::accepts(TypeKind::DateTime, *value, ctx)) {
    result = value->evaluate(ctx).as<platform::ZonedDateTime>().toLocalDate();
  } else if (TemporalCoercion::accepts(TypeKind::LocalDateTime, *value, ctx)) {
    result = value->evaluate(ctx).as<platform::LocalDateTime>().date();
  } else if (TemporalCoercion::accepts(TypeKind::String, *value, ctx)) {
    const Content content = value->evaluate(ctx);
    const std::u16string& text = TemporalCoercion::textOf(content);
    result = stringCoercion(text, from(text), location, schema, ctx);
  } else {
    throw TemporalCoercion::refuseValue(value, TypeKind::LocalDate, schema, location, ctx);
  }
  return makeRef<const DefaultLocalDateValue>(result, LocationProvider::from(location), schema);
}

platform::LocalDate LocalDateCoercer::fallbackStringCoercion(std::u16string_view text,
                                                             const parser::LocationCapable& location,
                                                             EvaluationContext&) const {
  namespace iso = platform::iso;
  if (auto date = iso::tryParseLocalDate(text)) return *date;
  if (auto date = iso::tryParseWeekDate(text)) return *date;
  if (auto date = iso::tryParseOrdinalDate(text)) return *date;
  if (auto zoned = iso::tryParseZonedDateTime(text)) return zoned->toLocalDate();
  if (auto local = iso::tryParseLocalDateTime(text)) return local->date();
  throw TemporalCoercion::refuseText(text, TypeKind::LocalDate, std::nullopt, location);
}

// LocalDateTime.

LocalDateTimeCoercer::LocalDateTimeCoercer()
    : from_([](const platform::ParsedTemporal& parsed) { return parsed.toLocalDateTime(); }) {}

const LocalDateTimeCoercer& LocalDateTimeCoercer::instance() {
  static const LocalDateTimeCoercer& coercer = *core::immortal(new const LocalDateTimeCoercer());
  return coercer;
}

ValueRef LocalDateTimeCoercer::coerce(const ValueRef& value, const SchemaRef& schema,
                                      const parser::LocationCapable& location, EvaluationContext& ctx) const {
  platform::LocalDateTime result;
  if (TemporalCoercion::accepts(TypeKind::DateTime, *value, ctx)) {
    result = value->evaluate(ctx).as<platform::ZonedDateTime>().toLocalDateTime();
  } else if (TemporalCoercion::accepts(TypeKind::LocalDateTime, *value, ctx)) {
    result = value->evaluate(ctx).as<platform::LocalDateTime>();
  } else if (TemporalCoercion::accepts(TypeKind::String, *value, ctx)) {
    const Content content = value->evaluate(ctx);
    result = stringCoercion(TemporalCoercion::textOf(content), from_, location, schema, ctx);
  } else {
    throw TemporalCoercion::refuseValue(value, TypeKind::LocalDateTime, schema, location, ctx);
  }
  return makeRef<const DefaultLocalDateTimeValueValue>(result, LocationProvider::from(location), schema);
}

platform::LocalDateTime LocalDateTimeCoercer::fallbackStringCoercion(std::u16string_view text,
                                                                     const parser::LocationCapable& location,
                                                                     EvaluationContext&) const {
  if (auto zoned = platform::iso::tryParseZonedDateTime(text)) return zoned->toLocalDateTime();
  if (auto local = platform::iso::tryParseLocalDateTime(text)) return *local;
  throw TemporalCoercion::refuseText(text, TypeKind::LocalDateTime, std::nullopt, location);
}

// LocalTime.

LocalTimeCoercer::LocalTimeCoercer()
    : from_([](const platform::ParsedTemporal& parsed) { return parsed.toLocalTime(); }) {}

const LocalTimeCoercer& LocalTimeCoercer::instance() {
  static const LocalTimeCoercer& coercer = *core::immortal(new const LocalTimeCoercer());
  return coercer;
}

ValueRef LocalTimeCoercer::coerce(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx) const {
  platform::LocalTime result;
  if (TemporalCoercion::accepts(TypeKind::LocalTime, *value, ctx)) {
    result = value->evaluate(ctx).as<platform::LocalTime>();
  } else if (TemporalCoercion::accepts(TypeKind::DateTime, *value, ctx)) {
    result = value->evaluate(ctx).as<platform::ZonedDateTime>().toLocalTime();
  } else if (TemporalCoercion::accepts(TypeKind::LocalDateTime, *value, ctx)) {
    result = value->evaluate(ctx).as<platform::LocalDateTime>().time();
  } else if (TemporalCoercion::accepts(TypeKind::Time, *value, ctx)) {
    result = value->evaluate(ctx).as<platform::OffsetTime>().toLocalTime();
  } else if (TemporalCoercion::accepts(TypeKind::String, *value, ctx)) {
    const Content content = value->evaluate(ctx);
    result = stringCoercion(TemporalCoercion::textOf(content), from_, location, schema, ctx);
  } else {
    throw TemporalCoercion::refuseValue(value, TypeKind::LocalTime, schema, location, ctx);
  }
  return makeRef<const DefaultLocalTimeValue>(result, LocationProvider::from(location), schema);
}

platform::LocalTime LocalTimeCoercer::fallbackStringCoercion(std::u16string_view text,
                                                             const parser::LocationCapable& location,
                                                             EvaluationContext&) const {
  namespace iso = platform::iso;
  if (auto zoned = iso::tryParseZonedDateTime(text)) return zoned->toLocalTime();
  if (auto local = iso::tryParseLocalDateTime(text)) return local->time();
  if (auto time = iso::tryParseOffsetTime(text)) return time->toLocalTime();
  if (auto time = iso::tryParseLocalTime(text)) return *time;
  throw TemporalCoercion::refuseText(text, TypeKind::LocalTime, std::nullopt, location);
}

// Time.

TimeCoercer::TimeCoercer()
    : from_([](const platform::ParsedTemporal& parsed) { return parsed.toOffsetTime(); }) {}

const TimeCoercer& TimeCoercer::instance() {
  static const TimeCoercer& coercer = *core::immortal(new const TimeCoercer());
  return coercer;
}

ValueRef TimeCoercer::coerce(const ValueRef& value, const SchemaRef& schema, const parser::LocationCapable& location,
                             EvaluationContext& ctx) const {
  platform::OffsetTime result;
  if (TemporalCoercion::accepts(TypeKind::Time, *value, ctx)) {
    result = value->evaluate(ctx).as<platform::OffsetTime>();
  } else if (TemporalCoercion::accepts(TypeKind::DateTime, *value, ctx)) {
    const auto zoned = value->evaluate(ctx).as<platform::ZonedDateTime>();
    result = platform::OffsetTime(zoned.toLocalTime(), zoned.offset());
  } else if (TemporalCoercion::accepts(TypeKind::LocalDateTime, *value, ctx)) {
    const auto local = value->evaluate(ctx).as<platform::LocalDateTime>();
    result = platform::OffsetTime(local.time(), platform::ZoneOffset::utc());
  } else if (TemporalCoercion::accepts(TypeKind::LocalTime, *value, ctx)) {
    result = platform::OffsetTime(value->evaluate(ctx).as<platform::LocalTime>(), platform::ZoneOffset::utc());
  } else if (TemporalCoercion::accepts(TypeKind::String, *value, ctx)) {
    const Content content = value->evaluate(ctx);
    result = stringCoercion(TemporalCoercion::textOf(content), from_, location, schema, ctx);
  } else {
    throw TemporalCoercion::refuseValue(value, TypeKind::Time, schema, location, ctx);
  }
  return makeRef<const DefaultTimeValue>(result, LocationProvider::from(location), schema);
}

platform::OffsetTime TimeCoercer::fallbackStringCoercion(std::u16string_view text,
                                                         const parser::LocationCapable& location,
                                                         EvaluationContext&) const {
  namespace iso = platform::iso;
  const platform::ZoneOffset utc = platform::ZoneOffset::utc();
  if (auto zoned = iso::tryParseZonedDateTime(text)) return platform::OffsetTime(zoned->toLocalTime(), zoned->offset());
  if (auto local = iso::tryParseLocalDateTime(text)) return platform::OffsetTime(local->time(), utc);
  if (auto time = iso::tryParseLocalTime(text)) return platform::OffsetTime(*time, utc);
  if (auto time = iso::tryParseOffsetTime(text)) return *time;
  throw TemporalCoercion::refuseText(text, TypeKind::Time, std::nullopt, location);
}

}  // namespace corvane::model
