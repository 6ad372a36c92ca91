#pragma once

#include "platform/time/ZoneId.h"
#include "platform/time/ZoneOffset.h"

namespace corvane::model {

class TimeZoneUtils {
 public:
  // A fixed offset itself; for a region, its offset at the current local date-time of the system
  // clock in the system's zone (a gap moves forward, an overlap takes the earlier offset).
  static platform::ZoneOffset toZoneOffset(const platform::ZoneId& zone);
};

}  // namespace corvane::model
