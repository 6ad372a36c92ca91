#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Ref.h"

namespace corvane::parser {

// The source text of one script or module as the grammar and the source positions see it.
//
// The text is kept as UTF-8 (what the grammar reads, through content()), but every index, length,
// line and column of this class counts UTF-16 code units, the engine's character. Malformed UTF-8
// is replaced by U+FFFD when the input is made, so content() is always valid UTF-8.
//
// Two tables make the two units meet cheaply:
// - an offset table, built with the input, maps a UTF-8 byte offset (what the grammar reports) to a
//   UTF-16 index in constant time, and back in logarithmic time; an ASCII-only text needs none;
// - the line table (line starts in both units) is built once, on the first line or column question.
//
// Immutable after construction and shared by every position of one parse, across threads and
// beyond the compilation that made it.
class SafeStringBasedParserInput final : public core::RefCounted {
 public:
  // The code unit charAt answers at and past the end of the text.
  static constexpr char16_t kEndOfInput = u'\uFFFF';

  // Fails with std::length_error when the text has 2^31 bytes or more.
  static Ref<const SafeStringBasedParserInput> create(std::string_view utf8Text);

  // The (valid UTF-8) text the grammar reads; byte offsets refer to it.
  const std::string& content() const noexcept { return content_; }

  // Number of UTF-16 code units.
  std::int32_t length() const noexcept { return length_; }
  // Whether the text is all ASCII (UTF-16 indices are byte offsets).
  bool isAscii() const noexcept { return ascii_; }

  // The code unit at the index, or kEndOfInput at or past the end. A negative index fails with
  // std::out_of_range.
  char16_t charAt(std::int32_t index) const;

  // The text from start (inclusive) to safeIndex(end) (exclusive), as UTF-8. A negative start or a
  // start after the clamped end fails with std::out_of_range. An index inside a surrogate pair
  // counts as the start of its character.
  std::string sliceString(std::int32_t start, std::int32_t end) const;

  std::int32_t safeIndex(std::int32_t index) const noexcept { return index < length_ ? index : length_; }

  // Start index of the 1-based line, or -1 when there is no such line.
  std::int32_t getLineIndex(std::int32_t line) const;
  // The start index of every line: entry k for line k, entry 0 the guard -1.
  std::span<const std::int32_t> lineStarts() const { return lines().starts; }

  // Text of the line including its terminating "\n"; "" when there is no such line.
  std::string getLine(std::int32_t line) const;

  // (line, column) of an index from 0 to length() inclusive; any other index fails with
  // std::out_of_range("Invalid index: " + index). Only "\n" ends a line.
  std::pair<std::int32_t, std::int32_t> getLineAndColumn(std::int32_t index) const;

  // The last line whose start is not after the index (line 1 for a negative index).
  std::int32_t lineForIndex(std::int32_t index) const;

  // UTF-16 index of a byte offset into content(). An offset inside a multi-byte sequence maps to
  // the index of that character; offsets at or past the end map to length().
  std::int32_t utf16IndexOf(std::size_t byteOffset) const noexcept;

  // Byte offset into content() of a UTF-16 index; an index inside a surrogate pair maps to the
  // start of its character, indexes at or past the end to content().size().
  std::size_t byteOffsetOf(std::int32_t index) const noexcept;

  bool equals(const SafeStringBasedParserInput& other) const noexcept {
    return this == &other || content_ == other.content_;
  }
  std::size_t hashCode() const noexcept;
  const std::string& toString() const noexcept { return content_; }

 private:
  explicit SafeStringBasedParserInput(std::string text);

  struct LineTable {
    std::vector<std::int32_t> starts;     // entry 0 is the guard -1, entry k the start of line k
    std::vector<std::size_t> byteStarts;  // the same starts as byte offsets (entry 0 unused)
  };

  const LineTable& lines() const;
  // Byte offset and UTF-16 index of the character boundary at or before the index.
  std::pair<std::size_t, std::int32_t> boundaryAtOrBefore(std::int32_t index) const noexcept;

  static constexpr std::size_t kBlock = 64;

  std::string content_;
  std::int32_t length_ = 0;
  bool ascii_ = true;
  // For each block of kBlock bytes, the UTF-16 index of its first character boundary.
  std::vector<std::int32_t> blockIndexes_;

  mutable std::once_flag linesOnce_;
  // Set once the table is built: later questions skip call_once, which is not cheap.
  mutable std::atomic<bool> linesReady_{false};
  mutable LineTable lines_;
  mutable std::atomic<std::size_t> hash_{0};
};

}  // namespace corvane::parser
