#pragma once

namespace corvane::platform {

// Tests of one UTF-16 code unit against the Unicode character database, the unit's value read as
// a code point: a surrogate half is of category Cs and in none of the classes.
struct CharacterClasses {
  // General category Lu, Ll, Lt, Lm or Lo.
  static bool isLetter(char16_t unit);
  // General category Nd, in any script.
  static bool isDigit(char16_t unit);
  // General category Ll, or the property Other_Lowercase (U+00AA).
  static bool isLowerCase(char16_t unit);
  // General category Lu, or the property Other_Uppercase (U+24B6).
  static bool isUpperCase(char16_t unit);
  // A space, line or paragraph separator other than the no-break spaces U+00A0, U+2007 and U+202F,
  // or one of the controls U+0009 to U+000D and U+001C to U+001F (not U+0085).
  static bool isWhitespace(char16_t unit);
  // The unit's value as a digit of the radix (2 to 36), or -1: a decimal digit of any script has
  // its decimal value, the Latin letters in either case and their full-width forms 10 to 35.
  static int digitValue(char16_t unit, int radix);
};

}  // namespace corvane::platform
