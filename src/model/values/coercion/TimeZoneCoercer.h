#pragma once

#include <optional>
#include <string_view>

#include "model/values/coercion/ValueCoercer.h"
#include "platform/time/ZoneId.h"

namespace corvane::model {

// To TimeZone: a zone as it is, the offset of a date-time or a time (never its region), or text
// in one of the fixed forms. Reads no schema property.
class TimeZoneCoercer final : public ConvertingCoercer {
 public:
  static const TimeZoneCoercer& instance();


  // The offset of an ISO zoned date-time or offset time, an offset id, then a zone id (the 28
  // three-letter aliases first becoming their regions); nothing for other text.
  static std::optional<platform::ZoneId> fromString(std::u16string_view text);

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                  Refusal refusal) const override;

 private:
  TimeZoneCoercer() = default;
};

}  // namespace corvane::model
