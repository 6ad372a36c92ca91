#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "grammar/SourceText.h"
#include "parser/SafeStringBasedParserInput.h"

namespace corvane::grammar {

// The positions hook over the front end's parser input, for a grammar run over
// SourceText::fromUtf8(input.content()). Should the content still begin with a byte-order mark,
// the mark is not part of the parsed text and indices, like byte offsets, start after it.
class ParserInputPositions final : public SourcePositions {
 public:
  ParserInputPositions(const parser::SafeStringBasedParserInput& input, const SourceText& source)
      : input_(input),
        bomBytes_(source.bomBytes()),
        bomUnits_(source.bomBytes() > 0 ? 1 : 0),
        ascii_(bomBytes_ == 0 && input.isAscii()) {}

  std::uint32_t utf16Index(std::size_t byteOffset) const override {
    return static_cast<std::uint32_t>(input_.utf16IndexOf(byteOffset + bomBytes_) - bomUnits_);
  }

  LineColumn lineColumn(std::size_t byteOffset) const override {
    auto [line, column] = input_.getLineAndColumn(input_.utf16IndexOf(byteOffset + bomBytes_));
    if (line == 1) column -= bomUnits_;
    return {static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(column)};
  }

  bool identity() const override { return ascii_; }

 private:
  const parser::SafeStringBasedParserInput& input_;
  std::size_t bomBytes_;
  std::int32_t bomUnits_;
  bool ascii_;
};

}  // namespace corvane::grammar
