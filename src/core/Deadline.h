#pragma once

// Deadlines that cannot overflow: a delay added to a time point, or converted to the clock's finer
// unit, saturates at the clock's last time point, which stands for "never" (a wait until it is a
// wait without an end).

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace corvane::core {

// The time point `delay` after `from`; the clock's last time point when that is past what the clock
// represents. A delay of zero or less is `from`.
template <class Clock, class Rep, class Period>
typename Clock::time_point deadlineAfter(typename Clock::time_point from, std::chrono::duration<Rep, Period> delay) {
  using TimePoint = typename Clock::time_point;
  using Unit = typename Clock::duration;
  if (delay <= delay.zero()) return from;
  // What is left of the clock after `from`, in the delay's unit (a coarser unit: the cast divides).
  const auto room = std::chrono::duration_cast<std::chrono::duration<Rep, Period>>(TimePoint::max() - from);
  if (delay >= room) return TimePoint::max();
  return from + std::chrono::duration_cast<Unit>(delay);
}

// deadlineAfter from the steady clock's now.
template <class Rep, class Period>
std::chrono::steady_clock::time_point steadyDeadlineAfter(std::chrono::duration<Rep, Period> delay) {
  return deadlineAfter<std::chrono::steady_clock>(std::chrono::steady_clock::now(), delay);
}

// Waits on `wake` until `done` holds or the deadline passes (never, at the clock's last time point);
// answers `done()`, as condition_variable::wait_until does.
template <class Predicate>
bool waitUntilDeadline(std::condition_variable& wake, std::unique_lock<std::mutex>& guard,
                       std::chrono::steady_clock::time_point deadline, Predicate done) {
  if (deadline == std::chrono::steady_clock::time_point::max()) {
    wake.wait(guard, done);
    return true;
  }
  return wake.wait_until(guard, deadline, done);
}

}  // namespace corvane::core
