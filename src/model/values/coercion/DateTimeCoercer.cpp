/*
 * Turns numbers, date-times, local date-times and text into zoned date-times, using UTC where the
 * input names no zone. Numbers take a path of their own, where the schema's unit decides between
 * seconds and milliseconds and the whole part becomes an instant. The other kinds go to
 * fromSources with a table that pairs a source kind with its conversion. The string fallback
 * follows the same UTC rule for text without a zone.
 */
#include "model/values/coercion/DateTimeCoercer.h"

#include <cstdint>
#include <limits>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/Immortal.h"
#include "core/Utf.h"
#include "core/exception/OptionExceptions.h"
#include "model/structure/Schema.h"
#include "model/values/TemporalValues.h"
#include "platform/time/Instant.h"
#include "platform/time/IsoText.h"

namespace corvane::model {

namespace {

std::u16string lowerCase(std::u16string_view text) {
  icu::UnicodeString lower(text.data(), static_cast<std::int32_t>(text.size()));
  lower.toLower(icu::Locale::getRoot());
  return std::u16string(lower.getBuffer(), static_cast<std::size_t>(lower.length()));
}

// The whole part of the number when it fits 64 bits.
std::optional<std::int64_t> wholePart(const Number& number) {
  if (number.isLong()) return number.toLong();
  // The bounds lie one past each end of the 64-bit range and are rejected themselves. A number
  // such as 9223372036854775807.5 is therefore still accepted, because its whole part fits.
  static const Number above(mpz_class(std::numeric_limits<std::int64_t>::max()) + 1);
  static const Number below(mpz_class(std::numeric_limits<std::int64_t>::min()) - 1);
  if (number.compare(above) >= 0 || number.compare(below) <= 0) return std::nullopt;
  return number.toLong();
}

constexpr const char* kOutOfRange = "Instant exceeds minimum or maximum instant";

}  // namespace

DateTimeCoercer::DateTimeCoercer()
    : from_([](const platform::ParsedTemporal& parsed) { return parsed.toZonedDateTime(); }) {}

const DateTimeCoercer& DateTimeCoercer::instance() {
  static const DateTimeCoercer& coercer = *core::immortal(new const DateTimeCoercer());
  return coercer;
}

std::optional<ValueRef> DateTimeCoercer::convert(const ValueRef& value, const SchemaRef& schema,
                                                 const parser::LocationCapable& location, EvaluationContext& ctx,
                                                 Refusal refusal) const {
  // Numbers are handled before the table because they need the schema's unit, and the table's
  // functions are given only the content.
  if (TemporalCoercion::accepts(TypeKind::Number, *value, ctx)) {
    return makeRef<const DefaultDateTimeValue>(numberCoercion(value, schema, location, ctx),
                                               LocationProvider::from(location), schema);
  }
  static constexpr Source sources[] = {
      {TypeKind::DateTime, [](const Content& c) { return c.as<platform::ZonedDateTime>(); }},
      {TypeKind::LocalDateTime,
       [](const Content& c) {
         // The wall-clock reading is kept, not shifted: 10:00 becomes 10:00 at UTC.
         return platform::ZonedDateTime::ofLocal(c.as<platform::LocalDateTime>(), platform::ZoneOffset::utc());
       }},
  };
  return fromSources<DefaultDateTimeValue>(value, schema, location, ctx, refusal, sources);
}

std::optional<platform::ZonedDateTime> DateTimeCoercer::fallbackStringCoercion(std::u16string_view text) const {
  // The zoned form is tried first, so text that carries an offset keeps it; UTC is filled in only
  // when that reading fails.
  if (auto zoned = platform::iso::tryParseZonedDateTime(text)) return *zoned;
  if (auto local = platform::iso::tryParseLocalDateTime(text)) {
    return platform::ZonedDateTime::ofLocal(*local, platform::ZoneOffset::utc());
  }
  return std::nullopt;
}

platform::ZonedDateTime DateTimeCoercer::numberCoercion(const ValueRef& value, const SchemaRef& schema,
                                                        const parser::LocationCapable& location,
                                                        EvaluationContext& ctx) const {
  std::optional<std::u16string> unit;
  // A null schema or a schema without a unit leaves millis false, so the number counts seconds.
  if (schema) unit = schema->unit(ctx);
  bool millis = false;
  if (unit) {
    const std::u16string lower = lowerCase(*unit);
    if (lower == u"milliseconds") {
      millis = true;
    } else if (lower != u"seconds") {
      throw core::InvalidUnitException(location.location(), core::toUtf8(*unit), {"milliseconds", "seconds"});
    }
  }
  const Number number = value->evaluate(ctx).as<Number>();
  // Builds the exception and leaves the throw to the caller, so both failures below report the
  // same target and schema and differ only in their cause.
  const auto refuse = [&](std::string cause) {
    return core::UnsupportedTypeCoercionException::apply(location.location(), value->valueType(ctx),
                                                         RuntimeTypes::get(TypeKind::DateTime).withSchema(schema),
                                                         value, std::move(cause), ctx);
  };
  const std::optional<std::int64_t> count = wholePart(number);
  if (!count) throw refuse(kOutOfRange);
  // A count that fits 64 bits can still lie outside the range of instants. That error is turned
  // into a refusal with its message as the cause.
  try {
    const platform::Instant instant =
        millis ? platform::Instant::ofEpochMilli(*count) : platform::Instant::ofEpochSecond(*count);
    // With 1500 as the count, milliseconds give 1970-01-01T00:00:01.500Z and seconds give
    // 1970-01-01T00:25:00Z.
    return platform::ZonedDateTime::ofInstant(instant, platform::ZoneOffset::utc());
  } catch (const platform::DateTimeError& e) {
    throw refuse(e.what());
  }
}

}  // namespace corvane::model
