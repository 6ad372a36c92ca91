#include "utils/CorvaneVersion.h"

#include <limits>
#include <stdexcept>
#include <vector>

namespace corvane::utils {
namespace {

// An optional sign and one or more decimal digits, within the 32-bit range.
std::int32_t parseInt32(std::string_view text) {
  auto fail = [&]() -> std::int32_t {
    throw std::invalid_argument("For input string: \"" + std::string(text) + "\"");
  };
  std::size_t pos = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    pos = 1;
  }
  if (pos == text.size()) return fail();
  std::int64_t value = 0;
  const std::int64_t limit = negative ? -std::int64_t(std::numeric_limits<std::int32_t>::min())
                                      : std::numeric_limits<std::int32_t>::max();
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c < '0' || c > '9') return fail();
    value = value * 10 + (c - '0');
    if (value > limit) return fail();
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

// Splits at every '.', dropping empty pieces at the end only.
std::vector<std::string_view> splitAtDots(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    pieces.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  while (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  // The empty text is one empty piece.
  if (text.empty()) pieces.emplace_back();
  return pieces;
}

[[noreturn]] void missingPiece(std::size_t index, std::size_t count) {
  throw std::out_of_range("Index " + std::to_string(index) + " out of bounds for length " + std::to_string(count));
}

}  // namespace

CorvaneVersion CorvaneVersion::apply(std::string_view text) {
  auto pieces = splitAtDots(text);
  if (pieces.empty()) missingPiece(0, 0);
  std::int32_t major = parseInt32(pieces[0]);
  if (pieces.size() < 2) missingPiece(1, pieces.size());
  std::int32_t minor = parseInt32(pieces[1]);
  return {major, minor};
}

const CorvaneVersion& CorvaneVersion::engine() {
  static const CorvaneVersion version = apply("2.12.2");
  return version;
}

std::string CorvaneVersion::toString() const { return std::to_string(major_) + "." + std::to_string(minor_); }

}  // namespace corvane::utils
