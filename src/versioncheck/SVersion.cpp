/*
 * Turns version text into an SVersion, and an SVersion back into text or a hash value. The parse
 * walks the text once with a single cursor, pos, which readNumber and readIdentifiers take by
 * reference and move forward, so they must be called in the order in which the parts stand. A
 * helper that fails may leave pos anywhere, and fromString then gives up at once.
 */
#include "versioncheck/SVersion.h"

#include <limits>

namespace corvane::versioncheck {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentifierChar(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Reads "0" or a digit run without a leading zero at text[pos], advancing pos.
std::optional<std::int32_t> readNumber(std::string_view text, std::size_t& pos) {
  std::size_t start = pos;
  while (pos < text.size() && isDigit(text[pos])) ++pos;
  std::size_t length = pos - start;
  // A lone "0" passes; an empty run and "01" do not.
  if (length == 0 || (length > 1 && text[start] == '0')) return std::nullopt;
  std::int64_t value = 0;
  for (std::size_t i = start; i < pos; ++i) {
    value = value * 10 + (text[i] - '0');
    // Tested after each digit, so value cannot overflow 64 bits however long the run is:
    // 2147483647 is read, 2147483648 is refused.
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

// A dot-separated list of non-empty identifiers of [0-9A-Za-z-] ending at the end of the text or
// at stop. Pre-release identifiers made only of digits must not have a leading zero.
bool readIdentifiers(std::string_view text, std::size_t& pos, bool preRelease, char stop) {
  while (true) {
    std::size_t start = pos;
    bool digitsOnly = true;
    while (pos < text.size() && isIdentifierChar(text[pos])) digitsOnly &= isDigit(text[pos++]);
    std::size_t length = pos - start;
    if (length == 0) return false;
    // 1.0.0-01 fails here, while 1.0.0-0a and 1.0.0+01 pass.
    if (preRelease && digitsOnly && length > 1 && text[start] == '0') return false;
    if (pos == text.size() || text[pos] == stop) return true;
    if (text[pos] != '.') return false;
    ++pos;
  }
}

}  // namespace

std::optional<SVersion> SVersion::fromString(std::string_view text) {
  std::size_t pos = 0;
  std::int32_t parts[3];
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    auto number = readNumber(text, pos);
    if (!number) return std::nullopt;
    parts[i] = *number;
  }
  if (pos < text.size() && text[pos] == '-') {
    ++pos;
    if (!readIdentifiers(text, pos, true, '+')) return std::nullopt;
  }
  if (pos < text.size() && text[pos] == '+') {
    ++pos;
    if (!readIdentifiers(text, pos, false, '\0')) return std::nullopt;
  }
  // Catches leftover text, such as the x of 1.2.3x.
  if (pos != text.size()) return std::nullopt;
  return SVersion(parts[0], parts[1], parts[2]);
}

std::string SVersion::semVerString() const {
  return std::to_string(major_) + "." + std::to_string(minor_) + "." + std::to_string(patch_);
}

std::string SVersion::toString() const {
  return "SVersion(" + std::to_string(major_) + "," + std::to_string(minor_) + "," + std::to_string(patch_) + ")";
}

// 2.4.0 gives (2 * 31 + 4) * 31 + 0 = 2046. Only the fields that equality compares take part, so
// equal versions hash alike.
std::size_t SVersion::hash() const noexcept {
  std::size_t h = static_cast<std::uint32_t>(major_);
  h = h * 31 + static_cast<std::uint32_t>(minor_);
  return h * 31 + static_cast<std::uint32_t>(patch_);
}

}  // namespace corvane::versioncheck
