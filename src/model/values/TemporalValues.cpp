/*
 * Orders temporal values and builds time zones from text. A comparison takes the other side's
 * object directly when it has the same class, otherwise coerces and evaluates it, and then leaves
 * the ordering to the platform objects. Periods refuse to be ordered.
 */
#include "model/values/TemporalValues.h"

#include <type_traits>

#include "core/ClassIdentity.h"
#include "model/types/Type.h"
#include "model/values/utils/TimeZoneUtils.h"
#include "core/Utf.h"
#include "parser/exception/ParseException.h"

namespace corvane::model {

namespace {
// The difference passes through at full size: 3 stays 3 and is not cut to 1, so only its sign
// tells the order.
Number sign(std::int64_t n) { return Number(n); }
}  // namespace

template <class T, TypeKind K>
T TemporalValue<T, K>::coerceOther(const Value& other, EvaluationContext& ctx) const {
  // Another value of this class holds its object as it is (the date-time kind's class is DateTimeValue).
  using Exact = std::conditional_t<K == TypeKind::DateTime, DateTimeValue, TemporalValue>;
  // Going through the base class reads value_ with neither coercion nor evaluation.
  if (const auto* same = core::sameClass<Exact>(other)) return static_cast<const TemporalValue*>(same)->value_;
  return RuntimeTypes::get(K).coerce(other.self(), ctx)->evaluate(ctx).template as<T>();
}

bool DateTimeValue::equals(const Value& other, EvaluationContext& ctx) const {
  const Type& dateTime = RuntimeTypes::get(TypeKind::DateTime);
  if (other.valueType(ctx)->baseType(ctx).get() != &dateTime) return false;
  // Asked before coerceOther, so a value the type does not accept is unequal without being
  // coerced.
  if (!dateTime.accepts(other, ctx)) return false;
  return value_ == coerceOther(other, ctx);
}

template <class T, TypeKind K>
Number TemporalValue<T, K>::compareTo(const Value& other, EvaluationContext& ctx) const {
  return sign(value_.compareTo(coerceOther(other, ctx)));
}

// The template's members are defined in this source file, so each kind used elsewhere needs its
// instantiation here; a new kind without one would not link.
template class TemporalValue<platform::ZonedDateTime, TypeKind::DateTime>;
template class TemporalValue<platform::LocalDateTime, TypeKind::LocalDateTime>;
template class TemporalValue<platform::LocalDate, TypeKind::LocalDate>;
template class TemporalValue<platform::LocalTime, TypeKind::LocalTime>;
template class TemporalValue<platform::OffsetTime, TypeKind::Time>;

ValueRef TimeZoneValue::apply(std::u16string_view text, LocationProvider delegate, SchemaRef schema) {
  std::optional<platform::ZoneId> zone;
  // Offsets are tried first, so "+01:30" becomes a fixed offset and never reaches the zone lookup.
  if (auto offset = platform::ZoneOffset::tryParse(text)) {
    zone = platform::ZoneId(*offset);
  } else {
    zone = platform::ZoneId::tryOf(text, true);
  }
  // The location is read while delegate is still whole; it is moved away only on success.
  if (!zone) throw parser::InvalidDateLiteralException(delegate.location(), core::toUtf8(text));
  return makeRef<const TimeZoneValue>(*zone, std::move(delegate), std::move(schema));
}

Number TimeZoneValue::compareTo(const Value& other, EvaluationContext& ctx) const {
  platform::ZoneId theirs;
  if (const auto* same = core::sameClass<TimeZoneValue>(other)) {
    theirs = same->zone_;
  } else {
    theirs = RuntimeTypes::get(TypeKind::TimeZone).coerce(other.self(), ctx)->evaluate(ctx).as<platform::ZoneId>();
  }
  // Both zones are reduced to offsets first, so zones with different ids but the same offset
  // compare as 0.
  return sign(TimeZoneUtils::toZoneOffset(zone_).compareTo(TimeZoneUtils::toZoneOffset(theirs)));
}

Number PeriodValue::compareTo(const Value&, EvaluationContext&) const { throwUnableToCompare(*this, TypeKind::Period); }

}  // namespace corvane::model
