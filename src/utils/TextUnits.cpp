/*
 * Finds cut positions in UTF-8 text by decoding from the front and counting the UTF-16 units of
 * each character.
 */
#include "utils/TextUnits.h"

namespace corvane::utils::text {
namespace {

std::size_t unitsOf(char32_t codePoint) { return codePoint >= 0x10000 && codePoint <= 0x10FFFF ? 2 : 1; }

}  // namespace

std::size_t prefixEnd(std::string_view s, std::size_t n) {
  std::size_t pos = 0, units = 0;
  while (pos < s.size()) {
    std::size_t next = pos;
    std::size_t width = unitsOf(core::decodeUtf8(s, next));
    if (units + width > n) break;
    units += width;
    pos = next;
  }
  return pos;
}

std::size_t suffixStart(std::string_view s, std::size_t n) {
  std::size_t remaining = unitLength(s);
  std::size_t pos = 0;
  // A character across the cut is dropped whole: 3 units left, n = 2 and a two-unit character
  // leave 1.
  while (remaining > n) {
    remaining -= unitsOf(core::decodeUtf8(s, pos));
  }
  return pos;
}

}  // namespace corvane::utils::text
