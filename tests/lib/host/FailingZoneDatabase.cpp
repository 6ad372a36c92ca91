// A stand-in for the zone database library, found first on the library path by the host test
// below: every function the engine enters fails with an exception of this library's C++ runtime
// (the process's shared one), as the real library does without a zone directory.

#include <date/tz.h>

#include <stdexcept>

// How many times the engine entered the stand-in (the host reads it, to know the stand-in was used).
extern "C" {
int corvane_failing_zones_entered = 0;
}

namespace date {

const tzdb& get_tzdb() {
  ++corvane_failing_zones_entered;
  throw std::runtime_error("no zone directory");
}
const time_zone* current_zone() {
  ++corvane_failing_zones_entered;
  throw std::runtime_error("no configured zone");
}
sys_info time_zone::get_info_impl(sys_seconds) const { throw std::runtime_error("no zone data"); }
local_info time_zone::get_info_impl(local_seconds) const { throw std::runtime_error("no zone data"); }

}  // namespace date
