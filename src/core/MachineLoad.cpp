/*
 * Measures how busy the machine is, from the process's affinity mask and the first four fields of
 * /proc/loadavg. Reading and parsing are separate, so the parser works on text from elsewhere too;
 * a failure at either step gives an empty optional rather than zeros.
 */
#include "core/MachineLoad.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <thread>

namespace corvane::core {

std::size_t usableProcessors() noexcept {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<std::size_t>(CPU_COUNT(&set));
#endif
  // hardware_concurrency may answer 0 when the count is unknown, hence the floor of 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

std::optional<RunQueue> parseLoadAverage(std::string_view text) noexcept {
  const char* p = text.data();
  const char* const end = p + text.size();
  auto skipBlanks = [&p, end] {
    while (p != end && (*p == ' ' || *p == '\t')) ++p;
  };
  RunQueue queue;
  // The averages of one, five and fifteen minutes; then running/total.
  for (int field = 0; field < 3; ++field) {
    // from_chars does not skip leading blanks itself.
    skipBlanks();
    double average;
    const auto [next, error] = std::from_chars(p, end, average);
    if (error != std::errc() || next == p || average < 0) return std::nullopt;
    if (field == 0) queue.minuteLoad = average;
    p = next;
  }
  skipBlanks();
  const auto [next, error] = std::from_chars(p, end, queue.running);
  // The slash must follow the count: 3/1234 gives 3, while a bare 3 is rejected; what follows the
  // slash is not checked.
  if (error != std::errc() || next == p || next == end || *next != '/' || queue.running < 0) return std::nullopt;
  return queue;
}

std::optional<RunQueue> readRunQueue() noexcept {
#if defined(__linux__)
  const int file = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (file < 0) return std::nullopt;
  char text[128];
  const ssize_t read = ::read(file, text, sizeof text);
  ::close(file);
  if (read <= 0) return std::nullopt;
  return parseLoadAverage(std::string_view(text, static_cast<std::size_t>(read)));
#else
  return std::nullopt;
#endif
}

}  // namespace corvane::core
