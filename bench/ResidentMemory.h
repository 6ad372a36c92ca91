#pragma once

// The resident set of a benchmark program, for the figures of streaming and memory-bound cases.

#include <unistd.h>

#include <cstdio>

namespace corvane::bench {

// The resident set now, from /proc/self/statm.
inline long currentRssKiB() {
  long pages = 0, resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace corvane::bench
