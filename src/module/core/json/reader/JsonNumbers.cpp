#include "module/core/json/reader/JsonNumbers.h"

#include <cstdint>

#include "platform/math/MathContext.h"

namespace corvane::module {

model::Number jsonNumber(std::string_view text, bool decimal) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string_view body = negative ? text.substr(1) : text;
  // At most 18 digits fit a signed 64-bit integer whatever they are.
  if (!decimal && body.size() <= 18) {
    std::int64_t value = 0;
    for (char c : body) value = value * 10 + (c - '0');
    return model::Number(negative ? -value : value);
  }
  if (decimal && body.size() <= 19 && body.find_first_of("eE") == std::string_view::npos) {
    std::int64_t unscaled = 0;
    std::int32_t scale = 0;
    bool fraction = false;
    for (char c : body) {
      if (c == '.') {
        fraction = true;
        continue;
      }
      unscaled = unscaled * 10 + (c - '0');
      if (fraction) ++scale;
    }
    // The digits of a plain decimal are at most 18, well within the 34 of the decimal context
    // that the shared conversion gives such texts.
    return model::Number::decimal128(negative ? -unscaled : unscaled, scale);
  }
  return model::Number::parse(text);
}

}  // namespace corvane::module
