/*
 * Throttles calls through one atomic timestamp, claimed by compare-exchange, so no lock is held
 * while the action runs.
 */
#include "core/util/IntervalExecutor.h"

namespace corvane::core {

std::int64_t IntervalExecutor::wallClock() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void IntervalExecutor::trigger(const std::function<void()>& action) {
  std::int64_t last = lastExecution_.load(std::memory_order_acquire);
  // With an interval of 1000, a call exactly 1000 ms after the stored time is still skipped.
  if (last != -1 && clock_() - last <= intervalMillis_) return;
  if (!lastExecution_.compare_exchange_strong(last, clock_(), std::memory_order_acq_rel)) return;
  action();
}

}  // namespace corvane::core
