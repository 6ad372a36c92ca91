/*
 * Reads the numbers of version directives as text and decides from them whether a version is
 * supported and how strictly misplaced directives are treated. The two checks compare saturated
 * 32-bit values, while the diagnostic prints the digits from the text, so an oversized number is
 * shown in full even though it was compared as a capped one.
 */
#include "parser/messages/VersionRules.h"

#include <limits>

#include "parser/messages/Diagnostics.h"

namespace corvane::parser {

namespace {

// The digits after an optional minus, or empty when the text is not a decimal integer.
std::string_view digitsOf(std::string_view text, bool& negative) {
  negative = !text.empty() && text.front() == '-';
  std::string_view digits = negative ? text.substr(1) : text;
  if (digits.empty()) return {};
  for (char c : digits)
    if (c < '0' || c > '9') return {};
  return digits;
}

}  // namespace

std::optional<std::int32_t> DirectiveVersionNumber::value(std::string_view text) {
  bool negative = false;
  std::string_view digits = digitsOf(text, negative);
  if (digits.empty()) return std::nullopt;
  constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
  std::int64_t v = 0;
  for (char c : digits) {
    v = v * 10 + (c - '0');
    // Stopping here keeps v at or below limit before each multiplication, so the 64-bit product
    // cannot overflow. "2147483648" ends as 2147483647, while "-2147483648" becomes limit + 1 and
    // is negated to exactly -2147483648.
    if (v > limit) {
      v = limit + (negative ? 1 : 0);
      break;
    }
  }
  return static_cast<std::int32_t>(negative ? -v : v);
}

std::string DirectiveVersionNumber::printed(std::string_view text) {
  bool negative = false;
  std::string_view digits = digitsOf(text, negative);
  if (digits.empty()) return std::string(text);
  std::size_t first = digits.find_first_not_of('0');
  // Returning before the sign is written is what turns "-0" into "0".
  if (first == std::string_view::npos) return "0";
  std::string out(negative ? "-" : "");
  out += digits.substr(first);
  return out;
}

Ref<InvalidCorvVersion> checkCorvVersion(std::string_view major, std::string_view minor,
                                         const utils::CorvaneVersion& engine) {
  std::optional<std::int32_t> ma = DirectiveVersionNumber::value(major);
  std::optional<std::int32_t> mi = DirectiveVersionNumber::value(minor);
  if (ma && mi && *ma == engine.major() && *mi <= engine.minor()) return nullptr;
  return InvalidCorvVersion::make(
      engine.toString(), DirectiveVersionNumber::printed(major) + "." + DirectiveVersionNumber::printed(minor));
}

bool syntaxDirectiveFindingsAreErrors(std::string_view major, std::string_view minor) {
  std::optional<std::int32_t> ma = DirectiveVersionNumber::value(major);
  std::optional<std::int32_t> mi = DirectiveVersionNumber::value(minor);
  if (!ma) return false;
  // A major above 2 decides alone, whatever the minor holds; with major 2 an unreadable minor
  // gives false.
  return *ma > 2 || (*ma == 2 && mi && *mi >= 5);
}

}  // namespace corvane::parser
