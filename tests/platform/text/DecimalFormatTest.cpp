/*
 * Checks decimal formatting and parsing driven by a pattern, a set of symbols and a rounding mode.
 * Small helpers turn UTF-8 literals into the UTF-16 the formatter takes, build a formatter for the
 * one call and turn the result back into text, so that tables of plain strings can drive the
 * tests. Numbers travel as decimal text rather than as doubles, which keeps ties such as 0.125 or
 * 1234.565 exact. Error cases cover malformed patterns, forbidden rounding and results that would
 * grow too long.
 */
#include "platform/text/DecimalFormat.h"

#include <gtest/gtest.h>

#include "core/Utf.h"
#include "platform/math/MathErrors.h"

namespace corvane::platform {
namespace {

// Errors from the pattern, the number or the rounding pass through to the caller, which the
// EXPECT_THROW checks rely on. The defaults are the neutral symbols and HalfUp, so tables that
// name no mode expect ties to move away from zero.
std::string format(const char* pattern, const char* value, const DecimalSymbols& symbols = DecimalSymbols::neutral(),
                   RoundingMode mode = RoundingMode::HalfUp) {
  return core::toUtf8(DecimalFormat::ofPattern(core::toUtf16(pattern), symbols, mode).format(BigDecimal::parse(value)));
}

struct FormatCase {
  const char* pattern;
  const char* value;
  const char* text;
};

void expectFormats(std::initializer_list<FormatCase> cases) {
  for (const FormatCase& c : cases) EXPECT_EQ(format(c.pattern, c.value), c.text) << c.pattern << " " << c.value;
}

TEST(DecimalFormatTest, FormatsFixedPointPatterns) {
  using Case = FormatCase;
  // A percent sign scales before rounding: 0.1234 under "#.#%" becomes 12.34 and then 12.3%. An
  // optional integer digit shows its zero only when the pattern demands no fraction digit: 0.5
  // gives 0.5 under "#.##" but .50 under "#.00".
  expectFormats({
           Case{"#,##0.00", "1234.567", "1,234.57"},
           Case{"#,##0.00", "-1234.567", "-1,234.57"},
           Case{"#,##0.00", "0", "0.00"},
           Case{"#,##0.00", "1234567890123456789012.5", "1,234,567,890,123,456,789,012.50"},
           Case{"0.###", "2.5000", "2.5"},
           Case{"#", "0", "0"},
           Case{"#.##", "0.5", "0.5"},
           Case{"#.00", "0.5", ".50"},
           Case{"000", "7", "007"},
           Case{"#,###", "1234567", "1,234,567"},
           Case{"#,##,###", "1234567", "1,234,567"},  // only the last group size counts
           Case{"0.00", "-0.001", "-0.00"},            // the sign is taken before rounding
           Case{"#%", "0.5", "50%"},
           Case{"#.#%", "0.1234", "12.3%"},
           Case{"#\u2030", "0.5", "500\u2030"},
           Case{"'#'#", "12", "#12"},
           Case{"#' o''clock'", "5", "5 o'clock"},
           Case{"0.0;(0.0)", "-3.25", "(3.3)"},
           Case{"0.0;(#)", "-3", "(3.0)"},  // the negative number part is ignored
           Case{"#;#", "-3", "-3"},          // an identical negative form is the default one
           Case{"0.", "3", "3."},
           Case{"", "12.3456789", "12.3456789"},
           Case{"0.0", "1E+3", "1000.0"},
           Case{"0.0##", "0.0000001", "0.0"},
       });
}

TEST(DecimalFormatTest, FormatsExponentPatterns) {
  using Case = FormatCase;
  // When the integer part allows more digits than it requires, as in "##0.##E0", the exponent is a
  // multiple of three and the places of the pattern bound the significant digits. With five
  // places, 123456789 becomes 123.46E6, while 12345 keeps all its digits as 12.345E3. A fixed
  // integer part such as "00" instead sets the number of digits before the point.
  expectFormats({
           Case{"0.###E0", "1234", "1.234E3"},
           Case{"0.###E0", "1234.56", "1.235E3"},
           Case{"0.00E00", "0.000123", "1.23E-04"},
           Case{"00.###E0", "12345", "12.345E3"},
           Case{"##0.##E0", "12345", "12.345E3"},
           Case{"##0.##E0", "0.00123", "1.23E-3"},
           Case{"##0.##E0", "123456789", "123.46E6"},
           Case{"0.0E0", "0", "0.0E0"},
           Case{"0E0", "-5", "-5E0"},
       });
}

TEST(DecimalFormatTest, RoundsWithEveryMode) {
  struct Case {
    RoundingMode mode;
    const char* positive;
    const char* negative;
    const char* half;
  };
  // 1234.565 and -1234.565 to two digits; 0.125 shows the ties.
  for (const Case& c : {
           // Both signs are needed to tell Ceiling and Floor from Up and Down: Ceiling raises
           // 1234.565 to 1,234.57 but turns -1234.565 into -1,234.56. HalfEven keeps 1234.56
           // because the 6 before the tie is even, and 0.12 for the same reason.
           Case{RoundingMode::Up, "1,234.57", "-1,234.57", "0.13"},
           Case{RoundingMode::Down, "1,234.56", "-1,234.56", "0.12"},
           Case{RoundingMode::Ceiling, "1,234.57", "-1,234.56", "0.13"},
           Case{RoundingMode::Floor, "1,234.56", "-1,234.57", "0.12"},
           Case{RoundingMode::HalfUp, "1,234.57", "-1,234.57", "0.13"},
           Case{RoundingMode::HalfDown, "1,234.56", "-1,234.56", "0.12"},
           Case{RoundingMode::HalfEven, "1,234.56", "-1,234.56", "0.12"},
       }) {
    const DecimalSymbols& neutral = DecimalSymbols::neutral();
    EXPECT_EQ(format("#,##0.00", "1234.565", neutral, c.mode), c.positive) << roundingModeName(c.mode);
    EXPECT_EQ(format("#,##0.00", "-1234.565", neutral, c.mode), c.negative) << roundingModeName(c.mode);
    EXPECT_EQ(format("0.00", "0.125", neutral, c.mode), c.half) << roundingModeName(c.mode);
  }
  EXPECT_EQ(format("#,##0.00", "1234.567", DecimalSymbols::neutral(), RoundingMode::Down), "1,234.56");
  // Padding with a zero loses nothing, so Unnecessary accepts it; 1.555 below would lose its last
  // digit and throws instead.
  EXPECT_EQ(format("0.00", "1.5", DecimalSymbols::neutral(), RoundingMode::Unnecessary), "1.50");
  EXPECT_THROW(format("0.00", "1.555", DecimalSymbols::neutral(), RoundingMode::Unnecessary), ArithmeticError);
  // A value far below the last digit still rounds by its mode, not to zero.
  EXPECT_EQ(format("0.00", "0.0001", DecimalSymbols::neutral(), RoundingMode::Up), "0.01");
}

TEST(DecimalFormatTest, UsesTheSymbolsOfALanguageTag) {
  const DecimalSymbols de = DecimalSymbols::forLanguageTag("de");
  EXPECT_EQ(format("#,##0.00", "1234.567", de), "1.234,57");
  EXPECT_EQ(format("#,##0.00", "-1234.567", de), "-1.234,57");
  EXPECT_EQ(format("#,##0.00", "1234.567", DecimalSymbols::forLanguageTag("es-AR")), "1.234,57");
  EXPECT_EQ(format("#,##0.00", "1234.567", DecimalSymbols::forLanguageTag("de-CH")), "1\u2019234.57");
  EXPECT_EQ(format("#,##0.00", "1234.567", DecimalSymbols::forLanguageTag("en-US")), "1,234.57");
  // Subtags from the first ill-formed one on are dropped; nothing falls back to the process locale.
  EXPECT_EQ(DecimalSymbols::forLanguageTag("de-CH-!!"), DecimalSymbols::forLanguageTag("de-CH"));
  // An underscore does not separate subtags, so the first subtag is already ill-formed and nothing
  // of the tag is left to choose symbols by.
  EXPECT_EQ(DecimalSymbols::forLanguageTag("en_US"), DecimalSymbols::neutral());
  EXPECT_EQ(DecimalSymbols::forLanguageTag(""), DecimalSymbols::neutral());
  // A well-formed tag for an unknown language also ends at the neutral symbols, not at an error.
  EXPECT_EQ(DecimalSymbols::forLanguageTag("zz"), DecimalSymbols::neutral());
  EXPECT_EQ(DecimalSymbols::forLanguageTag("und"), DecimalSymbols::neutral());
  const DecimalSymbols& neutral = DecimalSymbols::neutral();
  EXPECT_EQ(neutral.decimalSeparator, u".");
  EXPECT_EQ(neutral.groupingSeparator, u",");
  EXPECT_EQ(neutral.infinity, u"\u221E");
}

TEST(DecimalFormatTest, RefusesMalformedPatterns) {
  struct Case {
    const char* pattern;
    const char* message;
  };
  // The message quotes the whole pattern, not just the part that failed, and the comparison below
  // is on the exact text.
  for (const Case& c : {
           Case{"#,", "Malformed pattern \"#,\""},
           Case{"0.0.0", "Multiple decimal separators in pattern \"0.0.0\""},
           Case{"#0#0", "Unexpected '0' in pattern \"#0#0\""},
           Case{"%#%", "Too many percent/per mille characters in pattern \"%#%\""},
           Case{";#", "Unquoted special character ';' in pattern \";#\""},
           Case{"#;#;#", "Unquoted special character ';' in pattern \"#;#;#\""},
           Case{".E0", "Malformed exponential pattern \".E0\""},
           Case{"0E", "Malformed exponential pattern \"0E\""},
           Case{"0E0E0", "Unquoted special character '0' in pattern \"0E0E0\""},
           Case{"'abc", "Malformed pattern \"'abc\""},
           Case{"0 x 0", "Unquoted special character '0' in pattern \"0 x 0\""},
       }) {
    try {
      DecimalFormat::ofPattern(core::toUtf16(c.pattern));
      ADD_FAILURE() << c.pattern;
    } catch (const DecimalPatternError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

struct Parsed {
  std::string value;
  std::size_t end;
};

std::optional<Parsed> parseDecimal(const char* pattern, const char* text, const DecimalSymbols& symbols = DecimalSymbols::neutral()) {
  std::optional<DecimalParseResult> r = DecimalFormat::ofPattern(core::toUtf16(pattern), symbols).parse(core::toUtf16(text));
  if (!r) return std::nullopt;
  EXPECT_EQ(r->kind, DecimalParseResult::Kind::Finite) << text;
  return Parsed{r->value.toString(), r->end};
}

TEST(DecimalFormatTest, ParsesToExactDecimals) {
  struct Case {
    const char* pattern;
    const char* text;
    const char* value;  // BigDecimal text, scale included
    std::size_t end;
  };
  // Parsing takes the longest usable start of the text and reports where it stopped. A grouping
  // separator with no digit after it is not consumed, so "1,234," ends at 5; an E without digits
  // is given back, so "1Ex" ends at 1. Once the decimal separator has been read, a grouping
  // separator stops the number: "1,234.5,6" ends at 7.
  for (const Case& c : {
           Case{"#,##0.0", "1,234.5", "1234.5", 7},
           Case{"#", "12", "12", 2},
           Case{"#", "12abc", "12", 2},
           Case{"#", "-12", "-12", 3},
           Case{"#%", "50%", "0.5", 3},
           Case{"#\u2030", "5\u2030", "0.005", 2},
           Case{"0.00", "12.50", "12.50", 5},
           Case{"0.00", "0.05", "0.05", 4},
           Case{"0.00", "0.00", "0.00", 4},
           Case{"#", "007", "7", 3},
           Case{"#", "1.5", "1.5", 3},
           Case{"#", "1E3", "1E+3", 3},
           Case{"#", "1.5E-2", "0.015", 6},
           Case{"#", "1Ex", "1", 1},
           Case{"#", "1,234", "1", 1},  // no grouping in the pattern
           Case{"#,##0", "1,234,", "1234", 5},
           Case{"#,##0", "1,234.5,6", "1234.5", 7},
           Case{"$#", "$12", "12", 3},
           Case{"0.0;(0.0)", "(3.5)", "-3.5", 5},
           Case{"#", "\u0661\u0662", "12", 2},  // any decimal digits
       }) {
    const std::optional<Parsed> parsed = parseDecimal(c.pattern, c.text);
    // This has to be a fatal check, since the lines below dereference the result.
    ASSERT_TRUE(parsed) << c.pattern << " " << c.text;
    EXPECT_EQ(parsed->value, c.value) << c.pattern << " " << c.text;
    EXPECT_EQ(parsed->end, c.end) << c.pattern << " " << c.text;
  }
  // Prefix and suffix are compulsory: "12" fails under "$#" and "50" under "#%", with no partial
  // result for the digits that were read. A lone minus sign fails too, as it has no digit.
  for (const auto& [pattern, text] : std::initializer_list<std::pair<const char*, const char*>>{
           {"#", "abc"}, {"#", ""}, {"$#", "12"}, {"#%", "50"}, {"0.0;(0.0)", "(3.5"}, {"#", "-"}}) {
    EXPECT_FALSE(parseDecimal(pattern, text)) << pattern << " " << text;
  }
  // With the German symbols the point groups and the comma starts the fraction, the reverse of the
  // neutral reading.
  const std::optional<Parsed> german = parseDecimal("#,##0.0", "1.234,5", DecimalSymbols::forLanguageTag("de"));
  ASSERT_TRUE(german);
  EXPECT_EQ(german->value, "1234.5");
}

TEST(DecimalFormatTest, ReportsNotANumberAndInfinity) {
  const DecimalFormat f = DecimalFormat::ofPattern(u"#");
  std::optional<DecimalParseResult> nan = f.parse(u"NaN");
  ASSERT_TRUE(nan);
  EXPECT_EQ(nan->kind, DecimalParseResult::Kind::NaN);
  std::optional<DecimalParseResult> inf = f.parse(u"-\u221E");
  ASSERT_TRUE(inf);
  EXPECT_EQ(inf->kind, DecimalParseResult::Kind::Infinity);
  EXPECT_TRUE(inf->negative);
  // An exponent too large to represent is an error of its own, not an empty result as for text
  // that does not fit.
  EXPECT_THROW(f.parse(u"1E99999999999999"), NumberFormatError);
}

TEST(DecimalFormatTest, RefusesTextsBeyondTheSizeLimit) {
  // Written out in fixed-point form, this value would need a billion digits, so formatting refuses
  // it. The exponent pattern in the last check shows the same value in a few characters, which
  // means the limit concerns the length of the text and not the size of the number.
  EXPECT_THROW(format("#,##0.00", "1E+999999999"), ArithmeticError);
  EXPECT_THROW(format("", "1E-999999999"), ArithmeticError);
  EXPECT_EQ(format("0.###E0", "1E+999999999"), "1E999999999");
}

}  // namespace
}  // namespace corvane::platform
