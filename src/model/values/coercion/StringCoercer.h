#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/values/Value.h"
#include "model/values/coercion/ValueCoercer.h"

namespace corvane::model {

// Text from every simple kind: a text as it is, dates and times (ISO forms, or a "format" date-time
// pattern in a "locale"), periods, zones, numbers (plain text, or a "format" decimal pattern with
// "locale" and "roundMode"), booleans, URIs, binaries (decoded with the "encoding" character set,
// or in "base" 64 or 16), names and keys (local name), types (name), regular expressions
// (pattern) and namespaces (URI). Optionally restricted to one literal text.
class StringCoercer final : public ConvertingCoercer {
 public:
  explicit StringCoercer(std::optional<std::u16string> literal) : literal_(std::move(literal)) {}

  // The plain text of a number under the execution's stripTrailingZeroes setting: the canonical
  // text when on; otherwise a whole number as integer digits ("2.0" is "2") and a fraction with
  // its scale ("1.50").
  static std::string plainNumberText(const Number& number, EvaluationContext& ctx);
  // The same with the stripTrailingZeroes setting given.
  static std::string plainNumberText(const Number& number, bool stripTrailingZeroes);
  // What the plain String type's coercion answers for a number value held as a 64-bit integer: its
  // digits, located at `location`, without a schema.
  static ValueRef wholeNumberText(std::int64_t value, const parser::LocationCapable& location);

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                  Refusal refusal) const override;

 private:
  std::optional<std::u16string> literal_;
};

}  // namespace corvane::model
