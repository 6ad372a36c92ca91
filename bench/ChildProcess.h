#pragma once

// A program the benchmark runs as a whole process: its time, its peak memory and how it ended.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace corvane::bench {

struct ChildOutcome {
  double seconds = 0;
  long peakKiB = 0;
  std::string error;  // empty when the program ended as expected
};

// Writes the whole text to the descriptor; false when the reader went away.
inline bool writeAll(int descriptor, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = write(descriptor, bytes, count);
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

// Waits for the child started at `start`; an exit status other than `expectedStatus`, a signal, or
// an input not taken whole (`fedWhole` false) is its error.
inline ChildOutcome awaitChild(pid_t child, std::chrono::steady_clock::time_point start, int expectedStatus = 0,
                               bool fedWhole = true) {
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return {0, 0, "wait failed"};
  ChildOutcome outcome;
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  outcome.peakKiB = usage.ru_maxrss;
  if (WIFSIGNALED(status)) {
    outcome.error = "ended by signal " + std::to_string(WTERMSIG(status));
  } else if (WEXITSTATUS(status) != expectedStatus) {
    outcome.error = "exit status " + std::to_string(WEXITSTATUS(status));
    if (expectedStatus != 0) outcome.error += ", expected " + std::to_string(expectedStatus);
  } else if (!fedWhole) {
    outcome.error = "the input was not read whole";
  }
  return outcome;
}

}  // namespace corvane::bench
