#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace corvane::utils {

// Text helpers for messages and suggestions. Each comes for UTF-8 (compile-time texts and
// messages) and UTF-16 (run-time text); positions, lengths and widths count UTF-16 code units in
// both. Cuts never split a character, so a result may be one unit shorter than the width when
// the cut would fall inside a surrogate pair.
class StringHelper {
 public:
  // The text when it has at most width units, otherwise its beginning followed by "...", width
  // units in all. Throws std::invalid_argument("Minimum abbreviation width is 4") below 4.
  static std::string abbreviate(std::string_view text, int width);
  static std::u16string abbreviate(std::u16string_view text, int width);

  // The text when it has at most maxLength + 3 units, otherwise its first and last
  // maxLength / 2 units joined by "...". A maxLength below 8 counts as 8.
  static std::string shorten(std::string_view text, int maxLength);
  static std::u16string shorten(std::u16string_view text, int maxLength);

  // A tab before the text and after every line feed.
  static std::string indent(std::string_view text);
  static std::u16string indent(std::u16string_view text);

  // The text followed by spaces up to the width.
  static std::string rightPad(std::string_view text, int width);
  static std::u16string rightPad(std::u16string_view text, int width);

  // The edit distance (insertions, deletions, substitutions) over UTF-16 code units.
  static int levenshtein(std::string_view a, std::string_view b);
  static int levenshtein(std::u16string_view a, std::u16string_view b);

  static int min(std::initializer_list<int> values);

  // Equal but for the case of ASCII letters.
  static bool equalsIgnoreCase(std::string_view a, std::string_view b) noexcept;

  // a == b for short names, in line: the first characters compared in place (most names that
  // differ differ there; a one-character name is then decided), the rest without a call where short.
  static bool sameName(std::string_view a, std::string_view b) noexcept {
    const std::size_t size = a.size();
    if (size != b.size()) return false;
    if (size == 0) return true;
    if (a[0] != b[0]) return false;
    for (std::size_t i = 1; i < size; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }

  static constexpr int kMinimumShortenLength = 8;
};

}  // namespace corvane::utils
