#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace corvane::grammar {

// A half-open range of UTF-16 code-unit indices into the parsed text.
struct Span {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  bool operator==(const Span&) const = default;
};

// 1-based line and column; columns count UTF-16 code units, lines end at "\n" only (a "\r" is an
// ordinary character of its line).
struct LineColumn {
  std::uint32_t line = 1;
  std::uint32_t column = 1;
  bool operator==(const LineColumn&) const = default;
};

// A position in the parsed text, in both the byte and the character measures.
struct TextPosition {
  std::size_t byteOffset = 0;  // into SourceText::text()
  std::uint32_t index = 0;     // 0-based UTF-16 code-unit index
  std::uint32_t line = 1;
  std::uint32_t column = 1;
  bool operator==(const TextPosition&) const = default;
};

// The UTF-8 text a grammar runs over. A leading byte-order mark is not part of it: index 0 (byte
// and character) is the first character after the mark, exactly as in the decoded UTF-16 content
// the rest of the engine sees. `bomBytes()` tells how far the text starts into the original buffer.
class SourceText {
 public:
  SourceText() = default;
  static SourceText fromUtf8(std::string_view raw);

  std::string_view text() const { return text_; }
  std::size_t size() const { return text_.size(); }
  std::size_t bomBytes() const { return bomBytes_; }

 private:
  std::string_view text_;
  std::size_t bomBytes_ = 0;
};

// The hook through which the harness turns byte offsets into the positions nodes and messages
// carry. Offsets are into SourceText::text(); an offset inside a multi-byte character maps to the
// index of that character. The parser input of the front end implements it over its own line
// index; Utf16OffsetTable is a self-contained implementation.
class SourcePositions {
 public:
  virtual ~SourcePositions() = default;
  virtual std::uint32_t utf16Index(std::size_t byteOffset) const = 0;
  virtual LineColumn lineColumn(std::size_t byteOffset) const = 0;
  // True when every byte offset up to the text's end is its own UTF-16 index (an ASCII text), so
  // that callers may skip the lookup.
  virtual bool identity() const { return false; }
};

// Byte offset to UTF-16 index over one text, counting characters as core::toUtf16 decodes them
// (a malformed sequence is one U+FFFD). A pure-ASCII text needs no table at all; otherwise the
// text is cut into 64-byte blocks, each remembering the index of its first character boundary
// and whether it is all ASCII, so that a lookup decodes at most one block. Line starts are
// recorded on construction. Immutable once built, so it may be shared between threads.
class Utf16OffsetTable final : public SourcePositions {
 public:
  explicit Utf16OffsetTable(std::string_view text);

  std::uint32_t utf16Index(std::size_t byteOffset) const override;
  LineColumn lineColumn(std::size_t byteOffset) const override;
  bool identity() const override { return ascii_; }
  std::uint32_t utf16Length() const { return length_; }

 private:
  static constexpr std::size_t kBlockBits = 6;
  static constexpr std::size_t kBlock = std::size_t{1} << kBlockBits;
  struct Block {
    std::uint32_t index;     // UTF-16 index of the first character boundary in the block
    std::uint8_t skip;       // bytes from the block start to that boundary (0..3)
    bool ascii;              // every byte of the block is below 0x80
  };

  std::string_view text_;
  std::uint32_t length_ = 0;
  bool ascii_ = true;
  std::vector<Block> blocks_;
  std::vector<std::size_t> lineStarts_;  // byte offsets; lineStarts_[0] == 0
};

}  // namespace corvane::grammar
