/*
 * Reads number text as a 64-bit integer where it fits and as an exact decimal otherwise. One
 * templated digit loop serves UTF-8 and UTF-16 views and answers a status, writing the value only
 * on success. The string readers try that loop on short texts without a point and hand what it
 * refuses to platform::BigDecimal.
 */
#include "utils/NumberUtils.h"


namespace corvane::utils {

namespace {

// Accumulates in negative numbers, so that the smallest 64-bit value needs no special case.
template <class Char>
std::int32_t parseLongImpl(std::basic_string_view<Char> text, std::int64_t& value) noexcept {
  constexpr std::int64_t kMin = INT64_MIN;
  constexpr std::int64_t kMultMin = kMin / 10;  // -922337203685477580
  const std::size_t n = text.size();
  if (n == 0) return NumberUtils::kNotANumber;
  auto digit = [](Char c) -> int { return c >= Char('0') && c <= Char('9') ? static_cast<int>(c - Char('0')) : -1; };
  bool negative = false;
  // One short of kMin in size, because the final negation of kMin would overflow.
  std::int64_t limit = -INT64_MAX;
  std::int64_t acc = 0;
  std::size_t i = 0;
  if (text[0] == Char('-')) {
    if (n == 1) return NumberUtils::kNotANumber;
    negative = true;
    limit = kMin;
    i = 1;
  } else {
    const int d = digit(text[0]);
    if (d < 0) return NumberUtils::kNotANumber;
    acc = -d;
    i = 1;
  }
  if (i < n) {
    // Two digits at most so far: no overflow possible.
    const int d = digit(text[i]);
    if (d < 0) return NumberUtils::kNotANumber;
    acc = acc * 10 - d;
    ++i;
  }
  for (; i < n; ++i) {
    const int d = digit(text[i]);
    if (d < 0) return NumberUtils::kNotANumber;
    // Tested before multiplying, as signed overflow is undefined. At exactly kMultMin the product
    // is -9223372036854775800 and the next check decides by the last digit: 7 fits either sign, 8
    // only after '-', 9 neither.
    if (acc < kMultMin) return NumberUtils::kOverflow;
    acc *= 10;
    if (acc < limit + d) return NumberUtils::kOverflow;
    acc -= d;
  }
  value = negative ? acc : -acc;
  return NumberUtils::kParsed;
}

NumberUtils::ParsingResult longResult(std::int32_t status, std::int64_t value) {
  NumberUtils::ParsingResult r;
  r.status = status;
  // Without a parse the value stays empty, so two failed results compare equal when their statuses
  // do.
  if (status == NumberUtils::kParsed) r.value = value;
  return r;
}

NumberUtils::ParsingResult decimalResult(platform::BigDecimal value) {
  NumberUtils::ParsingResult r;
  r.status = NumberUtils::kParsed;
  r.value = std::move(value);
  return r;
}

// A text of at most 20 characters without a point that is a 64-bit integer.
template <class Char>
bool readsAsLong(std::basic_string_view<Char> text, std::int64_t& value) noexcept {
  // The longest 64-bit text without extra zeros, "-9223372036854775808", has 20 characters. A
  // zero-padded longer text becomes a decimal even when its value is small.
  return text.find(Char('.')) == std::basic_string_view<Char>::npos && text.size() <= 20 &&
         parseLongImpl(text, value) == NumberUtils::kParsed;
}

template <class Char>
NumberUtils::ParsingResult fromStringImpl(std::basic_string_view<Char> text) {
  if (text.empty()) return NumberUtils::ParsingResult{};
  std::int64_t value = 0;
  // Overflow falls through as well: "9223372036854775808" is refused here and comes back as a
  // decimal.
  if (readsAsLong(text, value)) return longResult(NumberUtils::kParsed, value);
  return NumberUtils::parseBigDecimal(text);
}

}  // namespace

NumberUtils::ParsingResult NumberUtils::fromString(std::string_view text) { return fromStringImpl(text); }
NumberUtils::ParsingResult NumberUtils::fromString(std::u16string_view text) { return fromStringImpl(text); }

NumberUtils::ParsingResult NumberUtils::tryFromString(std::u16string_view text) {
  if (text.empty()) return ParsingResult{};
  std::int64_t value = 0;
  if (readsAsLong(text, value)) return longResult(kParsed, value);
  std::optional<platform::BigDecimal> decimal = platform::BigDecimal::tryParse(text);
  // The default result already carries kNotANumber and no value.
  if (!decimal) return ParsingResult{};
  return decimalResult(*std::move(decimal));
}

NumberUtils::ParsingResult NumberUtils::parseLong(std::string_view text) {
  std::int64_t value = 0;
  const std::int32_t status = parseLongImpl(text, value);
  return longResult(status, value);
}
NumberUtils::ParsingResult NumberUtils::parseLong(std::u16string_view text) {
  std::int64_t value = 0;
  const std::int32_t status = parseLongImpl(text, value);
  return longResult(status, value);
}
// The caller's value is left untouched unless the status is kParsed.
std::int32_t NumberUtils::parseLong(std::string_view text, std::int64_t& value) noexcept {
  return parseLongImpl(text, value);
}
std::int32_t NumberUtils::parseLong(std::u16string_view text, std::int64_t& value) noexcept {
  return parseLongImpl(text, value);
}

NumberUtils::ParsingResult NumberUtils::parseBigDecimal(std::string_view text) {
  return decimalResult(platform::BigDecimal::parse(text));
}
NumberUtils::ParsingResult NumberUtils::parseBigDecimal(std::u16string_view text) {
  return decimalResult(platform::BigDecimal::parse(text));
}

}  // namespace corvane::utils
