/*
 * Derives a time zone from a zone, a date-time, a time or a string. The branches of convert fill
 * one optional result, and whatever leaves it empty, an unsupported kind or unreadable text, ends
 * in the same refusal.
 */
#include "model/values/coercion/TimeZoneCoercer.h"

#include "core/Immortal.h"
#include "core/exception/UnsupportedTypeCoercionException.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/TemporalValues.h"
#include "model/values/coercion/TemporalCoercer.h"
#include "platform/time/IsoText.h"

namespace corvane::model {

const TimeZoneCoercer& TimeZoneCoercer::instance() {
  // Built on first use, under the language's thread-safe initialization of local statics, and held
  // by reference for later calls.
  static const TimeZoneCoercer& coercer = *core::immortal(new const TimeZoneCoercer());
  return coercer;
}

std::optional<ValueRef> TimeZoneCoercer::convert(const ValueRef& value, const SchemaRef& schema,
                                                 const parser::LocationCapable& location, EvaluationContext& ctx,
                                                 Refusal refusal) const {
  std::optional<platform::ZoneId> result;
  if (TemporalCoercion::accepts(TypeKind::TimeZone, *value, ctx)) {
    result = value->evaluate(ctx).as<platform::ZoneId>();
  } else if (TemporalCoercion::accepts(TypeKind::DateTime, *value, ctx)) {
    // Keeps only the offset in force at that moment: 2024-07-01T10:00+02:00[Europe/Paris] gives
    // +02:00, so the daylight saving rules of the region are lost.
    result = platform::ZoneId(value->evaluate(ctx).as<platform::ZonedDateTime>().offset());
  } else if (TemporalCoercion::accepts(TypeKind::Time, *value, ctx)) {
    result = platform::ZoneId(value->evaluate(ctx).as<platform::OffsetTime>().offset());
  } else if (TemporalCoercion::accepts(TypeKind::String, *value, ctx)) {
    // The content is named so that it outlives the call below, since fromString takes only a view
    // of characters it does not own.
    const Content content = value->evaluate(ctx);
    result = fromString(TemporalCoercion::textOf(content));
  }
  if (!result) {
    return refused(refusal, [&] {
      throw core::UnsupportedTypeCoercionException::apply(location.location(), value->valueType(ctx),
                                                          RuntimeTypes::ref(TypeKind::TimeZone), value, std::nullopt,
                                                          ctx);
    });
  }
  return makeRef<const DefaultTimeZoneValue>(*result, LocationProvider::from(location), schema);
}

std::optional<platform::ZoneId> TimeZoneCoercer::fromString(std::u16string_view text) {
  // Each parser answers empty for text it does not read, so the forms are tried in turn without
  // exceptions. "10:15+02:00" fails as a date-time, reads as an offset time and gives +02:00;
  // "+02:00" gets as far as the third parser; "Europe/Paris" is left for the zone id lookup.
  if (auto zoned = platform::iso::tryParseZonedDateTime(text)) return platform::ZoneId(zoned->offset());
  if (auto time = platform::iso::tryParseOffsetTime(text)) return platform::ZoneId(time->offset());
  if (auto offset = platform::ZoneOffset::tryParse(text)) return platform::ZoneId(*offset);
  return platform::ZoneId::tryOf(text, true);
}

}  // namespace corvane::model
