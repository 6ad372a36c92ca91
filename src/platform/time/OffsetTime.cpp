/*
 * Orders offset times and writes their text.
 */
#include "platform/time/OffsetTime.h"

namespace corvane::platform {

int OffsetTime::compareTo(const OffsetTime& other) const {
  if (offset_ == other.offset_) return time_.compareTo(other.time_);
  const std::int64_t a = toEpochNano();
  const std::int64_t b = other.toEpochNano();
  if (a != b) return a < b ? -1 : 1;
  // Same moment at different offsets: the local time breaks the tie, keeping the order consistent
  // with equality.
  return time_.compareTo(other.time_);
}

std::string OffsetTime::toString() const {
  std::string out = time_.toString();
  offset_.appendId(out);
  return out;
}

}  // namespace corvane::platform
