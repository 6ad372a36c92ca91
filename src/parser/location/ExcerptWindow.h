#pragma once

// The line an excerpt quotes, cut to a window around the place it marks, so that an error on a
// line of megabytes (an input written on one line) quotes a bounded text.

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::parser {

struct ExcerptWindow {
  // Lines up to this many characters (UTF-16 units) are quoted whole; a longer one is cut to this
  // many, from kBefore characters before the marked column, with "..." where it goes on.
  static constexpr std::int32_t kWidth = 120;
  static constexpr std::int32_t kBefore = 40;

  std::string text;        // UTF-8
  std::int32_t column;     // the marked column (from 1) within text
  std::int32_t endColumn;  // the end of the marked span within text, at most one past its end

  // Columns count UTF-16 units from 1; a column outside the line is clamped to it.
  static ExcerptWindow around(std::u16string_view line, std::int32_t column, std::int32_t endColumn);
  static ExcerptWindow around(std::string_view utf8Line, std::int32_t column, std::int32_t endColumn);
};

}  // namespace corvane::parser
