#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

// The pattern dialect's character classes are ASCII; the engine's are Unicode. translate rewrites
// \d \s \w \b, their negations and the POSIX-named \p{Lower}, \p{Alpha}, ... (\P{...} negated), in
// and outside character classes, as explicit ASCII sets; other escapes, Unicode properties such
// as \p{L}, and text quoted by \Q...\E pass through unchanged.
struct AsciiClasses {
  // The engine pattern, and for each of its code units (and its end) the index in `pattern` of
  // the unit or escape it came from, so that a syntax error can name the place the user wrote.
  struct Translation {
    std::u16string pattern;
    std::vector<std::int32_t> origin;
  };
  static Translation translate(std::u16string_view pattern);
};

}  // namespace corvane::platform
