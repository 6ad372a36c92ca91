/*
 * Keeps source text as UTF-8 and answers questions about it in UTF-16 indexes, lines and columns.
 * Creation repairs malformed text, then the constructor either finds it all ASCII, where both
 * units coincide, or records one index per 64-byte block. Conversions jump to a block and walk a
 * few characters from there. Line questions go through lines(), which builds its table on first
 * use under call_once.
 */
#include "parser/SafeStringBasedParserInput.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>

#include "core/Utf.h"

namespace corvane::parser {

namespace {

// The text is valid UTF-8, so the lead byte alone gives a character's length.
inline std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // Relies on never being given a continuation byte, 0x80 to 0xBF, which would count as a two-byte
  // lead.
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// Four-byte sequences, lead 0xF0 and up, hold the code points from U+10000, which UTF-16 writes as
// a surrogate pair.
inline std::int32_t utf16Units(unsigned char lead) { return lead >= 0xF0 ? 2 : 1; }

inline bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Whether every byte is below 0x80, eight bytes a step.
bool allAscii(std::string_view bytes) {
  std::size_t pos = 0;
  std::uint64_t any = 0;
  for (; bytes.size() - pos >= 8; pos += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + pos, 8);
    any |= word;
  }
  for (; pos < bytes.size(); ++pos) any |= static_cast<unsigned char>(bytes[pos]);
  return (any & 0x8080808080808080ull) == 0;
}

std::out_of_range invalidIndex(std::int32_t index) {
  return std::out_of_range("Invalid index: " + std::to_string(index));
}

}  // namespace

Ref<const SafeStringBasedParserInput> SafeStringBasedParserInput::create(std::string_view utf8Text) {
  // Text never needs more UTF-16 units than it has bytes, so this bound, at most 2^31 - 2 bytes,
  // keeps every index and also length_ + 1, the largest column, within int32.
  if (utf8Text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) - 1) {
    throw std::length_error("Source text too large: " + std::to_string(utf8Text.size()) + " bytes");
  }
  std::string text = core::isValidUtf8(utf8Text) ? std::string(utf8Text) : core::toUtf8(core::toUtf16(utf8Text));
  return Ref<const SafeStringBasedParserInput>(new SafeStringBasedParserInput(std::move(text)));
}

SafeStringBasedParserInput::SafeStringBasedParserInput(std::string text) : content_(std::move(text)) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(content_.data());
  const std::size_t size = content_.size();
  ascii_ = allAscii(content_);
  if (ascii_) {
    length_ = static_cast<std::int32_t>(size);
    return;
  }
  blockIndexes_.reserve(size / kBlock + 1);
  std::int32_t index = 0;
  // Each block records the index of the first character that starts at or after its first byte.
  // With 63 ASCII bytes and then a four-byte character, the next one starts at byte 67, so block 1
  // (from byte 64) gets 63 + 2 = 65. A last block of continuation bytes alone gets the total
  // length from the loop below.
  for (std::size_t p = 0; p < size; p += sequenceLength(bytes[p])) {
    while (blockIndexes_.size() * kBlock <= p) blockIndexes_.push_back(index);
    index += utf16Units(bytes[p]);
  }
  while (blockIndexes_.size() * kBlock < size) blockIndexes_.push_back(index);
  length_ = index;
}

std::int32_t SafeStringBasedParserInput::utf16IndexOf(std::size_t byteOffset) const noexcept {
  const std::size_t size = content_.size();
  if (byteOffset >= size) return length_;
  if (ascii_) return static_cast<std::int32_t>(byteOffset);
  const auto* bytes = reinterpret_cast<const unsigned char*>(content_.data());
  while (byteOffset > 0 && isContinuation(bytes[byteOffset])) --byteOffset;
  // Stepping back to the lead byte has to come before the choice of block: the character may begin
  // in the previous block, and this block's entry already counts past it.
  std::size_t block = byteOffset / kBlock;
  std::size_t p = block * kBlock;
  while (p < size && isContinuation(bytes[p])) ++p;
  std::int32_t index = blockIndexes_[block];
  while (p < byteOffset) {
    index += utf16Units(bytes[p]);
    p += sequenceLength(bytes[p]);
  }
  return index;
}

std::pair<std::size_t, std::int32_t> SafeStringBasedParserInput::boundaryAtOrBefore(std::int32_t index) const noexcept {
  if (index <= 0) return {0, 0};
  if (index >= length_) return {content_.size(), length_};
  if (ascii_) return {static_cast<std::size_t>(index), index};
  const auto* bytes = reinterpret_cast<const unsigned char*>(content_.data());
  const std::size_t size = content_.size();
  // Entry 0 is 0 and index is positive here, so upper_bound lands past the first entry and the
  // subtraction cannot go below 0.
  auto after = std::upper_bound(blockIndexes_.begin(), blockIndexes_.end(), index);
  std::size_t block = static_cast<std::size_t>(after - blockIndexes_.begin()) - 1;
  std::size_t p = block * kBlock;
  while (p < size && isContinuation(bytes[p])) ++p;
  std::int32_t at = blockIndexes_[block];
  while (p < size) {
    std::int32_t units = utf16Units(bytes[p]);
    // A pair that straddles the index is not consumed, so the result is its start, with at one
    // less than index.
    if (at + units > index) break;
    at += units;
    p += sequenceLength(bytes[p]);
  }
  return {p, at};
}

std::size_t SafeStringBasedParserInput::byteOffsetOf(std::int32_t index) const noexcept {
  return boundaryAtOrBefore(index).first;
}

char16_t SafeStringBasedParserInput::charAt(std::int32_t index) const {
  if (index < 0) throw invalidIndex(index);
  if (index >= length_) return kEndOfInput;
  if (ascii_) return static_cast<char16_t>(content_[static_cast<std::size_t>(index)]);
  auto [p, at] = boundaryAtOrBefore(index);
  char32_t cp = core::decodeUtf8(content_, p);
  if (cp < 0x10000) return static_cast<char16_t>(cp);
  cp -= 0x10000;
  // U+1F600 leaves 0xF600: the high unit is 0xD800 + 0x3D = 0xD83D, the low one 0xDC00 + 0x200 =
  // 0xDE00. The boundary is the pair's start for both halves, so only at == index tells the high
  // one.
  return at == index ? static_cast<char16_t>(0xD800 + (cp >> 10)) : static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
}

std::string SafeStringBasedParserInput::sliceString(std::int32_t start, std::int32_t end) const {
  std::int32_t stop = safeIndex(end);
  if (start < 0 || start > stop) throw invalidIndex(start);
  std::size_t from = byteOffsetOf(start);
  return content_.substr(from, byteOffsetOf(stop) - from);
}

const SafeStringBasedParserInput::LineTable& SafeStringBasedParserInput::lines() const {
  if (linesReady_.load(std::memory_order_acquire)) return lines_;
  std::call_once(linesOnce_, [this] {
    lines_.starts = {-1, 0};
    lines_.byteStarts = {0, 0};
    const auto* bytes = reinterpret_cast<const unsigned char*>(content_.data());
    const std::size_t size = content_.size();
    if (ascii_) {
      // Indices are byte offsets: only the line ends are looked for.
      for (const void* at = std::memchr(bytes, '\n', size); at != nullptr;) {
        const std::size_t p = static_cast<std::size_t>(static_cast<const unsigned char*>(at) - bytes) + 1;
        lines_.starts.push_back(static_cast<std::int32_t>(p));
        lines_.byteStarts.push_back(p);
        // A final "\n" puts p at size: the empty line after it is already recorded, and the search
        // stops.
        at = p < size ? std::memchr(bytes + p, '\n', size - p) : nullptr;
      }
      // Stored last with release order, so a reader that sees true in the acquire load also sees
      // both filled vectors.
      linesReady_.store(true, std::memory_order_release);
      return;
    }
    std::int32_t index = 0;
    for (std::size_t p = 0; p < size;) {
      unsigned char b = bytes[p];
      if (b == '\n') {
        lines_.starts.push_back(index + 1);
        lines_.byteStarts.push_back(p + 1);
      }
      index += utf16Units(b);
      p += sequenceLength(b);
    }
    linesReady_.store(true, std::memory_order_release);
  });
  return lines_;
}

std::int32_t SafeStringBasedParserInput::lineForIndex(std::int32_t index) const {
  const auto& starts = lines().starts;
  auto after = std::upper_bound(starts.begin() + 1, starts.end(), index);
  auto line = static_cast<std::int32_t>(after - starts.begin()) - 1;
  return line < 1 ? 1 : line;
}

std::pair<std::int32_t, std::int32_t> SafeStringBasedParserInput::getLineAndColumn(std::int32_t index) const {
  if (index < 0 || index > length_) throw invalidIndex(index);
  std::int32_t line = lineForIndex(index);
  return {line, index - lines().starts[static_cast<std::size_t>(line)] + 1};
}

std::int32_t SafeStringBasedParserInput::getLineIndex(std::int32_t line) const {
  const auto& starts = lines().starts;
  if (line < 1 || static_cast<std::size_t>(line) >= starts.size()) return -1;
  return starts[static_cast<std::size_t>(line)];
}

std::string SafeStringBasedParserInput::getLine(std::int32_t line) const {
  if (getLineIndex(line) == -1) return "";
  const auto& table = lines();
  auto at = static_cast<std::size_t>(line);
  std::size_t from = table.byteStarts[at];
  std::size_t to = at + 1 < table.byteStarts.size() ? table.byteStarts[at + 1] : content_.size();
  return content_.substr(from, to - from);
}

std::size_t SafeStringBasedParserInput::hashCode() const noexcept {
  std::size_t h = hash_.load(std::memory_order_relaxed);
  // Threads may race here, but each derives the same value from the unchanging text, so relaxed
  // order is enough.
  if (h == 0) {
    h = std::hash<std::string_view>()(content_) | 1;  // 0 marks "not computed"
    hash_.store(h, std::memory_order_relaxed);
  }
  return h;
}

}  // namespace corvane::parser
