#pragma once

// For tests of a streamed reader's read-ahead: where it starts and how it is judged for one scope,
// the reading threads by their names, and the transcript of a walk over what was read.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "core/exception/ExecutionException.h"
#include "core/exception/IOException.h"

namespace corvane::testing {

// Sets where the parser's read-ahead starts, and when and how it is judged, for one scope (by
// default it goes on to the end; judged, it is judged once unless a spacing for the next trial is
// given).
template <class Parser>
struct ReadAheadFrom {
  explicit ReadAheadFrom(std::int64_t positions, std::int64_t trial = 0,
                         typename Parser::TrialVerdict verdict = Parser::TrialVerdict::Keep, std::int64_t again = 0) {
    Parser::setReadAheadFrom(positions);
    Parser::setReadAheadTrial(trial, verdict, again);
  }
  ~ReadAheadFrom() {
    Parser::setReadAheadFrom(Parser::kReadAheadFrom);
    Parser::setReadAheadTrial(Parser::kReadAheadTrial);
  }
};

// The threads of this process with the name.
inline int threadsNamed(std::string_view name) {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    count += comm == name;
  }
  return count;
}

// Whether the threads of the name are gone within the wait (a joined thread's task may be listed a
// moment longer, on a loaded machine longer still).
inline bool noThreadsNamed(std::string_view name, std::chrono::milliseconds wait = std::chrono::seconds(60)) {
  for (const auto until = std::chrono::steady_clock::now() + wait;; std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
    if (threadsNamed(name) == 0) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
  }
}

// Each item the cursor gives, as described; then the end, or the failure with its place, and what
// asking once more gives.
template <class Cursor, class Describe>
std::string walkTranscript(Cursor& cursor, Describe describe) {
  auto failure = [](const core::ExecutionException& e) { return e.message() + " at " + e.location()->locationString(); };
  std::string text;
  try {
    while (cursor->hasNext()) text += describe(cursor->next());
    return text + "end\n";
  } catch (const core::ExecutionException& e) {
    text += "failed: " + failure(e) + "\n";
  }
  try {
    text += cursor->hasNext() ? "more\n" : "no more\n";
  } catch (const core::ExecutionException& e) {
    text += "failed again: " + failure(e) + "\n";
  }
  return text;
}

// After the execution ended: reads on from item `from` (`next(i)` takes item i) and expects the
// resource-closed error before `limit`; answers how far it got.
template <class HasNext, class Next>
int readOnUntilClosed(int from, int limit, HasNext hasNext, Next next) {
  int at = from;
  try {
    for (; at < limit && hasNext(); ++at) next(at);
    ADD_FAILURE() << "every item was read after the end";
  } catch (const core::ResourceClosedException&) {
  }
  return at;
}

}  // namespace corvane::testing
