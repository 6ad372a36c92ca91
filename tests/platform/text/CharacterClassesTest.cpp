/*
 * Pins the class of single UTF-16 units in one table, where each row holds a unit and its five
 * expected answers. The answers are independent of each other: a unit can be upper case without
 * being a letter, or a letter with no case at all. Rows sit mostly at the borders where Unicode
 * categories and these classes part.
 */
#include "platform/text/CharacterClasses.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane::platform {
namespace {

// Each unit with its classes: letter, digit, lower, upper, white space.
TEST(CharacterClassesTest, ClassesOfUnits) {
  struct Case {
    char16_t unit;
    bool letter, digit, lower, upper, space;
  };
  // White space leaves out the no-break spaces U+00A0, U+2007 and U+202F and also U+0085, but
  // takes in the controls U+001C and U+001F. Surrogate halves belong to no class, because a unit
  // is judged alone and never joined with its partner.
  const Case cases[] = {
      {u'a', true, false, true, false, false},
      {u'Z', true, false, false, true, false},
      {u'5', false, true, false, false, false},
      {u'\u0967', false, true, false, false, false},  // Devanagari digit one
      {u'\uFF10', false, true, false, false, false},  // full-width zero
      {u'\u00B2', false, false, false, false, false}, // superscript two: No, not Nd
      {u'\u00AA', true, false, true, false, false},   // Lo with Other_Lowercase
      {u'\u24B6', false, false, false, true, false},  // So with Other_Uppercase
      {u'\u01C5', true, false, false, false, false},  // title case
      {u'\u02B0', true, false, true, false, false},   // Lm with Other_Lowercase
      {u'\u4E00', true, false, false, false, false},
      {u'\xD835', false, false, false, false, false}, // a surrogate half
      {u'\xDC00', false, false, false, false, false},
      {u' ', false, false, false, false, true},
      {u'\t', false, false, false, false, true},
      {u'\u000B', false, false, false, false, true},
      {u'\u001C', false, false, false, false, true},
      {u'\u001F', false, false, false, false, true},
      {u'\u0085', false, false, false, false, false},
      {u'\u00A0', false, false, false, false, false},
      {u'\u2007', false, false, false, false, false},
      {u'\u202F', false, false, false, false, false},
      {u'\u2003', false, false, false, false, true},
      {u'\u2028', false, false, false, false, true},
      {u'\u2029', false, false, false, false, true},
      {u'\u3000', false, false, false, false, true},
      {u'-', false, false, false, false, false},
  };
  for (const Case& c : cases) {
    // The five checks below print only true or false, so the trace adds the unit as a decimal
    // number, for example 2406 plus one for U+0967.
    SCOPED_TRACE(std::to_string(static_cast<int>(c.unit)));
    EXPECT_EQ(CharacterClasses::isLetter(c.unit), c.letter);
    EXPECT_EQ(CharacterClasses::isDigit(c.unit), c.digit);
    EXPECT_EQ(CharacterClasses::isLowerCase(c.unit), c.lower);
    EXPECT_EQ(CharacterClasses::isUpperCase(c.unit), c.upper);
    EXPECT_EQ(CharacterClasses::isWhitespace(c.unit), c.space);
  }
}

}  // namespace
}  // namespace corvane::platform
