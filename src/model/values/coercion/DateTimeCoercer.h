#pragma once

#include "model/values/coercion/TemporalCoercer.h"
#include "platform/time/ZonedDateTime.h"

namespace corvane::model {

// To DateTime: a number of seconds (or, with `unit`, milliseconds) since the epoch at UTC, a
// date-time as it is, a local date-time at UTC, or text (pattern or standard forms).
class DateTimeCoercer final : public TemporalCoercer<platform::ZonedDateTime> {
 public:
  static const DateTimeCoercer& instance();

  TypeKind targetType() const override { return TypeKind::DateTime; }
  Query query(std::u16string_view) const override { return from_; }
  // ISO zoned date-time, then ISO local date-time at UTC.
  std::optional<platform::ZonedDateTime> fallbackStringCoercion(std::u16string_view text) const override;

  // The number as whole seconds (or milliseconds with `unit` "milliseconds"), the fraction
  // dropped, at UTC. A `unit` other than "seconds" or "milliseconds" (in any case) raises
  // InvalidUnitException; a number outside the representable instants is refused.
  platform::ZonedDateTime numberCoercion(const ValueRef& value, const SchemaRef& schema,
                                         const parser::LocationCapable& location, EvaluationContext& ctx) const;

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                  Refusal refusal) const override;

 private:
  DateTimeCoercer();
  Query from_;
};

}  // namespace corvane::model
