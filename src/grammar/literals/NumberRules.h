#pragma once

// The parts of a number literal: plain rule types that push nothing, shared by the number literal,
// the version directive and the period literals. Include where rules are written.

#include <string_view>

#include "grammar/Harness.h"

namespace corvane::grammar {

// ASCII digits only: no digit of another script starts or continues a number.
struct Digit : pegtl::range<'0', '9'> {
  static constexpr std::string_view corvane_label = "Digit";
};
struct Digit19 : pegtl::range<'1', '9'> {
  static constexpr std::string_view corvane_label = "Digit19";
};

// One or more digits.
struct digits : named<"digits", pegtl::plus<Digit>> {};
// An optional "-", then a single digit or several digits not starting with 0 ("0123" is "0"
// followed by other text).
struct integer : named<"integer", pegtl::opt<pegtl::one<'-'>>, pegtl::sor<pegtl::seq<Digit19, digits>, Digit>> {};
// "." and digits; a point without a digit after it is not a fraction.
struct frac : named<"frac", pegtl::one<'.'>, digits> {};
// "e" in either case, an optional sign, digits.
struct exp : named<"exp", pegtl::istring<'e'>, pegtl::opt<pegtl::one<'+', '-'>>, digits> {};

namespace detail {

// The number's text read directly: an optional "-", "0" or digits not starting with 0, an
// optional fraction and exponent (each only with a digit after its "." or its "e" and sign).
constexpr bool isDigitChar(char c) { return c >= '0' && c <= '9'; }
constexpr const char* skipDigits(const char* p, const char* end) {
  while (p < end && isDigitChar(*p)) ++p;
  return p;
}
constexpr const char* scanNumberText(const char* p, const char* end) {
  if (p < end && *p == '-') ++p;
  if (p == end || !isDigitChar(*p)) return nullptr;
  p = *p == '0' ? p + 1 : skipDigits(p + 1, end);
  if (p < end && *p == '.' && p + 1 < end && isDigitChar(p[1])) p = skipDigits(p + 2, end);
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* digits = p + 1 < end && (p[1] == '+' || p[1] == '-') ? p + 2 : p + 1;
    if (digits < end && isDigitChar(*digits)) p = skipDigits(digits + 1, end);
  }
  return p;
}
// The composed rules look at most two characters past the number (a "." or an "e" and its sign
// before the digit that is missing), or past its start where none stands.
constexpr const char* numberTextReach(const char* p, const char* end, const char* matched) {
  const char* from = matched ? matched : p;
  return end - from > 3 ? from + 3 : end;
}

}  // namespace detail

}  // namespace corvane::grammar
