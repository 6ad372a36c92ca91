#pragma once

#include <string>
#include <string_view>

#include "parser/location/CorvLocation.h"

namespace corvane::utils {

// The one definition of string-literal escapes and of when an object key needs quotes. Each
// operation comes for UTF-8 (source text) and UTF-16 (run-time strings) with the same rules.
class StringEscapeHelper {
 public:
  // The text as the body of a literal quoted with `quote`, enclosed in it when addQuotes is set.
  // Escapes the quote, \b \t \n \f \r, '$' and the backslash, and writes non-printable code
  // units as \u and four lower-case hex digits; unescapeString reads the result back exactly.
  static std::string escapeString(std::string_view text, char quote = '"', bool addQuotes = true);
  static std::u16string escapeString(std::u16string_view text, char16_t quote = u'"', bool addQuotes = true);

  static bool isNonPrintableCharacter(char16_t c) noexcept;

  // Reads the body of a literal quoted with `quote`: \q, \\, \/, \b, \t, \n, \f, \r, \$ and \u
  // with the four characters after it (fewer at the end of the text) read as a hexadecimal number
  // with an optional sign, its low 16 bits the code unit; any other backslash stays as written.
  // A malformed \u escape throws parser::InvalidEscapeException at the given location. In UTF-8 an escaped surrogate
  // that is not part of a pair cannot be represented and becomes U+FFFD.
  static std::string unescapeString(std::string_view text, char quote,
                                    const parser::CorvLocationRef& location = parser::UnknownLocation::ref());
  static std::u16string unescapeString(std::u16string_view text, char16_t quote,
                                       const parser::CorvLocationRef& location = parser::UnknownLocation::ref());

  // True when the key cannot be written bare: it is not a letter followed by letters, digits and
  // underscores, or it is a reserved word.
  static bool keyRequiresQuotes(std::string_view key);
  static bool keyRequiresQuotes(std::u16string_view key);
};

}  // namespace corvane::utils
