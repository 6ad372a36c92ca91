#pragma once

#include "platform/time/ZoneId.h"
#include "platform/time/ZoneOffset.h"

namespace corvane::model {

class TimeZoneUtils {
 public:
  // A fixed offset itself; for a region, the offset its rules give to the present instant of the
  // process clock (not the host's local clock time read as the region's, which would take the
  // offset of another moment whenever host and region differ).
  static platform::ZoneOffset toZoneOffset(const platform::ZoneId& zone);
};

}  // namespace corvane::model
