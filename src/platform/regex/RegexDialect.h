#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

// The pattern dialect of scripts over ICU's engine, whose classes, case folding and end anchor are
// Unicode's. translate rewrites, once per pattern:
// - \d \s \w \b, their negations and the POSIX-named \p{Lower}, \p{Alpha}, ... (\P{...} negated),
//   in and outside character classes, as explicit ASCII sets;
// - under the inline flag i (scoped like the engine's: to the end of the group, or inside (?i:...)),
//   every ASCII letter as the set of both its cases (in classes: each letter and range gains its
//   other case), the flag itself being removed, so that only ASCII letters fold ("(?i)k" does not
//   match the Kelvin sign, "(?i)ss" not the sharp s);
// - the end anchor $ as the end of the text or the place before one final line terminator (\n,
//   \r\n, \r, U+0085, U+2028, U+2029; not between \r and \n), or under the flag m before any
//   line terminator.
// Other escapes, Unicode properties such as \p{L} (\pL written \p{L}), and text quoted by
// \Q...\E pass through unchanged (quoted letters fold under i). Letters written as escapes
// (\x{41}) do not fold.
struct RegexDialect {
  // The engine pattern, and for each of its code units (and its end) the index in `pattern` of
  // the unit or escape it came from, so that a syntax error can name the place the user wrote.
  struct Translation {
    std::u16string pattern;
    std::vector<std::int32_t> origin;
  };
  static Translation translate(std::u16string_view pattern);
};

}  // namespace corvane::platform
