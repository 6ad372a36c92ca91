/*
 * Reduces a value of several kinds to one candidate number, checks it against an optional literal
 * and wraps it as a number value. Date-times and periods become 64-bit counts in the schema's
 * unit, text goes through parseNumber, and a binary yields its first byte. A kind that matches no
 * branch leaves the candidate empty, and the checks at the end of convert turn that into a
 * refusal. Errors about units and formats are thrown directly and do not depend on the Refusal.
 */
#include "model/values/coercion/NumberCoercer.h"

#include <string>
#include <vector>

#include "core/Utf.h"
#include "core/exception/OptionExceptions.h"
#include "core/exception/ValueContentExceptions.h"
#include "core/io/SeekableStream.h"
#include "model/EvaluationContext.h"
#include "model/structure/CharSequence.h"
#include "model/structure/Schema.h"
#include "model/types/KeyType.h"
#include "model/types/SimpleTypes.h"
#include "model/values/NumberValue.h"
#include "model/values/coercion/CoercionSupport.h"
#include "parser/exception/CorvRuntimeException.h"
#include "platform/math/MathErrors.h"
#include "platform/text/DecimalFormat.h"
#include "platform/time/Checked.h"
#include "platform/time/ZonedDateTime.h"
#include "utils/NumberUtils.h"

namespace corvane::model {

namespace {

constexpr platform::MathContext kDecimalContext = platform::MathContext::decimal128();

// Absent stands for both a null schema and a schema without a unit, so callers test one thing to
// fall back to their default.
std::optional<std::string> unitOf(const SchemaRef& schema, EvaluationContext& ctx) {
  if (!schema) return std::nullopt;
  std::optional<std::u16string> unit = schema->unit(ctx);
  if (!unit) return std::nullopt;
  return core::toUtf8(*unit);
}

// Only ASCII letters change; the bytes of other UTF-8 characters pass through untouched. That is
// enough for comparing with ASCII unit names.
std::string lowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A count that overflowed 64 bits is an engine error at the conversion's place.
template <class Count>
std::int64_t counted(const parser::LocationCapable& location, Count&& count) {
  try {
    return count();
  } catch (const platform::DateTimeArithmeticError& e) {
    throw parser::CorvRuntimeException(e.what(), location.location());
  }
}

// Units are matched in any case here, unlike those of periods and durations below. For
// 1970-01-01T01:00:01.500+01:00 the instant is 1.5 seconds after the epoch, which gives 1 by
// default and 1500 in milliseconds.
std::int64_t epochCount(const platform::ZonedDateTime& dateTime, const SchemaRef& schema,
                        const parser::LocationCapable& location, EvaluationContext& ctx) {
  const platform::Instant instant = dateTime.toInstant();
  const std::optional<std::string> unit = unitOf(schema, ctx);
  if (!unit) return instant.epochSecond();
  const std::string lower = lowerCase(*unit);
  // Only this unit is guarded, because scaling to milliseconds can overflow 64 bits while the
  // seconds are already stored as a 64-bit count.
  if (lower == "milliseconds") return counted(location, [&] { return instant.toEpochMilli(); });
  if (lower == "seconds") return instant.epochSecond();
  throw core::InvalidUnitException(location.location(), *unit, {"milliseconds", "seconds"});
}

// Units must match exactly, so "Years" is rejected. A period of 1 year and 14 months has 26 total
// months, which gives 26 by default and 2 as years.
std::int64_t periodCount(const platform::Period& period, const std::optional<std::string>& unit,
                         const parser::LocationCapable& location) {
  const std::int64_t months = period.toTotalMonths();
  if (!unit || *unit == "months") return months;
  // The whole years of the total months (wider than 32 bits for the largest periods).
  if (*unit == "years") return months / 12;
  throw core::InvalidUnitException(location.location(), *unit, {"years", "months"});
}

std::int64_t durationCount(const platform::Duration& duration, const std::optional<std::string>& unit,
                           const parser::LocationCapable& location) {
  std::int64_t seconds = duration.seconds();
  std::int64_t nanos = duration.nanos();
  if (!unit || *unit == "seconds") return seconds;
  // Integer division drops the remainder: 5400 seconds are 1 hour, 90 minutes and 0 days.
  if (*unit == "days") return seconds / 86'400;
  if (*unit == "hours") return seconds / 3'600;
  if (*unit == "minutes") return seconds / 60;
  const bool millis = *unit == "milliseconds";
  if (!millis && *unit != "nanos") {
    throw core::InvalidUnitException(location.location(), *unit,
                                     {"days", "hours", "seconds", "minutes", "milliseconds", "nanos"});
  }
  // A negative duration is stored with its seconds rounded down and non-negative nanos, so -1.5
  // seconds is -2 and 500,000,000. Moving one second across gives -1 and -500,000,000, hence -1500
  // milliseconds. With both parts of one sign, the nanos division truncates toward zero, and the
  // product does not overflow when only the final sum fits, as at the lowest 64-bit count of
  // nanos.
  if (seconds < 0) {
    seconds += 1;
    nanos -= 1'000'000'000;
  }
  // Both the product and the sum are checked, and counted turns an overflow into an error at the
  // conversion's location.
  return counted(location, [&] {
    if (millis) return platform::checked::add(platform::checked::mul(seconds, 1'000), nanos / 1'000'000);
    return platform::checked::add(platform::checked::mul(seconds, 1'000'000'000), nanos);
  });
}

// The first byte of the binary, -1 when it has none. A stream that can be read again is read
// through a reader of its own from its first byte, so the value's own stream does not move.
std::int64_t firstByte(const Value& value, EvaluationContext& ctx) {
  const BinaryRef stream = value.evaluate(ctx).as<BinaryRef>();
  // A stream that can be read only once is read in place, so the byte taken here is gone for later
  // readers.
  if (!stream->canBeConsumedMultipleTimes()) return stream->read();
  const Ref<core::SeekableStream> reader = stream->spinOff(ctx);
  // Closes the reader on return and also when read throws. An exception must not leave a
  // destructor, as that would end the program, so a failed close is swallowed and the byte already
  // read still counts. It is declared after the reader so that it runs while the reader is still
  // held.
  struct Closing {
    core::SeekableStream& stream;
    ~Closing() {
      try {
        stream.close();
      } catch (...) {
      }
    }
  } closing{*reader};
  return reader->read();
}

}  // namespace

std::optional<Number> NumberCoercer::parseNumber(std::u16string_view text, const SchemaRef& schema,
                                                 const parser::LocationCapable& location, EvaluationContext& ctx,
                                                 Refusal refusal) {
  const std::optional<std::u16string> format = schema ? schema->format(ctx) : std::nullopt;
  if (!format) {
    utils::NumberUtils::ParsingResult parsed = utils::NumberUtils::tryFromString(text);
    // Both the status and the value are checked, because the value is dereferenced just below.
    if (parsed.status != utils::NumberUtils::kParsed || !parsed.value) {
      return refused(refusal, [&] { throw core::InvalidNumberException(location.location(), core::toUtf8(text)); });
    }
    // Whole numbers that fit 64 bits are stored directly; other results arrive as decimals and are
    // built with the decimal context.
    if (const auto* whole = std::get_if<std::int64_t>(&*parsed.value)) return Number(*whole);
    return Number(std::get<platform::BigDecimal>(*std::move(parsed.value)), kDecimalContext);
  }
  // The schema cannot be null from here on, since the format was read from it.
  const std::optional<std::u16string> locale = schema->locale(ctx);
  std::optional<Number> number;
  // The block covers the locale, the pattern, the parse and the building of the number, so a
  // failure in any of them leads to the one format error below.
  try {
    const platform::DecimalSymbols symbols =
        locale ? platform::DecimalSymbols::forLanguageTag(core::toUtf8(*locale)) : platform::DecimalSymbols::neutral();
    const std::optional<platform::DecimalParseResult> parsed =
        platform::DecimalFormat::ofPattern(*format, symbols).parse(text);
    // Not-a-number and the infinities have no exact number.
    if (parsed && parsed->kind == platform::DecimalParseResult::Kind::Finite) number = Number(parsed->value, kDecimalContext);
  } catch (const std::bad_alloc&) {
    // Running out of memory says nothing about the text or its format, so it is not reported as a
    // format error.
    throw;
  } catch (const std::exception&) {
    number.reset();
  }
  // This is thrown under either Refusal; only the path without a format answers absent.
  if (!number) throw core::InvalidNumberFormatException(location.location(), core::toUtf8(text), core::toUtf8(*format));
  return *std::move(number);
}

std::optional<ValueRef> NumberCoercer::convert(const ValueRef& value, const SchemaRef& schema,
                                               const parser::LocationCapable& location, EvaluationContext& ctx,
                                               Refusal refusal) const {
  const TypeRef target = NumberType::instance().self();
  const Value& v = *value;
  std::optional<Number> candidate;
  // The kinds are tested in order and the first match wins. A number passes through as it is,
  // without a look at the schema's unit or format.
  if (NumberType::instance().accepts(v, ctx)) {
    candidate = value->evaluate(ctx).as<Number>();
  } else if (KindType::of(TypeKind::DateTime).accepts(v, ctx)) {
    candidate = Number(epochCount(value->evaluate(ctx).as<platform::ZonedDateTime>(), schema, location, ctx));
  } else if (KindType::of(TypeKind::Period).accepts(v, ctx)) {
    // The content is kept in a local because the pointers from getIf point into it.
    const Content content = value->evaluate(ctx);
    const std::optional<std::string> unit = unitOf(schema, ctx);
    // The Period kind covers two contents, calendar periods and durations, which accept different
    // units, so the content itself decides which count applies.
    if (const auto* period = content.getIf<platform::Period>()) {
      candidate = Number(periodCount(*period, unit, location));
    } else if (const auto* duration = content.getIf<platform::Duration>()) {
      candidate = Number(durationCount(*duration, unit, location));
    } else {
      return refused(refusal, [&] { refuseCoercion(value, target, location, ctx); });
    }
  } else if (StringType::instance().accepts(v, ctx) || KeyType::instance().accepts(v, ctx) ||
             NameType::instance().accepts(v, ctx)) {
    // Keys and names are first coerced to a string, so one parser serves all three kinds.
    const ValueRef text = StringType::instance().coerce(value, ctx);
    candidate = parseNumber(text->evaluate(ctx).as<TextRef>()->text(), schema, location, ctx, refusal);
    // An empty result means Refusal::Answer, since under Raise parseNumber would have thrown.
    if (!candidate) return std::nullopt;
  } else if (KindType::of(TypeKind::Binary).accepts(v, ctx)) {
    candidate = Number(firstByte(v, ctx));
  }
  // The literal is checked before the general refusal, so a value of an unsupported kind is also
  // reported against the literal. With literal 5, the text "5" passes and "6" is refused.
  if (literal_ && (!candidate || !(*candidate == *literal_))) {
    return refused(refusal, [&] { refuseLiteralCoercion(value, target, literal_->toString(), location, ctx); });
  }
  if (!candidate) return refused(refusal, [&] { refuseCoercion(value, target, location, ctx); });
  return NumberValue::apply(*std::move(candidate), LocationProvider::from(location), schema);
}

}  // namespace corvane::model
