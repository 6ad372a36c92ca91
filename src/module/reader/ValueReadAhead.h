#pragma once

// The values of a streamed input read ahead on a thread of their own, shared by the streamed
// readers (JSON's top-level array elements, CSV's records): the reading thread puts each value,
// with the reader's position after it and any warnings its read gave, into a bounded queue that
// the consuming thread takes from in order. Both sides hand values over in batches under one lock
// (the reader's batch, the consumer takes all that is queued), so that the lock and the wake-ups
// are not paid once a value. ReadAheadTrial decides when reading ahead starts and whether it pays.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <pthread.h>
#include <sched.h>

#include "core/Closeable.h"
#include "core/MachineLoad.h"
#include "core/io/InputStream.h"
#include "core/io/TrackingClosable.h"
#include "model/values/Value.h"

namespace corvane::module {

// The shape of one reader's read-ahead.
struct ReadAheadLimits {
  const char* threadName;
  // Values and input positions the queue holds at most (at least one batch).
  std::size_t maxValues;
  std::int64_t maxPositions;
  // The reader's batch: values and input positions.
  std::size_t batch;
  std::int64_t batchPositions;
  // Whether the consumer asks for the values' lines ahead of taking them (made on the reading
  // thread's processor, written by the consumer).
  bool prefetch;
};

// Registered with the execution before the input's reader, so that the execution's end stops and
// joins the reading thread before the reader closes; the parser's end stops it too. Stopping
// interrupts a read that waits on the host's pipe (by closing the pipe's reading end); over any
// other stream the value being read is finished first. Closed, it starts no thread and its queue
// fails with the resource-closed error.
// Of the processors measured (each with the shortest trip a line took to the consumer's processor
// and back, in nanoseconds; a negative one was not measured), those near it: within twice the
// shortest trip and at most three fifths of the longest. Empty when the longest is not five thirds
// of the shortest (all alike, nothing to choose) or when none was measured.
std::vector<int> processorsNear(const std::vector<std::pair<int, double>>& trips);

class ValueReadAhead final : public core::Closeable, public core::TrackingClosable {
 public:
  // A cache line's bytes: what one side writes at each value stands apart from the other's.
  static constexpr std::size_t kLine = 64;
  // A consumer that has waited kPatience for a batch is starving: it gets every value as soon as
  // it is read (until it is found busy), so that a slow input's values are not held back.
  static constexpr std::chrono::milliseconds kPatience{1};
  // How long a consumer that finds no value waits awake before it sleeps.
  static constexpr std::chrono::microseconds kSpin{50};

  using Warnings = std::unique_ptr<std::vector<std::string>>;

  explicit ValueReadAhead(const ReadAheadLimits& limits);
  ~ValueReadAhead() override;

  // The stream the reading thread reads from (before start): a stop interrupts a read that waits
  // on it when it is a pipe's reading end.
  void interrupts(Ref<core::InputStream> input) { input_ = std::move(input); }

  // Runs the body on the reading thread, which reads on from the position; false when closed or
  // no thread could be made.
  bool start(std::int64_t position, std::function<void()> body);

  // The reading thread's side. Queues a value, the position after it and its read's warnings;
  // false once stopped (the body then returns).
  bool put(model::ValueRef value, std::int64_t position, Warnings warnings = nullptr);
  // A member: its key and value, with a word of the reader's own handed over beside them (XML:
  // the line and column its place shows).
  bool put(model::ValueRef key, model::ValueRef value, std::int64_t position, std::uint64_t note);
  // A word of the reader's own alone, not zero (CSV: a run of lines the parser keeps): taken as no
  // value with the note.
  bool putNote(std::uint64_t note, std::int64_t position) { return put(nullptr, nullptr, position, note); }
  // The read has ended: at the input's end (no failure) or with the failure, at the position,
  // after the warnings; or it was paused between two values (the parser goes back to the
  // consumer).
  void end(std::exception_ptr failure, std::int64_t position, Warnings warnings = nullptr, bool paused = false) noexcept;
  // Whether the consumer asked the reader to stop before its next value and hand the parser back.
  bool pausing() const noexcept { return pausing_.load(std::memory_order_relaxed); }
  // Whether the reader is the faster side: it last waited for room in the queue (not: it last
  // found the consumer waiting for values).
  bool readerAhead() const noexcept { return readerAhead_; }

  // The consuming thread's side: the next value, or (null) the end with its failure, or the
  // pause; with the warnings to log before it. Fails with the resource-closed error once stopped.
  struct Taken {
    model::ValueRef value;
    std::int64_t position = 0;
    std::exception_ptr failure;
    Warnings warnings;
    bool paused = false;
    model::ValueRef key;  // a member's (put with a key)
    std::uint64_t note = 0;
  };
  Taken take();
  // Asks the reader to hand the parser back before its next value (take then answers the values
  // read so far, then the pause).
  void pause() noexcept { pausing_.store(true, std::memory_order_relaxed); }
  // The consumer's: the next reading thread places itself anew (the last placement read too slowly).
  void placeAgain() noexcept { placeAgain_ = true; }
  // Waits for the reading thread to end (after take has answered the end).
  void join();
  // The consumer's: the batches it took so far, and those it had to wait for (the reader the
  // slower side).
  std::uint64_t batchesTaken() const noexcept { return batchesTaken_; }
  std::uint64_t batchesWaitedFor() const noexcept { return batchesWaitedFor_; }

  // Stops the reading thread and joins it; what it queued is dropped.
  void close() override;

 private:
  struct Item {
    model::ValueRef value;
    std::int64_t position;
    Warnings warnings;
    model::ValueRef key;
    std::uint64_t note = 0;
  };
  // The item just filled, after the position: published when the batch is full.
  bool filled(std::int64_t position);
  // The reader's batch into the queue, when there is room; false once stopped.
  bool publish();
  void refill();
  // Returns once the queue's state has changed from the count seen, or after kSpin.
  void spinWhileUnchanged(std::uint32_t seen) const noexcept;
  // The reading thread's placement, at its start. A line written on one processor costs the next
  // writer on another a trip between them, and on a virtual machine the host's placement makes some
  // pairs four times as near as others (sharing a cache the guest does not show), which pairs
  // changing as the host moves them. So the reading thread times a line's trip to the consumer from
  // each processor it may use and keeps to the near ones; the consumer answers meanwhile.
  void placeNearConsumer() noexcept;
  void answerPlacement() noexcept;
  // The reading thread made to run body_; false when none could be.
  bool startThread() noexcept;
  void joinThread() noexcept;  // (under joinLock_)

  const ReadAheadLimits limits_;
  Ref<core::InputStream> input_;
  pthread_t thread_{};
  bool running_ = false;  // a thread was made and not yet joined (under joinLock_)
  std::function<void()> body_;
  std::mutex joinLock_;

  std::mutex lock_;
  std::condition_variable ready_;  // the consumer: values came, the read ended, or a stop
  std::condition_variable room_;   // the reader: the queue was emptied, or a stop
  std::vector<Item> queued_;       // guarded by lock_
  std::int64_t queuedPositions_ = 0;
  // Stepped at each change the consumer waits for (values queued, the end, a stop), under the
  // lock; read without it while the consumer spins.
  std::atomic<std::uint32_t> changes_{0};
  bool consumerWaits_ = false;
  bool readerWaits_ = false;
  bool started_ = false;
  bool ended_ = false;
  bool stopped_ = false;
  bool paused_ = false;
  std::exception_ptr failure_;
  std::int64_t endPosition_ = 0;
  Warnings endWarnings_;

  std::atomic<bool> starving_{false};
  std::atomic<bool> pausing_{false};

  // The reader's own: the batch it fills. Each side's own stand on lines of their own: each is
  // written at every value put or taken, and a line both write goes back and forth between the
  // two processors once a value.
  alignas(kLine) bool readerAhead_ = true;
  std::vector<Item> filling_;
  std::int64_t fillingPositions_ = 0;
  std::int64_t lastPosition_ = 0;
  // The consumer's own: the batch it takes from.
  alignas(kLine) std::vector<Item> taking_;
  std::size_t next_ = 0;
  std::uint64_t batchesTaken_ = 0;
  std::uint64_t batchesWaitedFor_ = 0;
  bool writePrefetch_;  // whether the processor prefetches lines to be written
  // The placement's line: the reader writes an odd count, the consumer the next one.
  struct alignas(kLine) PlacementLine {
    std::atomic<std::uint32_t> count{0};
  };
  PlacementLine placement_;
  bool placing_ = false;
  int consumerProcessor_ = -1;  // where the consumer ran as it started the reading thread
  cpu_set_t allowed_{};         // the consumer's processors then
  // The last placement: the processors found near the consumer's (nearTo_; -1: none found), and
  // when. Written by the reading thread as it places itself, read by the consumer after the join.
  cpu_set_t nearProcessors_{};
  int nearTo_ = -1;
  std::int64_t nearSince_ = 0;
  bool placedAlready_ = false;  // this thread starts on the last placement's processors
  bool placeAgain_ = false;     // the consumer's: the last placement is not taken again
  std::int64_t placementUntil_ = 0;  // steady clock, nanoseconds: both sides end the placement by then
};

// When a streamed reader reads ahead, and whether that pays. Reading ahead pays when the consumer
// does enough with each value that reading the next one beside it outweighs handing every value
// from one processor to the other; otherwise (a plain copy, a light map) it costs. So the first
// positions are read on the consuming thread (its pace timed), then the trial's positions read
// ahead (timed after a quarter of them, past the thread's start) are timed against them; unless
// reading ahead went a twentieth faster, the parser is taken back. The load of the machine changes
// during a long read, so it is judged again after the spacing, twice as long after each verdict:
// kept, the reading thread hands the parser back there and the consumer's pace is timed right
// after (unless a processor is still idle and the consumer seldom waited for values meanwhile, it
// being the slower side, or the read since the keep went faster than the consumer's own pace timed
// in a re-trial: reading on its own would only add to its work); stopped, the consumer reads on to
// the next trial. A kept read-ahead's pace is timed over each trial's length too: one that has
// slowed to kSlowed times the best it read since the verdict (the host moved a processor, or work
// came beside one) is handed back at once for a re-trial, placed anew, unless it still reads faster
// than the consumer's own pace timed in a re-trial. Used by the consuming thread alone.
class ReadAheadTrial {
 public:
  enum class Verdict { Measured, Keep, Stop };
  // The positions read on the consuming thread before reading ahead starts, those read ahead
  // before it is judged (0: never judged, it goes on), the verdict (measured against as many
  // positions read just before, at least half that many; or given, for the tests), and the spacing
  // before the next trial (0: judged once).
  static constexpr std::int64_t kFrom = 512 * 1024;
  static constexpr std::int64_t kTrial = 512 * 1024;
  static constexpr std::int64_t kAgain = 2 * 1024 * 1024;
  // One reader's settings (process-wide; the tests set from 0 to read ahead at once, or the
  // largest value never to).
  struct Settings {
    std::atomic<std::int64_t> from{kFrom};
    std::atomic<std::int64_t> trial{kTrial};
    std::atomic<int> verdict{0};
    std::atomic<std::int64_t> again{kAgain};
    void setFrom(std::int64_t positions) noexcept { from.store(positions, std::memory_order_relaxed); }
    void setTrial(std::int64_t positions, Verdict given, std::int64_t spacing) noexcept;
  };

  // A measured trial is not started while the machine has no processor to spare: while the
  // threads running elsewhere and the last minute's load are both at least kOverloaded times the
  // processors this process may use, the second thread only adds work (the trial's few
  // milliseconds cannot tell that apart from a slow consumer). The consumer then reads on and asks
  // again after the spacing. Where the run queue cannot be read, the trial decides. The probe
  // (for the tests; null: the machine's) gives the run queue.
  static constexpr double kOverloaded = 1.5;
  // A kept read-ahead goes on unjudged while a processor is idle and at most one batch in this
  // many since its verdict was waited for (or it reads faster than the consumer alone).
  static constexpr std::uint64_t kWaitedShare = 4;
  // Reading ahead pays when it reads at most this share of the consumer's own time a position.
  static constexpr double kFaster = 0.95;
  // A kept read-ahead has slowed down when a trial's length took this many times its best pace.
  static constexpr double kSlowed = 1.5;
  // The consumer's warm pace against its cold one, at most (its first positions run about twice as
  // slow), where no warm one was timed.
  static constexpr double kColdShare = 0.5;
  using RunQueueProbe = std::optional<core::RunQueue> (*)();
  static void setRunQueueProbe(RunQueueProbe probe) noexcept;
  // Whether a processor is idle beside the threads running now, the caller's among them (the
  // probe's run queue, or the machine's; where it cannot be read, no).
  static bool processorIdle() noexcept;
  // Whether the threads running now and the last minute's load are both at least the processors
  // this process may use (where the run queue cannot be read, no).
  static bool processorsBusy() noexcept;

  // pastColdStart: the consumer's pace is timed from a quarter of the way to the first trial on,
  // past its first values (their caches cold), which would make reading ahead look faster.
  ReadAheadTrial(const Settings& settings, bool pastColdStart);

  // Not reading ahead, before the value at the position: whether reading ahead starts here.
  bool due(std::int64_t at) { return startAt_ >= 0 && dueAt(at); }
  // Reading ahead starts at the position (the next trial is asked for by a verdict).
  void starting(std::int64_t at);
  // A value read ahead was taken, the position after it: asks the read-ahead to pause when the
  // trial is judged not to pay, or when a kept one is to be judged again.
  void taken(std::int64_t position, ValueReadAhead& ahead);
  // The reading thread handed the parser back at the position.
  void handedBack(std::int64_t position);

 private:
  bool dueAt(std::int64_t at);
  bool putOff(std::int64_t position);
  // For a measured trial: whether a processor is idle beside the threads running now (where the
  // run queue cannot be read, no).
  bool processorToSpare() const;
  // Whether the trial read ahead has taken so long that reading ahead cannot be judged faster
  // at its end any more: it is judged at once (a thread sharing its processor, or placed far from
  // the consumer, reads several times slower, and a trial read to its end would cost as much).
  bool losing() const;
  void judge(std::int64_t position, ValueReadAhead& ahead);
  // A kept read-ahead's step of a trial's length, ending at the position.
  void stepped(std::int64_t position, ValueReadAhead& ahead);

  const Settings& settings_;
  // The times (steady clock, nanoseconds) and positions of the trial: the positions read on the
  // consuming thread (timed from syncAt on), those read ahead from aheadFrom (timed once a value
  // past it is taken) to judgeAt (until then the trial's length; -1: not judged); where the next
  // trial starts (-1: none asked for), where a kept read-ahead is paused for it (-1: not), and the
  // spacing before the one after.
  std::int64_t startAt_ = -1;
  std::int64_t syncAt_ = 0;
  std::int64_t recheckAt_ = -1;
  std::int64_t spacing_ = 0;
  bool kept_ = false;
  // The read-ahead's batches taken and waited for when it was last kept.
  std::uint64_t keptBatches_ = 0;
  std::uint64_t keptWaits_ = 0;
  bool again_ = false;  // the next pause is for another trial
  std::int64_t syncSince_ = 0;
  std::int64_t syncFrom_ = 0;
  std::int64_t aheadSince_ = 0;
  std::int64_t aheadFrom_ = 0;
  std::int64_t judgeAt_ = -1;
  double syncNanosPerPosition_ = 0;  // 0: too few positions read before to judge by
  // The same pace where it was timed past the position reading ahead was first due at (a
  // re-trial's), which a kept read-ahead is held against (0: none). Before it the consumer's
  // memory and caches are still cold well past the first quarter (XML: 10-16 ns a character
  // there against 4.5-5 later), and the pace is too slow.
  std::int64_t firstFrom_ = 0;
  double warmNanosPerPosition_ = 0;
  // Since the keep, or since it last went on unjudged: the time and the position.
  std::int64_t keptSince_ = 0;
  std::int64_t keptFrom_ = 0;
  // A kept read-ahead's steps: where the next one ends (-1: none timed), when and where the last
  // ended, and the best pace since the verdict (its trial's or a step's).
  std::int64_t stepAt_ = -1;
  std::int64_t stepSince_ = 0;
  std::int64_t stepFrom_ = 0;
  double bestPace_ = 0;
};

// The process-wide read-ahead settings of one reader (its class names them), with the tests'
// setters, in the reader's own positions (the tests set from 0 to read ahead at once, or the
// largest value never to).
template <class Reader>
class ReadAheadSettingsOf {
 public:
  using TrialVerdict = ReadAheadTrial::Verdict;
  static constexpr std::int64_t kReadAheadFrom = ReadAheadTrial::kFrom;
  static constexpr std::int64_t kReadAheadTrial = ReadAheadTrial::kTrial;
  static constexpr std::int64_t kReadAheadAgain = ReadAheadTrial::kAgain;
  static std::int64_t readAheadFrom() noexcept { return settings_.from.load(std::memory_order_relaxed); }
  static void setReadAheadFrom(std::int64_t positions) noexcept { settings_.setFrom(positions); }
  static void setReadAheadTrial(std::int64_t positions, TrialVerdict verdict = TrialVerdict::Measured,
                                std::int64_t again = kReadAheadAgain) noexcept {
    settings_.setTrial(positions, verdict, again);
  }

 protected:
  static ReadAheadTrial::Settings& readAheadSettings() noexcept { return settings_; }

 private:
  static inline ReadAheadTrial::Settings settings_;
};

}  // namespace corvane::module
