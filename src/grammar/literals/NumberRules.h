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

}  // namespace corvane::grammar
