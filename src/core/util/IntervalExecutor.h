#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace corvane::core {

// Runs an action at most once per interval. The time of a run is stored before the action runs,
// so a failing action still counts; of several threads arriving when the interval has passed,
// one runs the action.
class IntervalExecutor {
 public:
  // Milliseconds since the epoch.
  using Clock = std::function<std::int64_t()>;

  template <class Rep, class Period>
  explicit IntervalExecutor(std::chrono::duration<Rep, Period> interval, Clock clock = wallClock)
      : intervalMillis_(std::chrono::duration_cast<std::chrono::milliseconds>(interval).count()), clock_(std::move(clock)) {}

  void trigger(const std::function<void()>& action);

  static std::int64_t wallClock();

 private:
  std::int64_t intervalMillis_;
  Clock clock_;
  std::atomic<std::int64_t> lastExecution_{-1};
};

}  // namespace corvane::core
