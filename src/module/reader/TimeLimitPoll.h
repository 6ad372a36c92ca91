#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "core/Ref.h"
#include "model/service/CpuLimitService.h"

namespace corvane::model {
class EvaluationContext;
}

namespace corvane::platform {
class Charset;
}

namespace corvane::module {

// The run's time limit as a reader's inner loops poll it: a countdown of the units the loop has
// read (bytes or characters; a loop over small things may count a few units a thing) that asks the
// run's `CpuLimitService` once the countdown runs out, every `kStride` units. The ask is one read
// of the monotonic clock against the budget and fails with the time-limit error once the budget is
// spent, so the limit holds however the input is shaped, while a count costs a subtraction and a
// branch. A run without a limit never asks.
//
// A read whose reader outlives the run that reads it (a module's kept value: the limit follows the
// calling thread's run) is cut only between two values: within a ValueScope a poll that finds the
// limit spent notes it instead of failing, and the next outermost scope on the thread fails as it
// opens, before anything of its value is read. So the run ends at most one value past its limit,
// and the reader stands where the next run reads on from, never inside a record or an element.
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
  // Whether the limit is the calling run's, whichever that is (a ValueScope holds its polls).
  bool followsCallingRun() const noexcept { return followsCallingRun_; }

  // The read of one value by a streamed reader, from its first unit to the state that reads on
  // after it (a record handed out or held for the next call). Only for a limit that follows the
  // calling run; nothing otherwise. Scopes nest: only the outermost one on the thread fails as it
  // opens, when a poll inside an earlier scope found the limit spent and the run reading now has
  // spent its own (a note another run left on the thread is dropped).
  class ValueScope {
   public:
    explicit ValueScope(const TimeLimitPoll& limit) : held_(limit.followsCallingRun_) {
      if (held_) [[unlikely]] enter(limit);
    }
    ~ValueScope() {
      if (held_) [[unlikely]] leave();
    }
    ValueScope(const ValueScope&) = delete;
    ValueScope& operator=(const ValueScope&) = delete;

   private:
    static void enter(const TimeLimitPoll& limit);
    static void leave() noexcept;
    bool held_;
  };

 private:
  // Within a ValueScope: the limit asked without failing, noted for the next scope when spent.
  void note();

  Ref<model::CpuLimitService> service_;
  std::int64_t left_ = std::numeric_limits<std::int64_t>::max();
  bool followsCallingRun_ = false;
};

// The UTF-16 units of UTF-8, made four strides at a time and each piece counted: the text of a long
// value a reader makes whole polls the limit as its read does. A piece ends where no sequence goes
// on across it, so the units are those of the whole (malformed input's U+FFFD included).
std::u16string utf16Counted(std::string_view utf8, TimeLimitPoll& limit);
// The text the set decodes from the bytes, as Charset::decode makes it, four strides at a time and
// each piece counted.
std::u16string decodeCounted(const platform::Charset& charset, std::span<const std::uint8_t> bytes,
                             TimeLimitPoll& limit);

}  // namespace corvane::module
