#pragma once

#include <algorithm>
#include <array>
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
    // By length, so that a name is compared with a few words of its length only.
    auto any = [text](std::initializer_list<std::string_view> words) {
      for (std::string_view word : words) {
        if (text == word) return true;
      }
      return false;
    };
    switch (text.size()) {
      case 2: return any({"if", "as", "is", "ns", "or", "do"});
      case 3: return any({"---", "fun", "var", "and", "for"});
      case 4: return any({"else", "null", "true", "case", "type", "enum"});
      case 5: return any({"using", "false", "input", "throw", "yield", "async"});
      case 6: return any({"unless", "output", "import"});
      case 7: return any({"default", "private"});
      default: return false;
    }
  }
};

static_assert(std::all_of(Identifiers::reservedWords.begin(), Identifiers::reservedWords.end(),
                          [](std::string_view word) { return Identifiers::isReservedWord(word); }));

}  // namespace corvane::grammar
