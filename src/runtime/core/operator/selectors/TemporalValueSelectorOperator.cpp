/*
 * Answers a name selected on a date, time, duration or period with a number or, for a zoned
 * receiver's offset, a time zone. Both select methods first turn the key into a qualified name,
 * then evaluate the receiver and look the name up through DateFieldHelper. A name that yields
 * nothing ends in DateFieldHelper::unknownName. Neither operator keeps state between calls.
 */
#include "runtime/core/operator/selectors/TemporalValueSelectorOperator.h"

#include "model/structure/ObjectSeq.h"
#include "model/values/NumberValue.h"
#include "model/values/TemporalValues.h"
#include "platform/time/TemporalAccessor.h"
#include "runtime/core/operator/selectors/DateFieldHelper.h"

namespace corvane::runtime {

namespace {

// Four types are probed in turn and whatever is left is read as an OffsetTime, so a further
// temporal type needs its own probe before the last line.
platform::TemporalAccessor temporalPartsOf(const model::Content& content) {
  if (const auto* v = content.getIf<platform::ZonedDateTime>()) return *v;
  if (const auto* v = content.getIf<platform::LocalDateTime>()) return *v;
  if (const auto* v = content.getIf<platform::LocalDate>()) return *v;
  if (const auto* v = content.getIf<platform::LocalTime>()) return *v;
  return content.as<platform::OffsetTime>();
}

ValueRef fieldNumber(std::int64_t value) { return model::NumberValue::apply(value); }

}  // namespace

Selection TemporalValueSelectorOperator::select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const {
  const model::QualifiedName name = model::ObjectSeq::nameOf(*rhs, ctx);
  const platform::TemporalAccessor parts = temporalPartsOf(lhs->evaluate(ctx));
  const bool zoned = receiverKind() == TypeKind::DateTime || receiverKind() == TypeKind::Time;
  // Tested ahead of the field lookup because the answer is a zone value, not a number; for the
  // other receiver kinds the name goes on to that lookup.
  if (zoned && name.name() == u"timezone") {
    return ValueRef(makeRef<const model::TimeZoneValue>(platform::ZoneId(*parts.offset)));
  }
  const std::optional<platform::TemporalField> field = DateFieldHelper::temporalField(name);
  // The support check comes before get, so a known field that this value lacks fails just like an
  // unknown name.
  if (!field || !parts.isSupported(*field)) return DateFieldHelper::unknownName(name);
  return fieldNumber(parts.get(*field));
}

Selection PeriodValueSelectorOperator::select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const {
  const model::QualifiedName name = model::ObjectSeq::nameOf(*rhs, ctx);
  const model::Content amount = lhs->evaluate(ctx);
  const std::u16string& local = name.name();
  if (const auto* duration = amount.getIf<platform::Duration>()) {
    // For 93784 seconds the parts are 1 day, 2 hours, 3 minutes and 4 secs. Division truncates
    // toward zero, so -90 gives -1 minutes and -30 secs.
    const std::int64_t s = duration->seconds();
    if (local == u"days") return fieldNumber(static_cast<std::int32_t>(s / 86400));
    if (local == u"hours") return fieldNumber(s / 3600 - (s / 86400) * 24);
    if (local == u"minutes") return fieldNumber((s - (s / 3600) * 3600) / 60);
    if (local == u"secs") return fieldNumber(s - (s / 60) * 60);
    const std::optional<platform::TemporalUnit> unit = DateFieldHelper::temporalUnit(name);
    // The whole length, not a remainder: 90 seconds answer 90 here but 30 under "secs".
    if (unit == platform::TemporalUnit::Seconds) return fieldNumber(s);
    if (unit == platform::TemporalUnit::Nanos) return fieldNumber(duration->nanos());
    return DateFieldHelper::unknownName(name);
  }
  const platform::Period& period = amount.as<platform::Period>();
  const std::optional<platform::TemporalUnit> unit = DateFieldHelper::temporalUnit(name);
  // An empty unit equals none of these, so an unmatched name falls through to the failure.
  if (unit == platform::TemporalUnit::Years) return fieldNumber(period.years());
  if (unit == platform::TemporalUnit::Months) return fieldNumber(period.months());
  if (unit == platform::TemporalUnit::Days) return fieldNumber(period.days());
  return DateFieldHelper::unknownName(name);
}

}  // namespace corvane::runtime
