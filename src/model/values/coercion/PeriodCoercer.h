#pragma once

#include <optional>
#include <string_view>
#include <variant>

#include "model/values/coercion/ValueCoercer.h"
#include "platform/time/Duration.h"
#include "platform/time/Period.h"

namespace corvane::model {

// To Period: a period or duration as it is, or ISO 8601 text. Reads no schema property.
class PeriodCoercer final : public ConvertingCoercer {
 public:
  static const PeriodCoercer& instance();


  // A duration when the text holds an upper-case "T" anywhere, else a period (weeks become
  // days). Throws DateTimeParseError for text of neither form or a count too large.
  static std::variant<platform::Period, platform::Duration> fromString(std::u16string_view text);
  // The same reading without the error: absent for text of neither form.
  static std::optional<std::variant<platform::Period, platform::Duration>> tryFromString(
      std::u16string_view text) noexcept;

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                  Refusal refusal) const override;

 private:
  PeriodCoercer() = default;
};

}  // namespace corvane::model
