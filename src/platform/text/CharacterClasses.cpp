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

bool CharacterClasses::isLowerCase(char16_t unit) { return u_hasBinaryProperty(unit, UCHAR_LOWERCASE); }

bool CharacterClasses::isUpperCase(char16_t unit) { return u_hasBinaryProperty(unit, UCHAR_UPPERCASE); }

bool CharacterClasses::isWhitespace(char16_t unit) {
  if ((unit >= 0x09 && unit <= 0x0D) || (unit >= 0x1C && unit <= 0x1F)) return true;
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
