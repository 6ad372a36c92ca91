#include "module/reader/ValueReadAhead.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include "core/ObjectBlocks.h"
#include "module/writer/BytePipe.h"

namespace corvane::module {

namespace {
// A value's parts were made just before it, on the reading thread's processor: what the value
// after next needs is asked for now, so that it is at hand when taken. The consumer writes to
// those lines (the counts), so they are asked for to be written where the processor can
// (PREFETCHW): a line read in is shared with the reading processor and claimed again at the first
// write, a second wait on the other processor.
constexpr std::size_t kValueBefore = 1024;
void prefetchReadValue(const model::Value* value) noexcept {
  const auto* at = reinterpret_cast<const char*>(value);
  for (std::size_t back = 0; back <= kValueBefore; back += 64) __builtin_prefetch(at - back, 1);
  __builtin_prefetch(at + 64, 1);
}
#if defined(__x86_64__)
// (In assembly: the compiler's write prefetch needs the instruction set chosen at build time.)
void prefetchValueToWrite(const model::Value* value) noexcept {
  const auto* at = reinterpret_cast<const char*>(value);
  for (std::size_t back = 0; back <= kValueBefore; back += 64) asm volatile("prefetchw %0" : : "m"(*(at - back)));
  asm volatile("prefetchw %0" : : "m"(*(at + 64)));
}
// (Asked once: in a virtual machine each CPUID leaves to the hypervisor.)
bool writePrefetches() noexcept {
  static const bool has = [] {
    unsigned a, b, c, d;
    return __get_cpuid(0x80000001, &a, &b, &c, &d) && (c & bit_PRFCHW) != 0;
  }();
  return has;
}
#else
void prefetchValueToWrite(const model::Value* value) noexcept { prefetchReadValue(value); }
bool writePrefetches() noexcept { return false; }
#endif

std::atomic<ReadAheadTrial::RunQueueProbe> runQueueProbe{nullptr};

std::int64_t nanosNow() noexcept {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The placement: trips timed from each processor, the shortest kept; a trip not answered within
// kTripBound gives that processor up (the consumer's own, a busy one); the whole is bounded on
// both sides.
constexpr std::uint32_t kPlaced = 0xffffffffu;
constexpr int kTrips = 16;
constexpr std::int64_t kTripBound = 20'000;
constexpr std::int64_t kPlacementBound = 2'000'000;
constexpr std::size_t kPlacementLeast = 4;  // processors usable, below which nothing is chosen
// How long a placement is taken again for a thread started beside the same consumer's processor
// (the host moves the virtual processors about from minute to minute).
constexpr std::int64_t kPlacementKept = 1'000'000'000;

void cpuPause() noexcept {
#if defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}
}  // namespace

std::vector<int> processorsNear(const std::vector<std::pair<int, double>>& trips) {
  double shortest = -1;
  double longest = -1;
  for (const auto& measured : trips) {
    if (measured.second < 0) continue;
    if (shortest < 0 || measured.second < shortest) shortest = measured.second;
    longest = std::max(longest, measured.second);
  }
  std::vector<int> near;
  if (shortest < 0) return near;
  // (Where the longest is not five thirds of the shortest, all are alike and none is chosen.)
  const double bound = std::min(2 * shortest, longest * 3 / 5);
  for (const auto& [processor, trip] : trips) {
    if (trip >= 0 && trip <= bound) near.push_back(processor);
  }
  return near;
}

void ValueReadAhead::placeNearConsumer() noexcept {
  const pthread_t self = pthread_self();
  const cpu_set_t& allowed = allowed_;
  std::vector<std::pair<int, double>> trips;
  std::uint32_t count = 0;
  // The processor the thread started on first (it needs no move), then the others in turn; a move
  // to a busy processor waits for it, so the whole is bounded from the start, with the consumer.
  const int landed = sched_getcpu();
  for (int next = -1; next < CPU_SETSIZE && nanosNow() < placementUntil_; ++next) {
    const int processor = next < 0 ? landed : next;
    // (The consumer's own processor would run the reading thread only when the consumer stops.)
    if (processor < 0 || !CPU_ISSET(processor, &allowed) || processor == consumerProcessor_) continue;
    if (next >= 0 && processor == landed) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    if (next >= 0 && pthread_setaffinity_np(self, sizeof one, &one) != 0) continue;
    double shortest = -1;
    for (int trip = 0; trip < kTrips; ++trip) {
      count += 2;
      const std::int64_t from = nanosNow();
      placement_.count.store(count - 1, std::memory_order_release);
      bool answered = true;
      while (placement_.count.load(std::memory_order_acquire) != count) {
        cpuPause();
        if (nanosNow() - from > kTripBound) {
          answered = false;
          break;
        }
      }
      if (!answered) {
        // (Not answered: the next odd count must not be taken for this one's answer.)
        count += 2;
        shortest = -1;
        break;
      }
      const double took = double(nanosNow() - from);
      if (shortest < 0 || took < shortest) shortest = took;
    }
    trips.emplace_back(processor, shortest);
  }
  placement_.count.store(kPlaced, std::memory_order_release);
  cpu_set_t chosen;
  CPU_ZERO(&chosen);
  const std::vector<int> near = processorsNear(trips);
  for (int processor : near) CPU_SET(processor, &chosen);
  pthread_setaffinity_np(self, sizeof(cpu_set_t), near.empty() ? &allowed : &chosen);
  // (Read by the consumer once this thread is joined.)
  nearProcessors_ = chosen;
  nearTo_ = near.empty() ? -1 : consumerProcessor_;
  nearSince_ = nanosNow();
}

void ValueReadAhead::answerPlacement() noexcept {
  const std::int64_t until = placementUntil_;
  std::uint32_t answered = 0;
  for (int spins = 0;; ++spins) {
    const std::uint32_t count = placement_.count.load(std::memory_order_acquire);
    if (count == kPlaced) return;
    if ((count & 1) != 0 && count != answered) {
      // (Only the trip still timed: one given up meanwhile is not answered over the next.)
      std::uint32_t asked = count;
      if (placement_.count.compare_exchange_strong(asked, count + 1, std::memory_order_acq_rel)) answered = count + 1;
    } else {
      cpuPause();
    }
    if ((spins & 255) == 0 && nanosNow() > until) return;
  }
}

ValueReadAhead::ValueReadAhead(const ReadAheadLimits& limits)
    : limits_(limits), writePrefetch_(limits.prefetch && writePrefetches()) {}

ValueReadAhead::~ValueReadAhead() { close(); }

bool ValueReadAhead::start(std::int64_t position, std::function<void()> body) {
  std::lock_guard joining(joinLock_);
  if (isClosed() || running_) return false;
  lastPosition_ = position;
  {
    // Started again after a pause: what the last read left is all taken.
    std::lock_guard guard(lock_);
    ended_ = false;
    paused_ = false;
    queuedPositions_ = 0;
  }
  pausing_.store(false, std::memory_order_relaxed);
  starving_.store(false, std::memory_order_relaxed);
  readerAhead_ = true;
  fillingPositions_ = 0;
  try {
    // The batches are swapped between the three, which never hold more than this: no put
    // allocates.
    for (std::vector<Item>* items : {&queued_, &filling_, &taking_}) items->reserve(limits_.maxValues + limits_.batch);
    body_ = std::move(body);
  } catch (const std::exception&) {
    return false;  // no memory: the consumer reads on
  }
  placing_ = core::usableProcessors() >= kPlacementLeast &&
             pthread_getaffinity_np(pthread_self(), sizeof allowed_, &allowed_) == 0;
  consumerProcessor_ = sched_getcpu();
  // Started again beside a consumer still on the processor of the last placement, which found
  // near ones a moment ago and has not been given up since: the thread starts on those.
  placedAlready_ = placing_ && !placeAgain_ && nearTo_ >= 0 && nearTo_ == consumerProcessor_ &&
                   nanosNow() - nearSince_ < kPlacementKept;
  if (placedAlready_) placing_ = false;
  placeAgain_ = false;
  placementUntil_ = nanosNow() + kPlacementBound;
  placement_.count.store(0, std::memory_order_relaxed);
  if (!startThread()) {
    body_ = nullptr;
    return false;  // no thread: the consumer reads on
  }
  {
    std::lock_guard guard(lock_);
    started_ = true;
  }
  if (placing_) answerPlacement();
  return true;
}

bool ValueReadAhead::startThread() noexcept {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  // Started beside the consumer, on a processor other than its own: there the new thread would
  // wait for the consumer, which spins answering its placement.
  if (placedAlready_) {
    pthread_attr_setaffinity_np(&attributes, sizeof nearProcessors_, &nearProcessors_);
  } else if (placing_ && consumerProcessor_ >= 0 && CPU_ISSET(consumerProcessor_, &allowed_)) {
    cpu_set_t others = allowed_;
    CPU_CLR(consumerProcessor_, &others);
    if (CPU_COUNT(&others) > 0) pthread_attr_setaffinity_np(&attributes, sizeof others, &others);
  }
  const auto run = [](void* self) -> void* {
    auto& ahead = *static_cast<ValueReadAhead*>(self);
    pthread_setname_np(pthread_self(), ahead.limits_.threadName);
    if (ahead.placing_) ahead.placeNearConsumer();
    ahead.body_();
    return nullptr;
  };
  const bool made = pthread_create(&thread_, &attributes, run, this) == 0;
  pthread_attr_destroy(&attributes);
  running_ = made;
  return made;
}

void ValueReadAhead::joinThread() noexcept {
  if (!running_) return;
  pthread_join(thread_, nullptr);
  running_ = false;
  body_ = nullptr;
}

bool ValueReadAhead::put(model::ValueRef value, std::int64_t position, Warnings warnings) {
  filling_.push_back(Item{std::move(value), position, std::move(warnings), nullptr, 0});
  return filled(position);
}

bool ValueReadAhead::put(model::ValueRef key, model::ValueRef value, std::int64_t position, std::uint64_t note) {
  filling_.push_back(Item{std::move(value), position, nullptr, std::move(key), note});
  return filled(position);
}

bool ValueReadAhead::filled(std::int64_t position) {
  fillingPositions_ += position - lastPosition_;
  lastPosition_ = position;
  if (filling_.size() < limits_.batch && fillingPositions_ < limits_.batchPositions &&
      !starving_.load(std::memory_order_relaxed)) {
    return true;
  }
  return publish();
}

bool ValueReadAhead::publish() {
  std::unique_lock guard(lock_);
  if (consumerWaits_) readerAhead_ = false;
  while (!stopped_ && !queued_.empty() &&
         (queued_.size() + filling_.size() > limits_.maxValues ||
          queuedPositions_ + fillingPositions_ > limits_.maxPositions)) {
    readerAhead_ = true;
    readerWaits_ = true;
    room_.wait(guard);
    readerWaits_ = false;
  }
  if (stopped_) return false;
  if (queued_.empty()) {
    queued_.swap(filling_);
  } else {
    for (Item& item : filling_) queued_.push_back(std::move(item));
  }
  queuedPositions_ += fillingPositions_;
  changes_.fetch_add(1, std::memory_order_release);
  const bool wake = consumerWaits_;
  // A consumer that is busy again is no longer starving.
  if (!wake && starving_.load(std::memory_order_relaxed)) starving_.store(false, std::memory_order_relaxed);
  guard.unlock();
  filling_.clear();
  fillingPositions_ = 0;
  if (wake) ready_.notify_one();
  return true;
}

void ValueReadAhead::end(std::exception_ptr failure, std::int64_t position, Warnings warnings, bool paused) noexcept {
  if (!filling_.empty() && !publish()) return;
  {
    std::lock_guard guard(lock_);
    ended_ = true;
    changes_.fetch_add(1, std::memory_order_release);
    paused_ = paused;
    failure_ = std::move(failure);
    endPosition_ = position;
    endWarnings_ = std::move(warnings);
  }
  ready_.notify_one();
}

void ValueReadAhead::refill() {
  taking_.clear();
  next_ = 0;
  std::unique_lock guard(lock_);
  const auto waiting = [this] { return !queued_.empty() || ended_ || stopped_; };
  ++batchesTaken_;
  if (!waiting()) {
    ++batchesWaitedFor_;
    consumerWaits_ = true;
    // A short wait is spun out: put to sleep, the processor may be halted, and waking it costs
    // more than the wait (most of a virtual machine's).
    const std::uint32_t seen = changes_.load(std::memory_order_relaxed);
    guard.unlock();
    spinWhileUnchanged(seen);
    guard.lock();
    // Past its patience the consumer is starving: the reader hands over each value at once.
    if (!ready_.wait_for(guard, kPatience, waiting)) {
      starving_.store(true, std::memory_order_relaxed);
      ready_.wait(guard, waiting);
    }
    consumerWaits_ = false;
  }
  if (stopped_) {
    guard.unlock();
    assertNotClosed();
  }
  taking_.swap(queued_);
  queuedPositions_ = 0;
  const bool wake = readerWaits_;
  guard.unlock();
  if (wake) room_.notify_one();
}

void ValueReadAhead::spinWhileUnchanged(std::uint32_t seen) const noexcept {
  const std::int64_t until = nanosNow() + std::chrono::nanoseconds(kSpin).count();
  do {
    for (int i = 0; i < 32; ++i) {
      if (changes_.load(std::memory_order_acquire) != seen) return;
#if defined(__x86_64__)
      __builtin_ia32_pause();
#endif
    }
  } while (nanosNow() < until);
}

ValueReadAhead::Taken ValueReadAhead::take() {
  if (next_ == taking_.size()) refill();
  if (next_ < taking_.size()) {
    if (limits_.prefetch && next_ + 2 < taking_.size()) {
      const model::Value* ahead = taking_[next_ + 2].value.get();
      writePrefetch_ ? prefetchValueToWrite(ahead) : prefetchReadValue(ahead);
    }
    Item& item = taking_[next_++];
    return Taken{std::move(item.value), item.position, nullptr, std::move(item.warnings), false, std::move(item.key), item.note};
  }
  // Nothing was left: the read has ended, and nothing more is written to what it left.
  std::lock_guard guard(lock_);
  return Taken{nullptr, endPosition_, failure_, std::move(endWarnings_), paused_, nullptr, 0};
}

void ValueReadAhead::join() {
  std::lock_guard joining(joinLock_);
  joinThread();
}

void ValueReadAhead::close() {
  bool first;
  bool reading;
  {
    std::lock_guard guard(lock_);
    first = !stopped_;
    stopped_ = true;
    changes_.fetch_add(1, std::memory_order_release);
    reading = started_ && !ended_;
  }
  if (first) {
    trackClose();
    ready_.notify_all();
    room_.notify_all();
    // A read waiting on the host's pipe ends with the pipe's reading end (which the execution
    // closes after this anyway); the pipe's close is safe from any thread.
    if (reading) {
      if (auto* pipe = core::dynCast<PipeInputStream>(input_.get())) pipe->close();
    }
  }
  // What the stopped reader had put but not published goes too, once its thread has ended: a
  // value that holds its reader would otherwise keep it, and this, alive. (Let go after the locks.)
  std::vector<Item> unpublished;
  {
    std::lock_guard joining(joinLock_);  // a second close returns once the thread has ended too
    joinThread();
    unpublished.swap(filling_);
    fillingPositions_ = 0;
  }
  core::ObjectBlocks::flushHandedBack();
  std::vector<Item> dropped;
  std::vector<Item> taken;
  std::lock_guard guard(lock_);
  dropped.swap(queued_);
  taken.swap(taking_);
  next_ = 0;
}

void ReadAheadTrial::Settings::setTrial(std::int64_t positions, Verdict given, std::int64_t spacing) noexcept {
  trial.store(positions, std::memory_order_relaxed);
  verdict.store(static_cast<int>(given), std::memory_order_relaxed);
  again.store(spacing, std::memory_order_relaxed);
}

void ReadAheadTrial::setRunQueueProbe(RunQueueProbe probe) noexcept { runQueueProbe.store(probe, std::memory_order_relaxed); }

ReadAheadTrial::ReadAheadTrial(const Settings& settings, bool pastColdStart) : settings_(settings) {
  startAt_ = settings.from.load(std::memory_order_relaxed);
  firstFrom_ = startAt_;
  if (pastColdStart) syncAt_ = startAt_ / 4;
  spacing_ = settings.again.load(std::memory_order_relaxed);
}

bool ReadAheadTrial::dueAt(std::int64_t at) {
  if (syncSince_ == 0 && at >= syncAt_) {
    syncSince_ = nanosNow();
    syncFrom_ = at;
  }
  return at >= startAt_ && !putOff(at);
}

bool ReadAheadTrial::putOff(std::int64_t position) {
  const std::int64_t trial = settings_.trial.load(std::memory_order_relaxed);
  if (trial <= 0 || static_cast<Verdict>(settings_.verdict.load(std::memory_order_relaxed)) != Verdict::Measured) return false;
  const RunQueueProbe probe = runQueueProbe.load(std::memory_order_relaxed);
  const std::optional<core::RunQueue> queue = probe ? probe() : core::readRunQueue();
  if (!queue) return false;
  const double busy = kOverloaded * double(core::usableProcessors());
  // (This thread is among the running ones.)
  if (double(queue->running - 1) < busy || queue->minuteLoad < busy) return false;
  // As after a verdict to stop: the consumer reads the spacing, then times its own pace over a
  // trial's length before the next one.
  if (spacing_ > 0) {
    syncAt_ = position + spacing_;
    startAt_ = syncAt_ + trial;
    spacing_ *= 2;
  } else {
    startAt_ = -1;
  }
  syncSince_ = 0;
  return true;
}

bool ReadAheadTrial::processorIdle() noexcept {
  const RunQueueProbe probe = runQueueProbe.load(std::memory_order_relaxed);
  const std::optional<core::RunQueue> queue = probe ? probe() : core::readRunQueue();
  return queue && queue->running >= 0 && std::size_t(queue->running) < core::usableProcessors();
}

bool ReadAheadTrial::processorsBusy() noexcept {
  const RunQueueProbe probe = runQueueProbe.load(std::memory_order_relaxed);
  const std::optional<core::RunQueue> queue = probe ? probe() : core::readRunQueue();
  const auto processors = static_cast<double>(core::usableProcessors());
  return queue && queue->running >= processors && queue->minuteLoad >= processors;
}

bool ReadAheadTrial::processorToSpare() const {
  if (static_cast<Verdict>(settings_.verdict.load(std::memory_order_relaxed)) != Verdict::Measured) return false;
  return processorIdle();  // (both threads are among the running ones)
}

void ReadAheadTrial::starting(std::int64_t at) {
  startAt_ = -1;  // (until a verdict asks for another trial)
  stepAt_ = -1;
  const std::int64_t trial = settings_.trial.load(std::memory_order_relaxed);
  // Timed from a quarter of the trial on, past the reading thread's start and first batches.
  aheadSince_ = 0;
  aheadFrom_ = at + trial / 4;
  judgeAt_ = trial > 0 ? trial : -1;
  syncNanosPerPosition_ =
      syncSince_ != 0 && at - syncFrom_ >= trial / 2 ? double(nanosNow() - syncSince_) / double(at - syncFrom_) : 0;
  warmNanosPerPosition_ = syncFrom_ >= firstFrom_ ? syncNanosPerPosition_ : 0;
  syncSince_ = 0;
}

void ReadAheadTrial::taken(std::int64_t position, ValueReadAhead& ahead) {
  if (recheckAt_ >= 0 && position >= recheckAt_) {
    recheckAt_ = -1;
    const std::uint64_t batches = ahead.batchesTaken() - keptBatches_;
    const std::uint64_t waits = ahead.batchesWaitedFor() - keptWaits_;
    const std::int64_t now = nanosNow();
    const double pace = double(now - keptSince_) / double(std::max<std::int64_t>(1, position - keptFrom_));
    const bool faster = warmNanosPerPosition_ > 0 && pace < kFaster * warmNanosPerPosition_;
    // (The consumer as the slower side counts once its warm pace was timed, or where none was yet,
    // when the read went faster than half its cold one: kept against the cold pace, a read-ahead on
    // a far pair of processors slows the consumer as much as it frees it. With no pace of its own
    // at all, it counts.)
    const bool slowerSide = waits * kWaitedShare <= batches &&
                            (warmNanosPerPosition_ > 0 || syncNanosPerPosition_ <= 0 ||
                             pace < kColdShare * syncNanosPerPosition_);
    if ((slowerSide || faster) && processorToSpare()) {
      // A processor is still idle beside the two, so the load has not risen against the keep; and
      // the consumer is the slower side, or the read since the keep went faster than the consumer
      // alone read: a pause would only give the consumer a trial's length of reading of its own.
      recheckAt_ = position + spacing_;
      spacing_ *= 2;
      keptBatches_ = ahead.batchesTaken();
      keptWaits_ = ahead.batchesWaitedFor();
      keptSince_ = now;
      keptFrom_ = position;
      return;
    }
    // Kept so far: the parser comes back for another trial, so that a load that has changed since
    // is met.
    stepAt_ = -1;
    again_ = true;
    ahead.pause();
  } else if (stepAt_ >= 0 && position >= stepAt_) {
    stepped(position, ahead);
  } else if (judgeAt_ >= 0 && position >= aheadFrom_) {
    if (aheadSince_ == 0) {
      aheadSince_ = nanosNow();
      aheadFrom_ = position;
      judgeAt_ = position + judgeAt_;
    } else if (position >= judgeAt_ || losing()) {
      judge(position, ahead);
    }
  }
}

bool ReadAheadTrial::losing() const {
  if (syncNanosPerPosition_ <= 0 || static_cast<Verdict>(settings_.verdict.load(std::memory_order_relaxed)) != Verdict::Measured) {
    return false;
  }
  return double(nanosNow() - aheadSince_) >= kFaster * syncNanosPerPosition_ * double(judgeAt_ - aheadFrom_);
}

void ReadAheadTrial::judge(std::int64_t position, ValueReadAhead& ahead) {
  judgeAt_ = -1;
  const auto verdict = static_cast<Verdict>(settings_.verdict.load(std::memory_order_relaxed));
  bool keep = verdict == Verdict::Keep;
  double pace = 0;
  if (verdict == Verdict::Measured) {
    pace = double(nanosNow() - aheadSince_) / double(position - aheadFrom_);
    keep = syncNanosPerPosition_ <= 0 || pace < kFaster * syncNanosPerPosition_;
  }
  keptSince_ = nanosNow();
  keptFrom_ = position;
  // A measured keep, judged again later: its pace is watched from here on.
  const std::int64_t trial = settings_.trial.load(std::memory_order_relaxed);
  stepAt_ = keep && verdict == Verdict::Measured && spacing_ > 0 && trial > 0 ? position + trial : -1;
  stepSince_ = keptSince_;
  stepFrom_ = position;
  bestPace_ = pace;
  // Judged again later (at twice the spacing each time) either way.
  kept_ = keep;
  keptBatches_ = ahead.batchesTaken();
  keptWaits_ = ahead.batchesWaitedFor();
  if (spacing_ > 0) {
    if (keep) {
      recheckAt_ = position + spacing_;
    } else {
      again_ = true;
    }
  }
  if (!keep) {
    ahead.placeAgain();
    ahead.pause();
  }
}

void ReadAheadTrial::stepped(std::int64_t position, ValueReadAhead& ahead) {
  const std::int64_t now = nanosNow();
  const double pace = double(now - stepSince_) / double(std::max<std::int64_t>(1, position - stepFrom_));
  stepSince_ = now;
  stepFrom_ = position;
  const bool faster = warmNanosPerPosition_ > 0 && pace < kFaster * warmNanosPerPosition_;
  if (faster || pace <= kSlowed * bestPace_) {
    bestPace_ = std::min(bestPace_, pace);
    stepAt_ = position + settings_.trial.load(std::memory_order_relaxed);
    return;
  }
  // Slowed down since the verdict (a pair of processors the host has moved apart: the consumer
  // and the reading thread each at 100 %, the whole twice as slow as the consumer alone, and the
  // consumer still the slower side, which the next spacing would not take back): the consumer
  // times its own pace now, and the thread starts again, placed anew.
  stepAt_ = -1;
  recheckAt_ = -1;
  again_ = true;
  ahead.placeAgain();
  ahead.pause();
}

void ReadAheadTrial::handedBack(std::int64_t position) {
  if (!again_) return;
  // Paused to be judged again: the consumer's own pace is timed over a trial's length from here,
  // then the reading thread starts again. After a verdict to stop, the next trial comes once the
  // spacing is read, the consumer's pace timed over its last trial's length.
  const std::int64_t trial = settings_.trial.load(std::memory_order_relaxed);
  const std::int64_t from = kept_ ? position : position + spacing_;
  syncAt_ = from;
  syncSince_ = 0;
  startAt_ = from + trial;
  spacing_ *= 2;
  again_ = false;
}

}  // namespace corvane::module
