/*
 * Strips a byte-order mark from UTF-8 text and translates byte offsets into UTF-16 indices and
 * line and column numbers. The table's constructor scans the text once, noting line starts and,
 * for text beyond ASCII, the UTF-16 index at block borders. A lookup then starts from its block's
 * entry and decodes at most a short stretch. Columns are the difference of two such lookups.
 */
#include "grammar/SourceText.h"

#include <algorithm>
#include <cstring>

#include "core/Utf.h"

namespace corvane::grammar {

SourceText SourceText::fromUtf8(std::string_view raw) {
  SourceText source;
  if (raw.size() >= 3 && std::memcmp(raw.data(), "\xEF\xBB\xBF", 3) == 0) {
    source.bomBytes_ = 3;
    raw.remove_prefix(3);
  }
  source.text_ = raw;
  return source;
}

namespace {

// U+FFFF takes one unit and U+10000 two, a surrogate pair.
std::uint32_t unitsOf(char32_t codePoint) { return codePoint >= 0x10000 && codePoint <= 0x10FFFF ? 2 : 1; }

}  // namespace

Utf16OffsetTable::Utf16OffsetTable(std::string_view text) : text_(text) {
  lineStarts_.push_back(0);
  for (const char* p = text.data(); (p = static_cast<const char*>(std::memchr(p, '\n', text.data() + text.size() - p)));) {
    ++p;
    lineStarts_.push_back(static_cast<std::size_t>(p - text.data()));
  }

  ascii_ = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii_) {
    length_ = static_cast<std::uint32_t>(text.size());
    return;
  }

  const std::size_t blockCount = (text.size() + kBlock - 1) / kBlock;
  blocks_.resize(blockCount);
  for (std::size_t k = 0; k < blockCount; ++k) {
    const std::size_t from = k * kBlock, to = std::min(text.size(), from + kBlock);
    blocks_[k].ascii = std::all_of(text.begin() + from, text.begin() + to,
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  }
  std::uint32_t index = 0;
  std::size_t nextBlock = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    // A character can straddle a border. If three bytes start one byte before it, `pos` lands two
    // bytes past it, so `skip` is 2 and `index` belongs to that later byte.
    while (nextBlock < blockCount && nextBlock * kBlock <= pos) {
      blocks_[nextBlock].index = index;
      blocks_[nextBlock].skip = static_cast<std::uint8_t>(pos - nextBlock * kBlock);
      ++nextBlock;
    }
    index += unitsOf(core::decodeUtf8(text, pos));
  }
  length_ = index;
}

std::uint32_t Utf16OffsetTable::utf16Index(std::size_t byteOffset) const {
  if (byteOffset >= text_.size()) return length_;
  if (ascii_) return static_cast<std::uint32_t>(byteOffset);
  std::size_t k = byteOffset >> kBlockBits;
  std::size_t start = k * kBlock + blocks_[k].skip;
  if (byteOffset < start) {  // inside a character that began in the previous block
    --k;
    start = k * kBlock + blocks_[k].skip;
  }
  std::uint32_t index = blocks_[k].index;
  if (blocks_[k].ascii) return index + static_cast<std::uint32_t>(byteOffset - start);
  for (std::size_t pos = start; pos < byteOffset;) {
    std::size_t next = pos;
    std::uint32_t units = unitsOf(core::decodeUtf8(text_, next));
    // An offset inside a character gets the index of its start: in "aéb" offsets 1 and 2 both give
    // 1.
    if (next > byteOffset) break;  // the offset lies inside this character
    index += units;
    pos = next;
  }
  return index;
}

LineColumn Utf16OffsetTable::lineColumn(std::size_t byteOffset) const {
  byteOffset = std::min(byteOffset, text_.size());
  auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), byteOffset);
  auto line = static_cast<std::uint32_t>(after - lineStarts_.begin());
  std::size_t lineStart = *(after - 1);
  return {line, utf16Index(byteOffset) - utf16Index(lineStart) + 1};
}

}  // namespace corvane::grammar
