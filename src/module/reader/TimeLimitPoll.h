#pragma once

#include <cstdint>
#include <limits>

#include "core/Ref.h"
#include "model/service/CpuLimitService.h"

namespace corvane::model {
class EvaluationContext;
}

namespace corvane::module {

// The run's time limit as a reader's inner loops poll it: a countdown of the units the loop has
// read (bytes or characters; a loop over small things may count a few units a thing) that asks the
// run's `CpuLimitService` once the countdown runs out, every `kStride` units. The ask is one read
// of the monotonic clock against the budget and fails with the time-limit error once the budget is
// spent, so the limit holds however the input is shaped, while a count costs a subtraction and a
// branch. A run without a limit never asks.
class TimeLimitPoll {
 public:
  // 64 KiB: well under a millisecond of the slowest reader, some 20 ns of asking per stride.
  static constexpr std::int64_t kStride = std::int64_t{1} << 16;

  // Polls nothing.
  TimeLimitPoll() noexcept = default;
  // The limit of the context's run.
  explicit TimeLimitPoll(model::EvaluationContext& ctx);
  explicit TimeLimitPoll(Ref<model::CpuLimitService> service);

  // Counts `units` read; asks the limit when the countdown runs out.
  void count(std::int64_t units) {
    if ((left_ -= units) <= 0) [[unlikely]] poll();
  }
  // Polls the limit of the context's run from now on: the countdown goes on when it is the one
  // polled already, else starts over.
  void follow(model::EvaluationContext& ctx);
  // Asks the limit now and starts the countdown over.
  void poll();
  // Whether the run has a limit at all.
  bool limited() const noexcept { return static_cast<bool>(service_); }

 private:
  Ref<model::CpuLimitService> service_;
  std::int64_t left_ = std::numeric_limits<std::int64_t>::max();
};

}  // namespace corvane::module
