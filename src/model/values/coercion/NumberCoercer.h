#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "model/values/Value.h"
#include "model/values/coercion/ValueCoercer.h"

namespace corvane::model {

// Numbers from numbers, date-times (seconds or milliseconds since the epoch, by "unit"), periods
// (a count in the "unit"), texts, keys and names (plain number text, or a "format" decimal pattern
// in a "locale") and binaries (the first byte, -1 when empty). Optionally restricted to one
// literal number.
class NumberCoercer final : public ConvertingCoercer {
 public:
  explicit NumberCoercer(std::optional<Number> literal) : literal_(std::move(literal)) {}

  // The number a text reads as: without a format, number-literal text (InvalidNumberException
  // otherwise, or absent under Refusal::Answer); with one, the start of the text read through the
  // decimal pattern as an exact decimal (InvalidNumberFormatException for any failure).
  static std::optional<Number> parseNumber(std::u16string_view text, const SchemaRef& schema,
                                           const parser::LocationCapable& location, EvaluationContext& ctx,
                                           Refusal refusal = Refusal::Raise);

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                  Refusal refusal) const override;

 private:
  std::optional<Number> literal_;
};

}  // namespace corvane::model
