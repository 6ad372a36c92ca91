#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "module/reader/TimeLimitPoll.h"

namespace corvane::core {

// What bounds the draining of a read-once source into a seekable stream's buffers: the run's time
// limit, asked as the source's bytes come in, and the most bytes the buffer file may take, past
// which the read fails naming the input, and fails again at every later pull (the source has gone
// on: a pull that went on from there would skip bytes). The default bounds nothing.
//
// A pull takes bytes from the source, keeps them (the bound asked before they are written), then
// counts them: the time limit fails only once nothing taken is in hand, so a run it cuts leaves
// every byte to the next read (a module's kept binary is read on by later runs).
class SourceDrainLimits {
 public:
  SourceDrainLimits() = default;
  // maxFileBytes negative: no bound.
  SourceDrainLimits(module::TimeLimitPoll timeLimit, std::int64_t maxFileBytes, std::string inputName)
      : timeLimit_(std::move(timeLimit)), maxFileBytes_(maxFileBytes), inputName_(std::move(inputName)) {}

  // Counts bytes taken from the source and kept; asks the time limit every stride of them.
  void drained(std::int64_t bytes) {
    if (bytes > 0) timeLimit_.count(bytes);
  }
  // Bytes pulled are about to take the buffer file to `fileBytes`: fails with InputFileSizeExceeded
  // past the bound.
  void fileGrowsTo(std::int64_t fileBytes) {
    if (maxFileBytes_ >= 0 && fileBytes > maxFileBytes_) [[unlikely]] {
      passed_ = true;
      exceeded();
    }
  }
  // Before a pull: fails once the bound has been passed.
  void failIfPassed() const {
    if (passed_) [[unlikely]] exceeded();
  }

 private:
  [[noreturn]] void exceeded() const;

  module::TimeLimitPoll timeLimit_;
  std::int64_t maxFileBytes_ = -1;
  std::string inputName_;
  bool passed_ = false;
};

}  // namespace corvane::core
