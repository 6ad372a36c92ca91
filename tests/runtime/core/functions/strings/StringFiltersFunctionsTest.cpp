/*
 * Holds six string predicates against one table of texts, so that each row fixes all six answers
 * for the same input. Each predicate is reached through its class's instance() and called with a
 * fresh String value. The fixture's truth() evaluates the result in the test context and reads it
 * as a Boolean.
 */
#include "runtime/core/functions/strings/StringFiltersFunctions.h"

#include "runtime/core/functions/strings/StringFunctionTest.h"

namespace corvane::runtime {
namespace {

class StringFiltersTest : public StringFunctionTest {};

// Each row: the text and the answers of isAlpha, isAlphanumeric, isNumeric, isLowerCase,
// isUpperCase and isWhitespace.
TEST_F(StringFiltersTest, ClassOfEveryCodeUnit) {
  struct Row {
    std::u16string text;
    bool alpha, alnum, numeric, lower, upper, white;
  };
  // The empty text counts as whitespace and fails the other five tests. A single unfit unit fails
  // the whole text: "ab2c" is alphanumeric, but its digit makes it neither alphabetic nor lower
  // case. Signs and decimal points are not digits, so "-123" and "12.3" are not numeric. The
  // no-break space U+00A0 is not whitespace, though the line separator U+2028 is.
  const Row rows[] = {
      {u"", false, false, false, false, false, true},
      {u"123", false, true, true, false, false, false},
      {u"\u0967\u0968\u0969", false, true, true, false, false, false},  // Devanagari digits
      {u"12.3", false, false, false, false, false, false},
      {u"-123", false, false, false, false, false, false},
      {u"12 3", false, false, false, false, false, false},
      {u"  ", false, false, false, false, false, true},
      {u"abc", true, true, false, true, false, false},
      {u"ab2c", false, true, false, false, false, false},
      {u"ab c", false, false, false, false, false, false},
      {u"ABC", true, true, false, false, true, false},
      {u"A1C", false, true, false, false, false, false},
      {u"A/C", false, false, false, false, false, false},
      {u"\u00AA", true, true, false, true, false, false},   // Lo with Other_Lowercase
      {u"\u24B6", false, false, false, false, true, false},  // So with Other_Uppercase
      {u"\u01C5", true, true, false, false, false, false},   // title case
      {u"\U0001D400", false, false, false, false, false, false},  // a letter as two surrogate halves
      {u"\t\n\r", false, false, false, false, false, true},
      {u"\u00A0", false, false, false, false, false, false},
      {u"\u2028", false, false, false, false, false, true},
  };
  for (const Row& row : rows) {
    // Taking the argument by the common base type lets one lambda call all six predicates.
    const auto answer = [&](const StringFiltersFunctions& test) { return truth(test.call(text(row.text), ctx())); };
    SCOPED_TRACE(core::toUtf8(row.text));
    EXPECT_EQ(answer(*IsAlphaStringFunctionValue::instance()), row.alpha);
    EXPECT_EQ(answer(*IsAlphaNumericStringFunctionValue::instance()), row.alnum);
    EXPECT_EQ(answer(*IsNumericStringFunctionValue::instance()), row.numeric);
    EXPECT_EQ(answer(*IsLowerCaseStringFunctionValue::instance()), row.lower);
    EXPECT_EQ(answer(*IsUpperCaseStringFunctionValue::instance()), row.upper);
    EXPECT_EQ(answer(*IsWhitespaceStringFunctionValue::instance()), row.white);
  }
}

}  // namespace
}  // namespace corvane::runtime
