/*
 * Classifies single UTF-16 units by asking ICU for their general category or a binary property,
 * with fixed ranges where the categories alone do not give the wanted answer. The functions hold
 * no state.
 */
#include "platform/text/CharacterClasses.h"

#include <unicode/uchar.h>

namespace corvane::platform {

bool CharacterClasses::isLetter(char16_t unit) {
  switch (u_charType(unit)) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
      return true;
    default:
      return false;
  }
}

bool CharacterClasses::isDigit(char16_t unit) { return u_charType(unit) == U_DECIMAL_DIGIT_NUMBER; }

// Letters are tried by range first, and other units count only if isDigit accepts them. So 'F' is
// 15 in radix 16 but -1 in radix 10.
int CharacterClasses::digitValue(char16_t unit, int radix) {
  int value = -1;
  if (unit >= u'a' && unit <= u'z') {
    value = unit - u'a' + 10;
  } else if (unit >= u'A' && unit <= u'Z') {
    value = unit - u'A' + 10;
  } else if (unit >= 0xFF41 && unit <= 0xFF5A) {  // full-width a to z
    value = unit - 0xFF41 + 10;
  } else if (unit >= 0xFF21 && unit <= 0xFF3A) {  // full-width A to Z
    value = unit - 0xFF21 + 10;
  } else if (isDigit(unit)) {
    value = u_charDigitValue(unit);
  }
  // The radix is applied last, for letters and digits alike: '8' is refused in radix 8.
  return value >= 0 && value < radix ? value : -1;
}

bool CharacterClasses::isLowerCase(char16_t unit) { return u_hasBinaryProperty(unit, UCHAR_LOWERCASE); }

bool CharacterClasses::isUpperCase(char16_t unit) { return u_hasBinaryProperty(unit, UCHAR_UPPERCASE); }

bool CharacterClasses::isWhitespace(char16_t unit) {
  if ((unit >= 0x09 && unit <= 0x0D) || (unit >= 0x1C && unit <= 0x1F)) return true;
  // These three are space separators by category, so they must be turned away before the switch,
  // which would accept them.
  if (unit == 0xA0 || unit == 0x2007 || unit == 0x202F) return false;
  switch (u_charType(unit)) {
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    default:
      return false;
  }
}

}  // namespace corvane::platform
