#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <type_traits>

namespace corvane::grammar {

// The names rule group's constants: the reserved words, which no name may equal.
class Identifiers {
 public:
  // In this order; comparison is exact and case-sensitive.
  static constexpr std::array<std::string_view, 28> reservedWords = {
      "if",     "else", "unless", "using", "---",  "as",    "is",     "null",  "true", "false",
      "default", "case", "fun",   "input", "output", "ns",  "type",   "import", "var",  "and",
      "or",     "throw", "do",    "for",   "yield", "enum", "private", "async"};

  static constexpr bool isReservedWord(std::string_view text);
};

namespace detail {
inline constexpr std::size_t kLongestReservedWord = 7;
inline constexpr std::size_t kMostReservedWordsOfOneLength = 6;
// Up to eight bytes as one integer, the first in the lowest.
constexpr std::uint64_t packedWord(std::string_view text) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
  }
  return value;
}
// The reserved words of each length, packed; unused places hold all ones, which no text of up to
// seven bytes packs to.
using PackedWords = std::array<std::array<std::uint64_t, kMostReservedWordsOfOneLength>, kLongestReservedWord + 1>;
constexpr PackedWords packedReservedWords() {
  PackedWords table{};
  for (auto& row : table) row.fill(~std::uint64_t{0});
  std::array<std::size_t, kLongestReservedWord + 1> used{};
  for (std::string_view word : Identifiers::reservedWords) table[word.size()][used[word.size()]++] = packedWord(word);
  return table;
}
inline constexpr PackedWords kPackedReservedWords = packedReservedWords();
}  // namespace detail

namespace detail {
// packedWord of two to seven bytes, read as two loads that may overlap (the bytes they share are
// the same) instead of a byte at a time.
inline std::uint64_t loadPackedWord(const char* p, std::size_t size) {
  if (size < 4) {
    std::uint16_t first;
    std::memcpy(&first, p, 2);
    return size == 2 ? first : first | static_cast<std::uint64_t>(static_cast<unsigned char>(p[2])) << 16;
  }
  std::uint32_t low, high;
  std::memcpy(&low, p, 4);
  std::memcpy(&high, p + size - 4, 4);
  return low | static_cast<std::uint64_t>(high) << (8 * (size - 4));
}
}  // namespace detail

// The text as one integer, compared with the words of its length.
constexpr bool Identifiers::isReservedWord(std::string_view text) {
  if (text.size() < 2 || text.size() > detail::kLongestReservedWord) return false;
  // The loads pack the first byte lowest where the machine stores it so. (Not const: a const integer's
  // initializer is tried as a constant first, where the test would always hold.)
  std::uint64_t t = std::is_constant_evaluated() || std::endian::native != std::endian::little
                        ? detail::packedWord(text)
                        : detail::loadPackedWord(text.data(), text.size());
  for (std::uint64_t word : detail::kPackedReservedWords[text.size()]) {
    if (word == t) return true;
  }
  return false;
}

static_assert(!Identifiers::isReservedWord("iff") && !Identifiers::isReservedWord("privat") &&
              !Identifiers::isReservedWord(std::string_view("\0\0", 2)) && !Identifiers::isReservedWord("defaults"));
static_assert(std::all_of(Identifiers::reservedWords.begin(), Identifiers::reservedWords.end(),
                          [](std::string_view word) { return Identifiers::isReservedWord(word); }));

}  // namespace corvane::grammar
