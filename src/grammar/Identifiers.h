#pragma once

#include <algorithm>
#include <array>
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
    if (text.size() < 2 || text.size() > 7) return false;  // the shortest and longest words
    // Length and first character first: most names differ from every word there.
    return std::any_of(reservedWords.begin(), reservedWords.end(), [text](std::string_view word) {
      return word.size() == text.size() && word.front() == text.front() && word == text;
    });
  }
};

}  // namespace corvane::grammar
