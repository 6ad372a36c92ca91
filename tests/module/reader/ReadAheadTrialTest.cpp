// The trial of a read-ahead over a reader of its own making, whose paces the test sets: the
// consumer reads alone (its pace timed), then a reading thread puts values at its own pace until
// it is asked to pause or the input ends. Which verdicts come, and where, follows from the paces.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "model/values/KeyValue.h"
#include "module/reader/ValueReadAhead.h"

namespace corvane::module {
namespace {

using namespace std::chrono_literals;
using Verdict = ReadAheadTrial::Verdict;

constexpr std::int64_t kStep = 10;  // positions a value
constexpr ReadAheadLimits kLimits{"cv-trial-test", 8, std::int64_t{1} << 30, 1, std::int64_t{1} << 30, false};

std::optional<core::RunQueue> quiet() { return core::RunQueue{1, 0.0}; }
struct QuietMachine {
  QuietMachine() { ReadAheadTrial::setRunQueueProbe(quiet); }
  ~QuietMachine() { ReadAheadTrial::setRunQueueProbe(nullptr); }
};

struct Paces {
  std::chrono::microseconds consumerAlone;  // a value read on the consuming thread
  std::chrono::microseconds reader;         // a value read ahead
  // A value read on the consuming thread on the way to the first trial (zero: as the others),
  // where its memory and caches are cold.
  std::chrono::microseconds consumerCold{0};
  // A value taken while read ahead (zero: taken at once), and from the position on, slowed (the
  // pair of processors moved apart).
  std::chrono::microseconds consumerAhead{0};
  std::int64_t slowedFrom = -1;
  std::chrono::microseconds consumerAheadSlowed{0};
};

// Where the reading thread was asked to hand the parser back, in order, for an input of the
// positions read with the trial's settings.
std::vector<std::int64_t> pausesOver(std::int64_t end, ReadAheadTrial::Settings& settings, bool pastColdStart, Paces paces) {
  const std::int64_t coldUntil = settings.from.load();
  QuietMachine machine;
  ReadAheadTrial trial(settings, pastColdStart);
  auto ahead = makeRef<ValueReadAhead>(kLimits);
  const model::ValueRef value = model::MaterializedKeyValue::of("v");
  std::vector<std::int64_t> pauses;
  for (std::int64_t at = 0; at < end;) {
    if (!trial.due(at)) {
      std::this_thread::sleep_for(at < coldUntil && paces.consumerCold.count() > 0 ? paces.consumerCold : paces.consumerAlone);
      at += kStep;
      continue;
    }
    trial.starting(at);
    const bool started = ahead->start(at, [&ahead, &value, at, end, paces] {
      for (std::int64_t next = at; next < end; next += kStep) {
        if (ahead->pausing()) return ahead->end(nullptr, next, nullptr, true);
        std::this_thread::sleep_for(paces.reader);
        if (!ahead->put(value, next + kStep)) return;
      }
      ahead->end(nullptr, end);
    });
    EXPECT_TRUE(started);
    if (!started) break;
    for (;;) {
      ValueReadAhead::Taken taken = ahead->take();
      if (taken.value) {
        trial.taken(taken.position, *ahead);
        const bool slowed = paces.slowedFrom >= 0 && taken.position >= paces.slowedFrom;
        const std::chrono::microseconds work = slowed ? paces.consumerAheadSlowed : paces.consumerAhead;
        if (work.count() > 0) std::this_thread::sleep_for(work);
        continue;
      }
      ahead->join();
      at = taken.position;
      if (taken.paused) {
        pauses.push_back(at);
        trial.handedBack(at);
      }
      break;
    }
  }
  ahead->close();
  return pauses;
}

// The paces are real sleeps, which a loaded machine stretches: a case is run again, up to six
// times, until its pauses are as expected; the last attempt's pauses are checked. A fault that
// shows in every run still fails.
template <class Run, class Expected>
std::vector<std::int64_t> settledPauses(Run run, Expected expected) {
  std::vector<std::int64_t> pauses;
  for (int attempt = 0; attempt < 6; ++attempt) {
    pauses = run();
    if (expected(pauses)) break;
  }
  return pauses;
}

// A measured trial is judged at its end, unless it has taken so long that it cannot be found
// faster any more: a reading thread far slower than the consumer alone is taken back at once, well
// before the trial's positions are read.
TEST(ReadAheadTrialTest, ATrialThatCannotBeWonIsJudgedAtOnce) {
  constexpr std::int64_t kFrom = 2000;
  constexpr std::int64_t kTrial = 2000;
  // (Judged a quarter and a whole trial past its start.)
  constexpr std::int64_t kJudgedAt = kFrom + kTrial / 4 + kTrial;
  struct Case {
    const char* what;
    Paces paces;
    bool paused;
    std::int64_t pausedBefore;
  };
  const Case cases[] = {
      {"reading ahead twenty times slower", {50us, 1000us}, true, kJudgedAt - kTrial / 2},
      {"reading ahead faster", {200us, 0us}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::int64_t> pauses = settledPauses(
        [&] {
          ReadAheadTrial::Settings settings;
          settings.setFrom(kFrom);
          settings.setTrial(kTrial, Verdict::Measured, 0);
          return pausesOver(kJudgedAt + 2000, settings, true, c.paces);
        },
        [&](const std::vector<std::int64_t>& p) {
          return p.size() == (c.paused ? 1u : 0u) && (!c.paused || p.front() < c.pausedBefore);
        });
    ASSERT_EQ(pauses.size(), c.paused ? 1u : 0u);
    if (c.paused) {
      EXPECT_LT(pauses.front(), c.pausedBefore);
    }
  }
}

// Kept, a read-ahead the consumer waits for is judged again at the spacing: the consumer's pace of
// the first trial (cold, before reading ahead was first due) is not held against it. Judged again
// faster than the consumer alone, it reads on unjudged past later spacings though waited for;
// slower, it is handed back at the end of that trial.
TEST(ReadAheadTrialTest, AKeptReadAheadFasterThanTheConsumerAloneReadsOnThoughWaitedFor) {
  constexpr std::int64_t kFrom = 1000;
  constexpr std::int64_t kTrial = 1000;
  constexpr std::int64_t kAgain = 1000;
  constexpr std::int64_t kEnd = 9000;
  // Handed back at the spacing after the first keep (its queue and batch just past it).
  constexpr std::int64_t kJudgedAgain = kFrom + kTrial / 4 + kTrial + kAgain;
  struct Case {
    const char* what;
    bool pastColdStart;
    Paces paces;
    bool fasterAgain;
  };
  const Case cases[] = {
      // The consumer alone takes four times as long as the reading thread, which it waits for.
      {"faster, timed past the first positions", true, {400us, 100us}, true},
      {"faster, timed from the first position", false, {400us, 100us}, true},
      // Kept against the slow first positions, slower than the consumer alone past them.
      {"slower past a cold start", true, {100us, 200us, 2000us}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::int64_t> pauses = settledPauses(
        [&] {
          ReadAheadTrial::Settings settings;
          settings.setFrom(kFrom);
          settings.setTrial(kTrial, Verdict::Measured, kAgain);
          return pausesOver(kEnd, settings, c.pastColdStart, c.paces);
        },
        [&](const std::vector<std::int64_t>& p) {
          if (p.empty() || p.front() < kJudgedAgain || p.front() >= kJudgedAgain + 20 * kStep) return false;
          if (c.fasterAgain) return p.size() == 1u;
          return p.size() >= 2u && p[1] < p.front() + kTrial + kTrial / 4 + kTrial + 20 * kStep;
        });
    ASSERT_FALSE(pauses.empty());
    EXPECT_GE(pauses.front(), kJudgedAgain);
    EXPECT_LT(pauses.front(), kJudgedAgain + 20 * kStep);
    if (c.fasterAgain) {
      EXPECT_EQ(pauses.size(), 1u);
    } else {
      // The consumer's trial, then the one read ahead.
      ASSERT_GE(pauses.size(), 2u);
      EXPECT_LT(pauses[1], pauses.front() + kTrial + kTrial / 4 + kTrial + 20 * kStep);
    }
  }
}

// Kept, a read-ahead whose pace falls to several times the best it read since the verdict is
// handed back within a trial's length or two, not at the next spacing, though the consumer is still
// the slower side (it never waits); one that keeps its pace reads on to the spacing.
TEST(ReadAheadTrialTest, AKeptReadAheadThatSlowsDownIsHandedBackAtOnce) {
  constexpr std::int64_t kFrom = 1000;
  constexpr std::int64_t kTrial = 1000;
  constexpr std::int64_t kAgain = 1'000'000;  // (no spacing within the input)
  constexpr std::int64_t kSlowedFrom = 4000;
  constexpr std::int64_t kEnd = 8000;
  struct Case {
    const char* what;
    Paces paces;
    bool paused;
  };
  const Case cases[] = {
      {"slowed to eight times its pace", {200us, 20us, 0us, 50us, kSlowedFrom, 400us}, true},
      {"at its pace", {200us, 20us, 0us, 50us, kSlowedFrom, 50us}, false},
  };
  // (A trial's length to notice, the next to be timed at most, the queue and a batch past it.)
  constexpr std::int64_t kPausedBefore = kSlowedFrom + 2 * kTrial + 20 * kStep;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::int64_t> pauses = settledPauses(
        [&] {
          ReadAheadTrial::Settings settings;
          settings.setFrom(kFrom);
          settings.setTrial(kTrial, Verdict::Measured, kAgain);
          return pausesOver(kEnd, settings, true, c.paces);
        },
        [&](const std::vector<std::int64_t>& p) {
          if (!c.paused) return p.empty();
          return !p.empty() && p.front() >= kSlowedFrom && p.front() < kPausedBefore;
        });
    if (!c.paused) {
      EXPECT_TRUE(pauses.empty());
      continue;
    }
    ASSERT_FALSE(pauses.empty());
    EXPECT_GE(pauses.front(), kSlowedFrom);
    EXPECT_LT(pauses.front(), kPausedBefore);
  }
}

}  // namespace
}  // namespace corvane::module
