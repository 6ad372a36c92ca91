/*
 * Cuts a long line to a bounded piece around a marked column and renumbers the marked span so that
 * it points at the same characters within the piece.
 */
#include "parser/location/ExcerptWindow.h"

#include <algorithm>

#include "core/Utf.h"

namespace corvane::parser {

namespace {

constexpr std::string_view kMore = "...";

bool lowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

ExcerptWindow ExcerptWindow::around(std::u16string_view line, std::int32_t column, std::int32_t endColumn) {
  const auto length = static_cast<std::int64_t>(line.size());
  if (length <= kWidth) return {core::toUtf8(line), column, endColumn};
  const std::int64_t start = std::clamp<std::int64_t>(static_cast<std::int64_t>(column) - 1, 0, length);
  std::int64_t from = std::clamp<std::int64_t>(start - kBefore, 0, length - kWidth);
  std::int64_t to = from + kWidth;
  // A surrogate pair is not split: the window starts after a low half and ends before a high one.
  if (from > 0 && lowSurrogate(line[static_cast<std::size_t>(from)])) ++from;
  if (to < length && lowSurrogate(line[static_cast<std::size_t>(to)])) --to;
  std::string text = from > 0 ? std::string(kMore) : std::string();
  // Turns a line index into an index in the cut text. For column 500 of a 1000-unit line without
  // surrogates, start is 499 and from is 459, so the shift is 3 - 459 = -456 and the column
  // becomes 44.
  const auto shift = static_cast<std::int64_t>(text.size()) - from;
  core::appendUtf8(text, line.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
  if (to < length) text += kMore;
  // Keeps at least one column marked, even for an empty or reversed span.
  const std::int64_t end = std::clamp<std::int64_t>(endColumn, start + 1, to + 1);
  return {std::move(text), static_cast<std::int32_t>(start + 1 + shift), static_cast<std::int32_t>(end + shift)};
}

ExcerptWindow ExcerptWindow::around(std::string_view utf8Line, std::int32_t column, std::int32_t endColumn) {
  // Well-formed UTF-8 never has fewer bytes than UTF-16 units, so this line fits without being
  // converted.
  if (static_cast<std::int64_t>(utf8Line.size()) <= kWidth) return {std::string(utf8Line), column, endColumn};
  return around(std::u16string_view(core::toUtf16(utf8Line)), column, endColumn);
}

}  // namespace corvane::parser
