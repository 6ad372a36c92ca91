#pragma once

#include <string_view>

#include "model/values/math/Number.h"

namespace corvane::module {

// The exact number of a JSON number text (one that follows the JSON grammar): an integer text
// in the signed 64-bit range is a 64-bit integer, another integer text a big integer, a text with
// a fraction or an exponent an exact decimal with the scale it is written with ("1.50" keeps two
// places, "1e2" is 1E+2), as the shared conversion of number texts makes them; short texts are
// converted without it. An exponent beyond a 32-bit scale fails with platform::NumberFormatError
// (or platform::ArithmeticError).
model::Number jsonNumber(std::string_view text, bool decimal);

}  // namespace corvane::module
