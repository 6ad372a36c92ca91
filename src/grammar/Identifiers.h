#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace corvane::grammar {

// The names rule group's constants: the reserved words, which no name may equal.
class Identifiers {
 public:
  // In this order; comparison is exact and case-sensitive.
  static constexpr std::array<std::string_view, 28> reservedWords = {
      "if",     "else", "unless", "using", "---",  "as",    "is",     "null",  "true", "false",
      "default", "case", "fun",   "input", "output", "ns",  "type",   "import", "var",  "and",
      "or",     "throw", "do",    "for",   "yield", "enum", "private", "async"};

  static constexpr bool isReservedWord(std::string_view text) {
    // The text as one integer, compared with the words of its length.
    if (text.size() < 2 || text.size() > 7) return false;
    const std::uint64_t t = packed(text);
    auto any = [t](std::initializer_list<std::string_view> words) {
      for (std::string_view word : words) {
        if (t == packed(word)) return true;
      }
      return false;
    };
    switch (text.size()) {
      case 2: return any({"if", "as", "is", "ns", "or", "do"});
      case 3: return any({"---", "fun", "var", "and", "for"});
      case 4: return any({"else", "null", "true", "case", "type", "enum"});
      case 5: return any({"using", "false", "input", "throw", "yield", "async"});
      case 6: return any({"unless", "output", "import"});
      default: return any({"default", "private"});
    }
  }

 private:
  // Up to eight bytes, the first in the lowest.
  static constexpr std::uint64_t packed(std::string_view text) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      value |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
    }
    return value;
  }
};

static_assert(std::all_of(Identifiers::reservedWords.begin(), Identifiers::reservedWords.end(),
                          [](std::string_view word) { return Identifiers::isReservedWord(word); }));

}  // namespace corvane::grammar
