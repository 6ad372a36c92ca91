/*
 * Resolves a zone to one offset, reading the process clock only when no fixed offset exists.
 */
#include "model/values/utils/TimeZoneUtils.h"

#include "platform/time/Clock.h"

namespace corvane::model {

platform::ZoneOffset TimeZoneUtils::toZoneOffset(const platform::ZoneId& zone) {
  if (auto offset = zone.fixedOffset()) return *offset;
  return zone.offsetAt(platform::Clock::current().instant());
}

}  // namespace corvane::model
