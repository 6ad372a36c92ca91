/*
 * Keeps the process-wide clock in one atomic pointer, where null means the system clock;
 * ScopedClock swaps the pointer and later puts the old one back.
 */
#include "platform/time/Clock.h"

#include <atomic>
#include <chrono>

namespace corvane::platform {
namespace {

class SystemClock final : public Clock {
 public:
  Instant instant() const override {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    return Instant::ofEpochSecond(0, nanos);
  }
  ZoneId zone() const override { return ZoneId::systemDefault(); }
};

const SystemClock kSystemClock;
std::atomic<const Clock*> currentClock{nullptr};

}  // namespace

const Clock& Clock::system() { return kSystemClock; }

const Clock& Clock::current() {
  const Clock* clock = currentClock.load(std::memory_order_acquire);
  return clock != nullptr ? *clock : kSystemClock;
}

ScopedClock::ScopedClock(const Clock& clock) : previous_(currentClock.exchange(&clock, std::memory_order_acq_rel)) {}

// Nested scopes must end in the reverse order of their start, since each one writes back the
// pointer it displaced at construction.
ScopedClock::~ScopedClock() { currentClock.store(previous_, std::memory_order_release); }

}  // namespace corvane::platform
