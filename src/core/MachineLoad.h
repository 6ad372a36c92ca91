#pragma once

// What the machine is busy with, for work that pays only with a processor to spare (a second
// thread beside the calling one): the processors this process may run on, and how many threads
// the kernel has running or ready to run.

#include <cstddef>
#include <optional>
#include <string_view>

namespace corvane::core {

// The processors this process may run on (its affinity mask), at least one.
std::size_t usableProcessors() noexcept;

// The kernel's run queue: threads running or ready to run now (the calling one among them, when it
// reads), and the load average of the last minute.
struct RunQueue {
  int running = 0;
  double minuteLoad = 0;
};
// Read from /proc/loadavg; none where it cannot be read.
std::optional<RunQueue> readRunQueue() noexcept;
// The run queue of a text laid out as /proc/loadavg ("0.52 0.58 0.59 3/1234 5678"); none when it
// is not.
std::optional<RunQueue> parseLoadAverage(std::string_view text) noexcept;

}  // namespace corvane::core
