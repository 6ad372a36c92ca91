// Fuzz target: the number text parsers. An input is a text alone (number text as scripts and
// coercions read it: Number, BigDecimal, NumberUtils, the coercion to Number), or a decimal
// pattern, a text and optionally a locale separated by NUL bytes (a `format` schema). Format
// errors are expected; an accepted text must print as text that reads back as an equal value.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "FuzzSupport.h"
#include "core/Utf.h"
#include "core/exception/ExecutionException.h"
#include "model/structure/Schema.h"
#include "model/types/RuntimeTypeRegistration.h"
#include "model/values/StringValue.h"
#include "model/values/coercion/NumberCoercer.h"
#include "model/values/math/Number.h"
#include "platform/math/BigDecimal.h"
#include "platform/math/MathErrors.h"
#include "platform/text/DecimalFormat.h"
#include "support/TestContexts.h"
#include "utils/NumberUtils.h"

namespace corvane::fuzz {
namespace {

using model::Number;
using platform::ArithmeticError;
using platform::BigDecimal;
using platform::NumberFormatError;
using utils::NumberUtils;

// Created on first use and never deleted, with the run-time types registered before the context is
// constructed. Later inputs reuse it.
model::EvaluationContext& context() {
  static testing::TestContext* const holder = [] {
    model::registerRuntimeTypes();
    return new testing::TestContext();
  }();
  return *holder->context;
}

// Whether the decimal's plain text is short enough to build and read again cheaply. (Texts up to the
// size limit of 80 million digits are legitimate but take seconds.)
bool modest(const BigDecimal& decimal) {
  // Precision alone would not bound the plain text: 1E+30000 has a precision of 1 but a scale of
  // -30000, and writes out as 30001 digits. The scale is therefore limited in both directions, the
  // limits themselves included.
  constexpr std::int64_t kDigits = 20000;
  const std::int64_t scale = decimal.scale();
  return scale <= kDigits && scale >= -kDigits && decimal.precision() <= kDigits;
}

// Turns a NumberFormatError into an empty optional, so that refusals can be compared between
// parsers. An exception of another type passes through to the caller.
template <class Parse>
auto attempt(Parse&& parse) -> std::optional<decltype(parse())> {
  try {
    return parse();
  } catch (const NumberFormatError&) {
    return std::nullopt;
  }
}

// The coercion of a String to Number, with the schema's format and locale when given.
std::optional<Number> coerce(const std::u16string& text, const std::vector<std::u16string>& schema) {
  model::SchemaRef properties;
  // An empty schema leaves properties default-constructed, which is the plain coercion that
  // numberText compares with NumberUtils.
  if (!schema.empty()) {
    static const char16_t* const names[] = {u"format", u"locale"};
    std::vector<model::SchemaProperty> list;
    // Names and values are paired by position, so a locale can be given only after a format.
    for (std::size_t i = 0; i < schema.size() && i < std::size(names); ++i) {
      list.emplace_back(model::StringValue::apply(names[i]), model::StringValue::apply(schema[i]));
    }
    properties = model::SchemaNames::apply(std::move(list));
  }
  const model::ValueRef value = model::StringValue::apply(text);
  try {
    return model::NumberCoercer::parseNumber(text, properties, *value, context());
  } catch (const core::ExecutionException& e) {
    (void)e.message();
    return std::nullopt;
  }
}

// Runs the parsers on the same bytes, keeps each outcome as an optional and checks them against
// one another, then repeats this with UTF-16. The relation is one-way in places: a text BigDecimal
// accepts must be accepted by Number, but a text Number alone accepts is no fault.
void numberText(std::string_view text) {
  const std::optional<Number> number = attempt([&] { return Number::parse(text); });
  if (number) {
    const std::string printed = number->toString();
    const std::optional<Number> again = attempt([&] { return Number::parse(printed); });
    require(again && *again == *number, "Number text " + printed + " does not read back as the same value");
    // Stricter than the equality above: printing must be stable, so an equal value that came back
    // with another spelling is a fault.
    require(again->toString() == printed, "Number text " + printed + " reads back as " + again->toString());
    require(again->hashCode() == number->hashCode(), "equal numbers hash differently: " + printed);
    // Both settings of strip must preserve the value. The spelling of the canonical text is not
    // compared, as the two settings may differ in it.
    for (const bool strip : {false, true}) {
      const std::string canonical = number->toCanonicalString(strip);
      const std::optional<Number> read = attempt([&] { return Number::parse(canonical); });
      require(read && *read == *number, "canonical text " + canonical + " does not read back as the same value");
    }
  }

  const std::optional<BigDecimal> decimal = attempt([&] { return BigDecimal::parse(text); });
  if (decimal) {
    const std::string printed = decimal->toString();
    const std::optional<BigDecimal> again = attempt([&] { return BigDecimal::parse(printed); });
    require(again && *again == *decimal, "BigDecimal text " + printed + " does not read back as the same decimal");
    std::optional<std::string> plain;
    // An ArithmeticError, like a decimal that is not modest, leaves plain empty, and the plain
    // text check is skipped.
    try {
      if (modest(*decimal)) plain = decimal->toPlainString();
    } catch (const ArithmeticError&) {
    }
    if (plain) {
      const std::optional<BigDecimal> read = attempt([&] { return BigDecimal::parse(*plain); });
      // Compared by value because plain text cannot carry a negative scale: 1E+3 has scale -3,
      // while its plain text 1000 reads back with scale 0.
      require(read && read->compareTo(*decimal) == 0, "plain text " + *plain + " does not read back as the same value");
    }
    require(number && number->compare(Number(*decimal)) == 0, "Number and BigDecimal read the text differently");
    // Built from the decimal, so it may hold the value in another form than the Number parsed from
    // the text. Hash and double must not depend on that form.
    const Number same(*decimal);
    require(same.hashCode() == number->hashCode(), "equal numbers of two forms hash differently: " + printed);
    require(same.toDouble() == number->toDouble() && same.toDouble() == decimal->toDouble(),
            "equal numbers of two forms give different doubles: " + printed);
  }

  const std::optional<NumberUtils::ParsingResult> utilities = attempt([&] { return NumberUtils::fromString(text); });
  // Parsing can also return normally with another status, which means the text is not a number; it
  // is treated like a refusal here.
  if (utilities && utilities->status == NumberUtils::kParsed) {
    require(utilities->value.has_value(), "a parsed result without a value");
    // The value is a variant; wrapping whichever alternative it holds in a Number gives one type
    // to compare.
    const Number read = std::visit([](const auto& v) { return Number(v); }, *utilities->value);
    require(decimal && Number(*decimal) == read, "NumberUtils reads a value the decimal text does not give");
  }

  // Ill-formed UTF-8 has no exact UTF-16 counterpart, so the comparisons below would not be about
  // the same text. The checks on the bytes are already done at this point.
  if (!core::isValidUtf8(text)) return;
  const std::u16string wide = core::toUtf16(text);
  const std::optional<Number> wideNumber = attempt([&] { return Number::parse(std::u16string_view(wide)); });
  // Compares printed texts, not just values, once both are known to be present.
  require(wideNumber.has_value() == number.has_value() && (!number || wideNumber->toString() == number->toString()),
          "Number reads the UTF-16 text differently");
  const std::optional<BigDecimal> wideDecimal = attempt([&] { return BigDecimal::parse(std::u16string_view(wide)); });
  // Comparing the optionals themselves covers both cases: two refusals are equal, and two decimals
  // must be equal.
  require(wideDecimal == decimal, "BigDecimal reads the UTF-16 text differently");
  const auto wideUtilities = attempt([&] { return NumberUtils::fromString(std::u16string_view(wide)); });
  require(wideUtilities == utilities, "NumberUtils reads the UTF-16 text differently");

  const std::optional<Number> coerced = coerce(wide, {});
  const bool parsed = utilities && utilities->status == NumberUtils::kParsed;
  require(coerced.has_value() == parsed, "the coercion and NumberUtils disagree on whether the text is a number");
  // Dereferencing decimal relies on the earlier checks: a coerced value implies that NumberUtils
  // parsed the text, and that in turn required a decimal.
  if (coerced) require(coerced->compare(Number(*decimal)) == 0, "the coercion reads another value");
}

void patternText(const std::u16string& pattern, const std::u16string& text, const std::u16string* locale) {
  std::optional<platform::DecimalParseResult> parsed;
  std::optional<platform::DecimalFormat> format;
  // A refused pattern leaves format empty but does not return, because the coercion below must
  // then refuse the text too.
  try {
    const platform::DecimalSymbols symbols = locale ? platform::DecimalSymbols::forLanguageTag(core::toUtf8(*locale))
                                                    : platform::DecimalSymbols::neutral();
    format = platform::DecimalFormat::ofPattern(pattern, symbols);
  } catch (const platform::DecimalPatternError&) {
  }
  if (format) {
    // An exponent beyond the scale range fails (NumberFormatError) instead of giving nothing.
    try {
      parsed = format->parse(text);
    } catch (const NumberFormatError&) {
    }
    if (parsed) {
      // The end may lie before the end of the text. If "12ab" gave a finite value with end 2, that
      // would pass here, and the coercion would have to accept the text as well.
      require(parsed->end <= text.size(), "the parse ends beyond the text");
      // Formatting back is tried for finite values of modest size; its output is discarded, so
      // this looks for unexpected exceptions, not for a particular text.
      if (parsed->kind == platform::DecimalParseResult::Kind::Finite && modest(parsed->value)) {
        try {
          (void)format->format(parsed->value);
        } catch (const ArithmeticError&) {
        }
      }
    }
  }
  std::vector<std::u16string> schema{pattern};
  // Added second, where coerce expects the locale. Without one the schema holds the format alone.
  if (locale) schema.push_back(*locale);
  const std::optional<Number> coerced = coerce(text, schema);
  // A parse that succeeds with a non-finite kind counts as no number, so the coercion has to
  // refuse that text.
  const bool finite = parsed && parsed->kind == platform::DecimalParseResult::Kind::Finite;
  require(coerced.has_value() == finite, "the coercion and the decimal format disagree on whether the text is a number");
  // Reading parsed depends on the check before it: a coerced value is present only together with a
  // finite parse.
  if (coerced) require(coerced->compare(Number(parsed->value)) == 0, "the coercion reads another value than the format");
}

}  // namespace
}  // namespace corvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view input = fuzz::textOf(data, size);
  fuzz::guarded([&] {
    // "#,##0" NUL "1,234" NUL "de" splits into the pattern, then the text, then the locale. With
    // no NUL at all, the raw bytes go to numberText unconverted, ill-formed UTF-8 included.
    const fuzz::Parts first = fuzz::split(input);
    if (!first.separated) {
      fuzz::numberText(input);
      return;
    }
    const fuzz::Parts second = fuzz::split(first.second);
    const std::u16string pattern = core::toUtf16(first.first);
    const std::u16string text = core::toUtf16(second.first);
    // A second NUL with nothing after it gives an empty locale, not an absent one. The extra split
    // cuts off whatever follows a third NUL.
    const std::optional<std::u16string> locale =
        second.separated ? std::optional<std::u16string>(core::toUtf16(fuzz::split(second.second).first)) : std::nullopt;
    fuzz::patternText(pattern, text, locale ? &*locale : nullptr);
  });
  return 0;
}
