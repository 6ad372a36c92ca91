/*
 * Turns a value into text: the first kind in a fixed order that accepts the value decides how its
 * content is read and which schema properties shape it. Numbers, dates and times may follow a
 * format and locale, binary content a base or an encoding. When the coercer is restricted to a
 * literal, the finished text is compared with it last. Pattern, arithmetic and date-time failures
 * while formatting become coercion refusals carrying their message, while refusals for binary
 * content and unaccepted kinds leave the value out.
 */
#include "model/values/coercion/StringCoercer.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Utf.h"
#include "core/exception/OptionExceptions.h"
#include "core/io/SeekableStream.h"
#include "core/util/BinaryHelper.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/CharsetProviderService.h"
#include "model/service/ExecutionSettings.h"
#include "model/service/MemorySettings.h"
#include "model/service/SettingsService.h"
#include "model/structure/CharSequence.h"
#include "model/structure/Schema.h"
#include "model/types/KeyType.h"
#include "model/types/SimpleTypes.h"
#include "model/values/BinaryValue.h"
#include "model/values/StringValue.h"
#include "model/values/coercion/CoercionSupport.h"
#include "module/reader/TimeLimitPoll.h"
#include "platform/charset/Charset.h"
#include "platform/math/BigInteger.h"
#include "platform/math/MathErrors.h"
#include "platform/text/DecimalFormat.h"
#include "platform/time/DateTimeFormatter.h"

namespace corvane::model {

namespace {

const TypeRef& stringTarget() {
  static const TypeRef target = StringType::instance().self();
  return target;
}

bool accepts(TypeKind kind, const Value& value, EvaluationContext& ctx) { return KindType::of(kind).accepts(value, ctx); }

// A null schema and a schema without the property both come back absent, so a present result
// proves that `schema` is not null. Callers rely on this when they dereference it afterwards.
std::optional<std::u16string> property(const SchemaRef& schema, std::optional<std::u16string> (Schema::*read)(EvaluationContext&) const,
                                       EvaluationContext& ctx) {
  if (!schema) return std::nullopt;
  return ((*schema).*read)(ctx);
}

// A refusal whose cause is a platform failure's message (none when it has no text).
[[noreturn]] void refuseBecause(const ValueRef& value, const parser::LocationCapable& location, EvaluationContext& ctx,
                                const std::exception& failure) {
  const std::string reason = failure.what();
  refuseCoercion(value, stringTarget(), location, ctx, reason.empty() ? std::nullopt : std::optional<std::string>(reason));
}

// A refusal that never shows the value, whatever the verbose setting.
[[noreturn]] void refuseWithoutValue(const ValueRef& value, const parser::LocationCapable& location,
                                     EvaluationContext& ctx, std::optional<std::string> cause = std::nullopt) {
  throw core::UnsupportedTypeCoercionException(location.location(), value->valueType(ctx), stringTarget(), nullptr,
                                               std::move(cause));
}

// The decimal digits of a 64-bit integer, as its plain text is under every setting.
std::u16string longText(std::int64_t value) {
  // The longest result is "-9223372036854775808" with 20 characters, so 24 leave room and to_chars
  // cannot run out of space.
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  // to_chars writes no terminator, so `end` marks where the digits stop. Each char is widened to
  // one char16_t, which is exact for ASCII.
  return std::u16string(static_cast<const char*>(digits), end);
}

std::u16string numberText(const Number& number, const ValueRef& value, const SchemaRef& schema,
                          const parser::LocationCapable& location, EvaluationContext& ctx) {
  // With no schema there is no format to look up, and a long is written the same whether or not
  // trailing zeroes are stripped, so the settings are not read.
  if (!schema && number.isLong()) return longText(number.longValue());
  const std::optional<std::u16string> format = property(schema, &Schema::format, ctx);
  if (!format) return core::toUtf16(StringCoercer::plainNumberText(number, ctx));
  const std::optional<std::u16string> locale = schema->locale(ctx);
  const std::optional<std::u16string> roundMode = schema->roundMode(ctx);
  platform::RoundingMode mode = platform::RoundingMode::HalfUp;
  // A rounding mode name that is not recognised falls back to half up, the same as no name,
  // instead of refusing. Rounded half up to a whole number, 2.5 becomes 3.
  if (roundMode) mode = platform::roundingModeFromName(core::toUtf8(*roundMode)).value_or(platform::RoundingMode::HalfUp);
  try {
    const platform::DecimalSymbols symbols =
        locale ? platform::DecimalSymbols::forLanguageTag(core::toUtf8(*locale)) : platform::DecimalSymbols::neutral();
    return platform::DecimalFormat::ofPattern(*format, symbols, mode).format(number.toBigDecimal());
  } catch (const platform::DecimalPatternError& e) {
    refuseBecause(value, location, ctx, e);
  } catch (const platform::ArithmeticError& e) {
    refuseBecause(value, location, ctx, e);
  }
}

// One body for the date and time types, which need a toString and a conversion to
// TemporalAccessor. Without a format the locale has no effect, as the plain text is returned
// before it is read.
template <class Temporal>
std::u16string temporalText(const Temporal& temporal, const ValueRef& value, const SchemaRef& schema,
                            const parser::LocationCapable& location, EvaluationContext& ctx) {
  const std::optional<std::u16string> format = property(schema, &Schema::format, ctx);
  if (!format) return core::toUtf16(temporal.toString());
  const std::optional<std::u16string> locale = schema->locale(ctx);
  try {
    const platform::TimeLocale timeLocale =
        locale ? platform::TimeLocale::forLanguageTag(core::toUtf8(*locale)) : platform::TimeLocale::neutral();
    return platform::DateTimeFormatter::ofPattern(*format, timeLocale).format(platform::TemporalAccessor(temporal));
  } catch (const platform::DateTimePatternError& e) {
    refuseBecause(value, location, ctx, e);
  } catch (const platform::DateTimeError& e) {
    refuseBecause(value, location, ctx, e);
  }
}

// Looks at the base before the encoding, so a schema holding both gives base text and its encoding
// is not read.
TextRef binaryText(const ValueRef& value, const SchemaRef& schema, const parser::LocationCapable& location,
                   EvaluationContext& ctx) {
  ServiceManager& services = ctx.serviceManager();
  if (const std::optional<std::u16string> base = property(schema, &Schema::base, ctx)) {
    if (*base == u"64") {
      const BinaryRef stream = value->evaluate(ctx).as<BinaryRef>();
      const Ref<core::MemoryService>& memory = services.memoryService();
      // The whole stream is encoded now when it is in memory already or chunks are disabled, with
      // the time limit handed to the encoder. Otherwise the text is encoded lazily, and the memory
      // setting goes along with it.
      if (stream->inMemoryStream() || !services.settingsService()->executionSettings().base64ChunksEnabled()) {
        module::TimeLimitPoll timeLimit(ctx);
        return StringCharSequence::make(core::BinaryHelper::toBase64String(*stream, *memory, &timeLimit));
      }
      // The lazy text reads its chunks at their offsets: a read-once stream is buffered first.
      Ref<core::SeekableStream> seekable =
          stream->canBeConsumedMultipleTimes() ? stream : core::SeekableStream::apply(stream, ctx);
      return core::BinaryHelper::toBase64CharSequence(
          std::move(seekable), services.settingsService()->memorySettings().maxMemoryAllocation(), memory);
    }
    if (*base == u"16") return StringCharSequence::make(core::BinaryHelper::toHexString(BinaryValues::getBytes(*value, true, ctx)));
    // A base other than "64" or "16" is an error and does not fall through to decoding. It is
    // reported where the property is written when that is known, otherwise at the location of the
    // coercion.
    const ValueRef written = schema->valueOf(SchemaNames::BASE_PROPERTY_NAME, ctx);
    throw core::UnsupportedBasePropertyException(written ? written->location() : location.location(),
                                                 value->valueType(ctx), stringTarget(), core::toUtf8(*base));
  }
  const std::optional<std::u16string> encoding = property(schema, &Schema::encoding, ctx);
  // Without an encoding property the fallback charset decides. It goes through the same lookup, so
  // an unusable fallback is refused like a name written in the schema.
  const std::string name = encoding ? core::toUtf8(*encoding) : services.charsetProviderService()->fallbackCharset();
  const platform::Charset* charset = platform::Charset::forName(name);
  if (!charset) {
    const bool legal = platform::Charset::isLegalName(core::toUtf16(name));
    refuseWithoutValue(value, location, ctx, legal ? "Unsupported Charset: `" + name + "`." : "Illegal Charset:`" + name + "`.");
  }
  std::optional<std::u16string> text;
  std::string failure;
  // The handlers for bad_alloc and the timeout must stand before the one for std::exception, which
  // would otherwise take bad_alloc and report exhausted memory as a failed coercion. Both are
  // rethrown unchanged so that they reach the caller as what they are.
  try {
    module::TimeLimitPoll timeLimit(ctx);
    text = module::decodeCounted(*charset, BinaryValues::getBytes(*value, true, ctx), timeLimit);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const core::ExecutionTimeOutException&) {
    throw;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // The refusal is raised outside the try block, so the handlers above cannot catch it.
  if (!text) refuseWithoutValue(value, location, ctx, failure);
  return StringCharSequence::make(*std::move(text));
}

TextRef make(std::u16string text) { return StringCharSequence::make(std::move(text)); }

// The text of the first source kind that accepts the value; null when none does.
TextRef textOf(const ValueRef& value, const SchemaRef& schema, const parser::LocationCapable& location,
               EvaluationContext& ctx) {
  // The tests run from top to bottom and the first match wins, so moving one changes the result
  // for a value that two kinds accept.
  const Value& v = *value;
  // A number value is none of the kinds tested before numbers: its text at once.
  if (v.valueKind() == ValueKind::NumberValue) {
    return make(numberText(value->evaluate(ctx).as<Number>(), value, schema, location, ctx));
  }
  // The value's own text is handed on as it is; a format in the schema does not touch it.
  if (StringType::instance().accepts(v, ctx)) return value->evaluate(ctx).as<TextRef>();
  if (accepts(TypeKind::DateTime, v, ctx)) {
    return make(temporalText(value->evaluate(ctx).as<platform::ZonedDateTime>(), value, schema, location, ctx));
  }
  if (accepts(TypeKind::LocalDateTime, v, ctx)) {
    return make(temporalText(value->evaluate(ctx).as<platform::LocalDateTime>(), value, schema, location, ctx));
  }
  if (accepts(TypeKind::LocalTime, v, ctx)) {
    return make(temporalText(value->evaluate(ctx).as<platform::LocalTime>(), value, schema, location, ctx));
  }
  if (accepts(TypeKind::LocalDate, v, ctx)) {
    return make(temporalText(value->evaluate(ctx).as<platform::LocalDate>(), value, schema, location, ctx));
  }
  if (accepts(TypeKind::Time, v, ctx)) {
    return make(temporalText(value->evaluate(ctx).as<platform::OffsetTime>(), value, schema, location, ctx));
  }
  if (accepts(TypeKind::Period, v, ctx)) {
    const Content content = value->evaluate(ctx);
    // Either representation is written with its own toString. The schema's format is not
    // consulted, unlike for the dates and times above.
    if (const auto* period = content.getIf<platform::Period>()) return make(core::toUtf16(period->toString()));
    return make(core::toUtf16(content.as<platform::Duration>().toString()));
  }
  if (accepts(TypeKind::TimeZone, v, ctx)) return make(core::toUtf16(value->evaluate(ctx).as<platform::ZoneId>().id()));
  if (NumberType::instance().accepts(v, ctx)) {
    return make(numberText(value->evaluate(ctx).as<Number>(), value, schema, location, ctx));
  }
  if (BooleanType::instance().accepts(v, ctx)) return make(value->evaluate(ctx).as<bool>() ? u"true" : u"false");
  if (accepts(TypeKind::Uri, v, ctx)) return make(core::toUtf16(value->evaluate(ctx).as<platform::Uri>().toString()));
  if (accepts(TypeKind::Binary, v, ctx)) return binaryText(value, schema, location, ctx);
  if (NameType::instance().accepts(v, ctx)) return make(value->evaluate(ctx).as<QualifiedName>().name());
  if (accepts(TypeKind::Type, v, ctx)) return make(core::toUtf16(value->evaluate(ctx).as<TypeRef>()->name()));
  if (KeyType::instance().accepts(v, ctx)) return make(value->evaluate(ctx).as<QualifiedName>().name());
  if (accepts(TypeKind::Regex, v, ctx)) return make(value->evaluate(ctx).as<platform::RegexRef>()->pattern());
  if (NamespaceType::instance().accepts(v, ctx)) return make(value->evaluate(ctx).as<Namespace>().uri());
  return nullptr;
}

bool sameText(const CharSequence& text, const std::u16string& literal) {
  // The length is compared first, so text of another length is rejected without calling text():
  // "abcd" against the literal "abc" stops there.
  return text.lengthCompare(static_cast<std::int32_t>(literal.size())) == 0 && text.text() == literal;
}

}  // namespace

std::string StringCoercer::plainNumberText(const Number& number, EvaluationContext& ctx) {
  return plainNumberText(number, ctx.serviceManager().settingsService()->executionSettings().stripTrailingZeroes());
}

std::string StringCoercer::plainNumberText(const Number& number, bool stripTrailingZeroes) {
  if (stripTrailingZeroes) return number.toCanonicalString(true);
  // From here on the setting is off. Numbers other than whole big decimals keep their toString; a
  // whole one is written as an integer, so 1E+3 becomes "1000".
  if (!number.isBigDecimal() || !number.isWhole()) return number.toString();
  try {
    return platform::toDecimalString(number.toBigInt());
  } catch (const platform::ArithmeticError&) {
    // A number that cannot be turned into an integer gets its ordinary text instead of an error.
    return number.toString();
  }
}

ValueRef StringCoercer::wholeNumberText(std::int64_t value, const parser::LocationCapable& location) {
  // Needs no evaluation context, since no setting is looked up: the digits are those numberText
  // gives for a long without a schema.
  return makeRef<const CharSequenceValue>(make(longText(value)), LocationProvider::from(location), nullptr);
}

std::optional<ValueRef> StringCoercer::convert(const ValueRef& value, const SchemaRef& schema,
                                               const parser::LocationCapable& location, EvaluationContext& ctx,
                                               Refusal refusal) const {
  // The text is made with the schema before the literal is compared, so a literal is matched
  // against the formatted text. With the format "0.00" the number 2 gives "2.00", which matches
  // the literal "2.00" and not "2".
  TextRef text = textOf(value, schema, location, ctx);
  // A value of no accepted kind is reported as a literal mismatch when a literal is set; the
  // general refusal below is for coercers without one.
  if (literal_ && (!text || !sameText(*text, *literal_))) {
    return refused(refusal,
                   [&] { refuseLiteralCoercion(value, stringTarget(), core::toUtf8(*literal_), location, ctx); });
  }
  if (!text) return refused(refusal, [&] { refuseWithoutValue(value, location, ctx); });
  return makeRef<const CharSequenceValue>(std::move(text), LocationProvider::from(location), schema);
}

}  // namespace corvane::model
