// Fuzz target: the run-time date and time parsers a script's text reaches. The first byte picks
// the kind a text is coerced to; the rest is a text alone (the standard ISO forms), or pattern,
// text and optionally locale and resolver mode separated by NUL bytes (a `format` schema).
// Coercion failures and the date layer's own errors are expected; parsed values must print as ISO
// text that reads back as the same value.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "core/Utf.h"
#include "core/exception/ExecutionException.h"
#include "model/structure/Schema.h"
#include "model/types/RuntimeTypeRegistration.h"
#include "model/values/StringValue.h"
#include "model/values/coercion/DateTimeCoercer.h"
#include "model/values/coercion/LocalTemporalCoercers.h"
#include "model/values/coercion/PeriodCoercer.h"
#include "model/values/coercion/TimeZoneCoercer.h"
#include "parser/exception/CorvRuntimeException.h"
#include "platform/time/DateTimeFormatter.h"
#include "platform/time/Duration.h"
#include "platform/time/IsoText.h"
#include "platform/time/Period.h"
#include "support/TestContexts.h"

namespace corvane::fuzz {
namespace {

using namespace platform;

// Built by the static initialiser on the first call and kept until the process ends, so the inputs
// of one process share one context. The run-time types are registered before the TestContext is
// constructed.
model::EvaluationContext& context() {
  static testing::TestContext* const holder = [] {
    model::registerRuntimeTypes();
    return new testing::TestContext();
  }();
  return *holder->context;
}

// The selector is taken modulo the seven entries, so any byte value picks one: 9 % 7 = 2 gives the
// LocalDateCoercer. The order of the table is part of what a stored input means; moving an entry
// sends existing inputs to a different coercer.
const model::ValueCoercer& coercerFor(std::uint8_t selector) {
  static const model::ValueCoercer* const coercers[] = {
      &model::DateTimeCoercer::instance(),      &model::LocalDateTimeCoercer::instance(),
      &model::LocalDateCoercer::instance(),     &model::LocalTimeCoercer::instance(),
      &model::TimeCoercer::instance(),          &model::TimeZoneCoercer::instance(),
      &model::PeriodCoercer::instance(),
  };
  return *coercers[selector % std::size(coercers)];
}

// The coercion of the text as a script does it: only the engine's located errors may come out.
void coerce(const model::ValueCoercer& coercer, const std::u16string& text, const std::vector<std::u16string>& schema) {
  // Paired by position with the schema: entry 0 is the format, 1 the locale, 2 the mode. The
  // caller takes the text out of its parts first so that these positions line up.
  static const char16_t* const names[] = {u"format", u"locale", u"mode"};
  model::SchemaRef properties;
  // With an empty schema, properties stays default-constructed, and the coercer runs without a
  // format.
  if (!schema.empty()) {
    std::vector<model::SchemaProperty> list;
    for (std::size_t i = 0; i < schema.size() && i < std::size(names); ++i) {
      list.emplace_back(model::StringValue::apply(names[i]), model::StringValue::apply(schema[i]));
    }
    properties = model::SchemaNames::apply(std::move(list));
  }
  model::EvaluationContext& ctx = context();
  const model::ValueRef value = model::StringValue::apply(text);
  // Evaluating and printing the result stays inside the try with the coercion, so a located error
  // that appears only when the value is used is tolerated as well. An exception of another type
  // leaves this function.
  try {
    const model::ValueRef result = coercer.coerce(value, properties, *value, ctx);
    (void)result->evaluate(ctx).toString();
  } catch (const core::ExecutionException& e) {
    (void)e.message();
  } catch (const parser::CorvRuntimeException& e) {
    (void)e.message();
  }
}

// The two overloads let requireIndexWithin measure either kind of text in UTF-16 units. For UTF-8
// the byte count would be too lenient: U+00E9 takes two bytes but one unit, so an index of 2 after
// that single character has to be rejected.
std::size_t lengthOf(std::string_view text) { return core::utf16Length(text); }
std::size_t lengthOf(std::u16string_view text) { return text.size(); }

// A parse error points into the text (its index counts UTF-16 code units).
template <class Text>
void requireIndexWithin(const DateTimeParseError& e, Text text) {
  // An index equal to the length is accepted, since a text can fail by ending too early: for
  // "2024-", five units long, 5 passes and 6 is a fault.
  require(e.errorIndex() <= lengthOf(text), std::string("a parse error beyond the end of the text: ") + e.what());
}

// Parses with `parse` (DateTimeParseError on failure) and `tryParse`; both must agree, and a value
// must read back from its text.
template <class T, class Text>
void isoForm(T (*parse)(Text), std::optional<T> (*tryParse)(Text), T (*reparse)(std::string_view), Text text,
             const char* kind) {
  // Stays empty when parse refuses the text, which makes its outcome directly comparable with the
  // optional from tryParse.
  std::optional<T> parsed;
  try {
    parsed = parse(text);
  } catch (const DateTimeParseError& e) {
    requireIndexWithin(e, text);
  }
  const std::optional<T> tried = tryParse(text);
  // Presence is compared before the values, so both optionals are dereferenced only when both hold
  // one. Two refusals count as agreement.
  require(parsed.has_value() == tried.has_value() && (!parsed || *parsed == *tried),
          std::string("parse and tryParse disagree: ") + kind);
  if (!parsed) return;
  const std::string printed = parsed->toString();
  std::optional<T> again;
  // The printed text is narrow whatever Text is, which is why reparse is a separate
  // std::string_view function. The comparison after this block dereferences again, so it depends
  // on fault not returning.
  try {
    again = reparse(printed);
  } catch (const DateTimeParseError& e) {
    fault(std::string(kind) + " " + printed + " does not read back: " + e.what());
  }
  require(*again == *parsed, std::string(kind) + " " + printed + " reads back as " + again->toString());
}

// Explicit T and Text arguments fix the function pointer types, and these select the overload of
// each parser that takes this kind of text. The reading back goes through the std::string_view
// overload in both instantiations.
template <class Text>
void isoForms(Text text) {
  using S = std::string_view;
  isoForm<LocalDate, Text>(iso::parseLocalDate, iso::tryParseLocalDate, static_cast<LocalDate (*)(S)>(iso::parseLocalDate),
                           text, "local date");
  isoForm<LocalTime, Text>(iso::parseLocalTime, iso::tryParseLocalTime, static_cast<LocalTime (*)(S)>(iso::parseLocalTime),
                           text, "local time");
  isoForm<LocalDateTime, Text>(iso::parseLocalDateTime, iso::tryParseLocalDateTime,
                               static_cast<LocalDateTime (*)(S)>(iso::parseLocalDateTime), text, "local date-time");
  isoForm<OffsetTime, Text>(iso::parseOffsetTime, iso::tryParseOffsetTime,
                            static_cast<OffsetTime (*)(S)>(iso::parseOffsetTime), text, "offset time");
  isoForm<ZonedDateTime, Text>(iso::parseZonedDateTime, iso::tryParseZonedDateTime,
                               static_cast<ZonedDateTime (*)(S)>(iso::parseZonedDateTime), text, "zoned date-time");
  // Week and ordinal dates print as local dates.
  isoForm<LocalDate, Text>(iso::parseWeekDate, iso::tryParseWeekDate, static_cast<LocalDate (*)(S)>(iso::parseLocalDate),
                           text, "week date");
  // For example, "2024-060" is day 60 of a leap year, 31 + 29, so it prints as 2024-02-29.
  // parseOrdinalDate could not be the one to read that back, hence parseLocalDate.
  isoForm<LocalDate, Text>(iso::parseOrdinalDate, iso::tryParseOrdinalDate,
                           static_cast<LocalDate (*)(S)>(iso::parseLocalDate), text, "ordinal date");
}

// A period or duration must read back from its text.
template <class T>
void amount(std::u16string_view text, const char* kind) {
  std::optional<T> parsed;
  // A refusal ends the check without looking at an error index, unlike in isoForm.
  try {
    parsed = T::parse(text);
  } catch (const DateTimeError&) {
    return;
  }
  const std::string printed = parsed->toString();
  try {
    // The first parse took UTF-16 and this one takes the narrow printed text, so the comparison
    // also ties the two overloads of T::parse together.
    require(T::parse(std::string_view(printed)) == *parsed, std::string(kind) + " " + printed + " reads back differently");
  } catch (const DateTimeError& e) {
    fault(std::string(kind) + " " + printed + " does not read back: " + e.what());
  }
}

// Formats what a pattern parse gave with the same formatter: the layer's errors only.
template <class T>
void formatBack(const DateTimeFormatter& formatter, const ParsedTemporal& parsed, T (ParsedTemporal::*query)() const) {
  // The query shares the try with the formatting: a parse result that cannot supply a T and a
  // value the pattern cannot print both end here quietly, as long as the error is a DateTimeError.
  try {
    const T value = (parsed.*query)();
    (void)formatter.format(TemporalAccessor(value));
  } catch (const DateTimeError&) {
  }
}

void patternParse(const std::u16string& pattern, const std::u16string& text, const std::u16string* locale,
                  const std::u16string* mode) {
  // Optional because it is assigned inside the try and may be replaced once the mode is known.
  std::optional<DateTimeFormatter> formatter;
  try {
    const TimeLocale timeLocale = locale ? TimeLocale::forLanguageTag(core::toUtf8(*locale)) : TimeLocale::neutral();
    formatter = DateTimeFormatter::ofPattern(std::u16string_view(pattern), timeLocale);
  } catch (const DateTimePatternError&) {
    return;
  }
  if (mode) {
    // A mode name that resolverStyleNamed does not know is not a reason to stop: the formatter
    // keeps the style it already has and the text is still parsed.
    if (const std::optional<ResolverStyle> style = resolverStyleNamed(core::toUtf8(*mode))) {
      formatter = formatter->withResolverStyle(*style);
    }
  }
  std::optional<ParsedTemporal> parsed;
  try {
    parsed = formatter->parse(std::u16string_view(text));
  } catch (const DateTimeParseError& e) {
    // The index is checked for parse errors alone; other errors of the date layer simply end the
    // attempt.
    requireIndexWithin(e, std::u16string_view(text));
    return;
  } catch (const DateTimeError&) {
    return;
  }
  (void)parsed->toString();
  // Each of the five calls catches its own DateTimeError, so a result that has no date, say, is
  // still asked for a time.
  formatBack(*formatter, *parsed, &ParsedTemporal::toLocalDate);
  formatBack(*formatter, *parsed, &ParsedTemporal::toLocalTime);
  formatBack(*formatter, *parsed, &ParsedTemporal::toLocalDateTime);
  formatBack(*formatter, *parsed, &ParsedTemporal::toOffsetTime);
  formatBack(*formatter, *parsed, &ParsedTemporal::toZonedDateTime);
}

}  // namespace
}  // namespace corvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  // Without a first byte there is no selector to read, and size - 1 below would wrap around.
  if (size < 1) return 0;
  const std::uint8_t selector = data[0];
  std::vector<std::u16string> parts;
  std::string_view rest = fuzz::textOf(data + 1, size - 1);
  // Cuts the text at NUL bytes into one to four parts. The loop stops at the fourth even if
  // another NUL follows, so whatever comes after that NUL is dropped.
  for (;;) {
    const fuzz::Parts split = fuzz::split(rest);
    parts.push_back(core::toUtf16(split.first));
    if (!split.separated || parts.size() == 4) break;
    rest = split.second;
  }
  fuzz::guarded([&] {
    if (parts.size() == 1) {
      const std::u16string& text = parts[0];
      fuzz::coerce(fuzz::coercerFor(selector), text, {});
      // The narrow parsers get the input's own bytes again, not a conversion back from UTF-16, so
      // ill-formed UTF-8 reaches them unchanged.
      const std::string_view utf8 = fuzz::textOf(data + 1, size - 1);
      fuzz::isoForms<std::string_view>(utf8);
      fuzz::isoForms<std::u16string_view>(text);
      fuzz::amount<platform::Period>(text, "period");
      fuzz::amount<platform::Duration>(text, "duration");
    } else {
      // Pattern, text, locale, mode.
      std::vector<std::u16string> schema{parts[0]};
      // Index 1 is the text and is left out: pattern, text, locale, mode become the schema
      // pattern, locale, mode, the order coerce expects.
      for (std::size_t i = 2; i < parts.size(); ++i) schema.push_back(parts[i]);
      fuzz::coerce(fuzz::coercerFor(selector), parts[1], schema);
      // A null pointer means the part was absent. A part that is present but empty, as between two
      // adjacent NULs, is passed as an empty string instead. The pointers refer into parts, which
      // outlives the call.
      fuzz::patternParse(parts[0], parts[1], parts.size() > 2 ? &parts[2] : nullptr,
                         parts.size() > 3 ? &parts[3] : nullptr);
    }
  });
  return 0;
}
