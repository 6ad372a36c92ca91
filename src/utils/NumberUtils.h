#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "platform/math/BigDecimal.h"

namespace corvane::utils {

// Reading the text of a number literal, or of a string coerced to a number, into a 64-bit
// integer or an exact decimal. Pure functions, safe from any thread.
class NumberUtils {
 public:
  static constexpr std::int32_t kParsed = 0;
  static constexpr std::int32_t kOverflow = 1;    // valid digits, value outside 64 bits
  static constexpr std::int32_t kNotANumber = 2;  // not of the accepted form (the empty text too)

  struct ParsingResult {
    // A 64-bit integer or a decimal; empty unless status is kParsed.
    std::optional<std::variant<std::int64_t, platform::BigDecimal>> value;
    std::int32_t status = kNotANumber;

    bool operator==(const ParsingResult&) const = default;
  };

  // The empty text gives kNotANumber; a text with a '.' is read as a decimal; a text of at most
  // 20 characters is tried as a 64-bit integer first and read as a decimal when that fails;
  // longer texts are read as decimals. A text that is no decimal fails with
  // platform::NumberFormatError.
  static ParsingResult fromString(std::string_view text);
  static ParsingResult fromString(std::u16string_view text);
  // The same reading with a text that is no decimal answered as kNotANumber instead of an error;
  // a refused text allocates nothing.
  static ParsingResult tryFromString(std::u16string_view text);

  // An optional '-' followed only by decimal digits, within 64 bits ("007" is 7, "-0" is 0;
  // "+1", blanks, a point or an exponent give kNotANumber). Never fails. kNotANumber is decided
  // at the first character that is not a digit, kOverflow at the first digit that overflows,
  // whichever comes first.
  static ParsingResult parseLong(std::string_view text);
  static ParsingResult parseLong(std::u16string_view text);
  // The same parse without the result record: the status, and the value on kParsed.
  static std::int32_t parseLong(std::string_view text, std::int64_t& value) noexcept;
  static std::int32_t parseLong(std::u16string_view text, std::int64_t& value) noexcept;

  // The exact decimal of the whole text (platform::BigDecimal::parse), digits and scale as
  // written; fails with platform::NumberFormatError.
  static ParsingResult parseBigDecimal(std::string_view text);
  static ParsingResult parseBigDecimal(std::u16string_view text);
  static ParsingResult parseBigNumber(std::string_view text) { return parseBigDecimal(text); }
  static ParsingResult parseBigNumber(std::u16string_view text) { return parseBigDecimal(text); }
};

}  // namespace corvane::utils
