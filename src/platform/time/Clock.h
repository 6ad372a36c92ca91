#pragma once

#include "platform/time/Instant.h"
#include "platform/time/ZoneId.h"

namespace corvane::platform {

// The source of the current instant and of the zone "now" is read in. The process-wide clock
// is the system clock in the host zone; tests replace it with ScopedClock.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant instant() const = 0;
  virtual ZoneId zone() const = 0;

  static const Clock& system();
  // The clock in effect for the process (the system clock unless replaced).
  static const Clock& current();
};

// A clock that always answers the same instant and zone.
class FixedClock final : public Clock {
 public:
  FixedClock(const Instant& instant, const ZoneId& zone) : instant_(instant), zone_(zone) {}
  Instant instant() const override { return instant_; }
  ZoneId zone() const override { return zone_; }

 private:
  Instant instant_;
  ZoneId zone_;
};

// Makes a clock the process-wide clock for its lifetime, then restores the previous one. The
// clock must outlive the scope.
class ScopedClock {
 public:
  explicit ScopedClock(const Clock& clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  const Clock* previous_;
};

}  // namespace corvane::platform
