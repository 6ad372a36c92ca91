#include "module/core/json/reader/memory/StreamingJsonParser.h"

#include <pthread.h>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include <atomic>
#include <chrono>

#include "core/ObjectBlocks.h"
#include "model/structure/ObjectSeq.h"
#include "model/values/ArrayValue.h"
#include "model/values/KeyValue.h"
#include "model/values/ObjectValue.h"
#include "module/writer/BytePipe.h"

namespace corvane::module {

// The in-memory parser over the forward-only reader, with the steps the streamed containers
// need.
class StreamingJsonParser::Parser final : public InMemoryJsonParser<ReaderCursor> {
 public:
  Parser(std::string name, Ref<SourceReader> reader, Ref<const JsonStreamPosition> stream)
      : InMemoryJsonParser(std::move(name), reader, ReaderCursor(*reader), std::move(stream)) {}

  using InMemoryJsonParser::advance;
  using InMemoryJsonParser::c;
  using InMemoryJsonParser::eof;
  using InMemoryJsonParser::failDepth;
  using InMemoryJsonParser::loc;
  using InMemoryJsonParser::location;
  using InMemoryJsonParser::readScalar;
  using InMemoryJsonParser::readString;
  using InMemoryJsonParser::require;
  using InMemoryJsonParser::ws;

  model::LocationProvider place(std::int64_t offset) { return places_.provider(offset); }
  // The records this thread reads for another come back to it when that thread drops them: their
  // blocks, and their values to destroy (between two elements, and at stopReadingForAnother).
  void readsForAnotherThread() { blocks_.handBackToThisThread(); }
  void destroyHandedBack() noexcept { blocks_.destroyHandedBack(); }
  void takeHandedBack(bool take) noexcept { blocks_.takeHandedBack(take); }
  void handBackWhenLetGo(const model::Value& element) noexcept { blocks_.handBackWhenLetGo(element); }
  void stopReadingForAnother() noexcept { blocks_.stopHandingBack(); }

  // A value read whole (an element, or a scalar member), its values in blocks of their own.
  template <class Read>
  model::ValueRef readGrouped(Read read) {
    blocks_.beginGroup();
    struct End {
      ObjectBlocks& blocks;
      ~End() { blocks.endGroup(); }
    } end{blocks_};
    return read();
  }
};

// The position a streamed value's location shows: the parser's, while it lives; while elements
// are read ahead, the position after the last one taken, where the parser would stand without.
// Used by the consuming thread alone.
class StreamingJsonParser::Position final : public JsonStreamPosition {
 public:
  std::int64_t cursorPosition() const override { return held_ || !parser_ ? last_ : parser_->loc(); }
  void attach(const Parser* parser) { parser_ = parser; }
  void detach() {
    last_ = cursorPosition();
    held_ = false;
    parser_ = nullptr;
  }
  void hold(std::int64_t position) {
    held_ = true;
    last_ = position;
  }
  void follow() { held_ = false; }

 private:
  const Parser* parser_ = nullptr;
  std::int64_t last_ = 0;
  bool held_ = false;
};

namespace {

class StreamingJsonValueIterator final : public model::Iterator<model::ValueRef> {
 public:
  StreamingJsonValueIterator(Ref<StreamingJsonParser> parser, Ref<StreamingJsonParser::Container> state)
      : parser_(std::move(parser)), state_(std::move(state)) {}
  bool hasNext() override {
    if (!next_) next_ = parser_->nextElement(*state_);
    return next_ != nullptr;
  }
  model::ValueRef next() override {
    if (!hasNext()) parser_->failNoMore("No more JSON Array values.");
    return std::move(next_);
  }

 private:
  Ref<StreamingJsonParser> parser_;
  Ref<StreamingJsonParser::Container> state_;
  model::ValueRef next_;
};

class LazyJsonKeyValuePairIterator final : public model::Iterator<model::KeyValuePair> {
 public:
  LazyJsonKeyValuePairIterator(Ref<StreamingJsonParser> parser, Ref<StreamingJsonParser::Container> state)
      : parser_(std::move(parser)), state_(std::move(state)) {}
  bool hasNext() override {
    if (!next_ && !state_->finished) next_ = parser_->nextMember(*state_);
    return next_.has_value();
  }
  model::KeyValuePair next() override {
    if (!hasNext()) parser_->failNoMore("No more JSON Key Value Pairs.");
    model::KeyValuePair pair = std::move(*next_);
    next_.reset();
    return pair;
  }

 private:
  Ref<StreamingJsonParser> parser_;
  Ref<StreamingJsonParser::Container> state_;
  std::optional<model::KeyValuePair> next_;
};

}  // namespace

namespace {
std::atomic<std::int64_t> aheadFrom{StreamingJsonParser::kReadAheadFrom};
std::atomic<std::int64_t> trialCharacters{StreamingJsonParser::kReadAheadTrial};
std::atomic<int> trialVerdict{0};
std::atomic<std::int64_t> trialAgain{StreamingJsonParser::kReadAheadAgain};
std::atomic<StreamingJsonParser::RunQueueProbe> runQueueProbe{nullptr};

std::int64_t nanosNow() noexcept {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

std::int64_t StreamingJsonParser::readAheadFrom() noexcept { return aheadFrom.load(std::memory_order_relaxed); }
void StreamingJsonParser::setReadAheadFrom(std::int64_t characters) noexcept {
  aheadFrom.store(characters, std::memory_order_relaxed);
}
void StreamingJsonParser::setReadAheadTrial(std::int64_t characters, TrialVerdict verdict, std::int64_t again) noexcept {
  trialCharacters.store(characters, std::memory_order_relaxed);
  trialVerdict.store(static_cast<int>(verdict), std::memory_order_relaxed);
  trialAgain.store(again, std::memory_order_relaxed);
}

void StreamingJsonParser::setRunQueueProbe(RunQueueProbe probe) noexcept { runQueueProbe.store(probe, std::memory_order_relaxed); }

StreamingJsonParser::StreamingJsonParser(std::string name, Ref<SourceReader> reader, Ref<JsonReadAhead> ahead)
    : position_(makeRef<Position>()), ahead_(std::move(ahead)) {
  trial_.startAt = readAheadFrom();
  trial_.spacing = trialAgain.load(std::memory_order_relaxed);
  parser_ = std::make_unique<Parser>(std::move(name), std::move(reader), position_);
  position_->attach(parser_.get());
}

StreamingJsonParser::~StreamingJsonParser() {
  if (ahead_) ahead_->close();  // the thread is joined before the parser goes
  position_->detach();
}

model::ValueRef StreamingJsonParser::retrieveRoot() { return retrieveNextStreamingValue(0, true); }

model::ValueRef StreamingJsonParser::retrieveNextStreamingValue(std::int32_t depth, bool root) {
  Parser& p = *parser_;
  p.ws();
  if (depth > kJsonMaxDepth) p.failDepth();
  const std::int32_t ch = p.c();
  if (ch != '[' && ch != '{') {
    model::ValueRef value = p.readGrouped([&p] { return p.readScalar(true); });
    if (root) {
      p.ws();
      p.eof();
    }
    return value;
  }
  p.advance();
  auto state = makeRef<Container>();
  state->object = ch == '{';
  state->level = static_cast<std::int32_t>(open_.size());
  state->depth = depth;
  open_.push_back(state);
  const model::LocationProvider place = p.place(p.loc());
  if (state->object) {
    auto pairs = makeRef<LazyJsonKeyValuePairIterator>(Ref<StreamingJsonParser>(this), state);
    return makeRef<const model::ObjectSeqObjectValue>(makeRef<model::IteratorObjectSeq>(std::move(pairs)), place);
  }
  return makeRef<const model::IteratorArrayValue>(makeRef<StreamingJsonValueIterator>(Ref<StreamingJsonParser>(this), state), place);
}

void StreamingJsonParser::finish(Container& container) {
  container.finished = true;
  open_.pop_back();  // the container is the top of the stack
  if (container.level == 0) {
    parser_->ws();
    parser_->eof();
  }
}

void StreamingJsonParser::drainTo(std::size_t level) {
  while (open_.size() > level) {
    Ref<Container> top = open_.back();
    if (top->object) {
      nextMember(*top);
    } else {
      nextElement(*top);
    }
  }
}

bool StreamingJsonParser::closes(Container& container, char close) {
  Parser& p = *parser_;
  p.ws();
  if (container.first) {
    container.first = false;
    if (p.c() != close) return false;
    p.advance();
  } else {
    if (p.ws(',')) return false;
    p.require(close);
  }
  finish(container);
  return true;
}

model::ValueRef StreamingJsonParser::nextElement(Container& array) {
  if (array.level == 0 && ahead_) {
    // (Only the top-level array is read ahead; nothing else is open while it is.)
    if (aheadRunning_) {
      if (std::optional<model::ValueRef> element = takeAhead()) return std::move(*element);
    } else if (!array.finished && trial_.startAt >= 0) {
      const std::int64_t at = parser_->loc();
      if (trial_.syncSince == 0 && at >= trial_.syncAt) {
        trial_.syncSince = nanosNow();
        trial_.syncFrom = at;
      }
      if (at >= trial_.startAt && !putOffTrial(at) && startReadingAhead(open_.front())) {
        if (std::optional<model::ValueRef> element = takeAhead()) return std::move(*element);
      }
    }
  }
  if (array.finished || closes(array, ']')) return nullptr;
  Parser& p = *parser_;
  return p.readGrouped([&p, &array] { return p.retrieveNextValue(array.depth + 1); });
}

bool StreamingJsonParser::putOffTrial(std::int64_t position) {
  const std::int64_t trial = trialCharacters.load(std::memory_order_relaxed);
  if (trial <= 0 || static_cast<TrialVerdict>(trialVerdict.load(std::memory_order_relaxed)) != TrialVerdict::Measured) return false;
  const RunQueueProbe probe = runQueueProbe.load(std::memory_order_relaxed);
  const std::optional<core::RunQueue> queue = probe ? probe() : core::readRunQueue();
  if (!queue) return false;
  const double busy = kOverloaded * double(core::usableProcessors());
  // (This thread is among the running ones.)
  if (double(queue->running - 1) < busy || queue->minuteLoad < busy) return false;
  // As after a verdict to stop: the consumer reads the spacing, then times its own pace over a
  // trial's length before the next one.
  if (trial_.spacing > 0) {
    trial_.syncAt = position + trial_.spacing;
    trial_.startAt = trial_.syncAt + trial;
    trial_.spacing *= 2;
  } else {
    trial_.startAt = -1;
  }
  trial_.syncSince = 0;
  return true;
}

bool StreamingJsonParser::startReadingAhead(const Ref<Container>& array) {
  trial_.startAt = -1;  // (until a verdict asks for another trial)
  const std::int64_t at = parser_->loc();
  const std::int64_t trial = trialCharacters.load(std::memory_order_relaxed);
  // Timed from a quarter of the trial on, past the reading thread's start and first blocks.
  trial_.aheadSince = 0;
  trial_.aheadFrom = at + trial / 4;
  trial_.judgeAt = trial > 0 ? trial : -1;
  trial_.syncNanosPerCharacter = trial_.syncSince != 0 && at - trial_.syncFrom >= trial / 2
                                     ? double(nanosNow() - trial_.syncSince) / double(at - trial_.syncFrom)
                                     : 0;
  trial_.syncSince = 0;
  position_->hold(at);
  aheadRunning_ = ahead_->start(at, [this, array] { readAhead(*array); });
  if (!aheadRunning_) position_->follow();
  return aheadRunning_;
}

// On the read-ahead's thread: what nextElement would read, element after element, up to the
// array's end or the first failure.
void StreamingJsonParser::readAhead(Container& array) {
  Parser& p = *parser_;
  p.readsForAnotherThread();
  // (The consumer joins this thread before it uses the parser again.)
  struct Stop {
    Parser& p;
    ~Stop() { p.stopReadingForAnother(); }
  } stop{p};
  for (;;) {
    // What the consumer lets go is destroyed here while this thread is the faster one.
    p.destroyHandedBack();
    p.takeHandedBack(ahead_->readerAhead());
    if (ahead_->pausing()) {
      ahead_->end(nullptr, p.loc(), true);
      return;
    }
    model::ValueRef element;
    try {
      if (!closes(array, ']')) element = p.readGrouped([&p, &array] { return p.retrieveNextValue(array.depth + 1); });
    } catch (...) {
      ahead_->end(std::current_exception(), p.loc());
      return;
    }
    if (!element) {
      ahead_->end(nullptr, p.loc());
      return;
    }
    p.handBackWhenLetGo(*element);
    if (!ahead_->put(std::move(element), p.loc())) return;  // (puts into room made at the start)
  }
}

std::optional<model::ValueRef> StreamingJsonParser::takeAhead() {
  JsonReadAhead::Taken taken = ahead_->take();
  position_->hold(taken.position);
  if (taken.element) {
    if (trial_.recheckAt >= 0 && taken.position >= trial_.recheckAt) {
      // Kept so far: the parser comes back for another trial, so that a load that has changed
      // since is met.
      trial_.recheckAt = -1;
      trial_.again = true;
      ahead_->pause();
    } else if (trial_.judgeAt >= 0 && taken.position >= trial_.aheadFrom) {
      if (trial_.aheadSince == 0) {
        trial_.aheadSince = nanosNow();
        trial_.aheadFrom = taken.position;
        trial_.judgeAt = taken.position + trial_.judgeAt;
      } else if (taken.position >= trial_.judgeAt) {
        judgeReadingAhead(taken.position);
      }
    }
    return std::move(taken.element);
  }
  // The read has ended or paused: the parser and the array are this thread's again, and what this
  // thread still holds back for the reading thread it destroys itself.
  ahead_->join();
  ObjectBlocks::flushHandedBack();
  aheadRunning_ = false;
  position_->follow();
  if (taken.failure) std::rethrow_exception(taken.failure);
  if (taken.paused) {
    if (trial_.again) {
      // Paused to be judged again: the consumer's own pace is timed over a trial's length from
      // here, then the reading thread starts again. After a verdict to stop, the next trial
      // comes once the spacing is read, the consumer's pace timed over its last trial's length.
      const std::int64_t trial = trialCharacters.load(std::memory_order_relaxed);
      const std::int64_t from = trial_.kept ? taken.position : taken.position + trial_.spacing;
      trial_.syncAt = from;
      trial_.syncSince = 0;
      trial_.startAt = from + trial;
      trial_.spacing *= 2;
      trial_.again = false;
    }
    return std::nullopt;
  }
  return nullptr;
}

// Reading ahead pays when the consumer does enough with each element that parsing the next one
// beside it outweighs handing every element from one processor to the other; otherwise (a plain
// copy, a light map) it costs. So the trial's characters read ahead (after a quarter of it, for
// the thread's start) are timed against those read on the consuming thread before; unless reading
// ahead went a twentieth faster, the parser is taken back for the rest.
void StreamingJsonParser::judgeReadingAhead(std::int64_t position) {
  trial_.judgeAt = -1;
  const TrialVerdict verdict = static_cast<TrialVerdict>(trialVerdict.load(std::memory_order_relaxed));
  bool keep = verdict == TrialVerdict::Keep;
  if (verdict == TrialVerdict::Measured) {
    const double ahead = double(nanosNow() - trial_.aheadSince) / double(position - trial_.aheadFrom);
    keep = trial_.syncNanosPerCharacter <= 0 || ahead < 0.95 * trial_.syncNanosPerCharacter;
  }
  // Judged again later (at twice the spacing each time) either way.
  trial_.kept = keep;
  if (trial_.spacing > 0) {
    if (keep) {
      trial_.recheckAt = position + trial_.spacing;
    } else {
      trial_.again = true;
    }
  }
  if (!keep) ahead_->pause();
}

std::optional<model::KeyValuePair> StreamingJsonParser::nextMember(Container& object) {
  if (object.finished) return std::nullopt;
  drainTo(static_cast<std::size_t>(object.level) + 1);
  if (closes(object, '}')) return std::nullopt;
  Parser& p = *parser_;
  const std::int64_t quote = p.loc();
  std::u16string name;
  p.readString(name);
  p.ws();
  p.require(':');
  model::ValueRef key = makeRef<const model::MaterializedKeyValue>(model::QualifiedName(std::move(name)), nullptr, p.place(quote));
  return model::KeyValuePair(std::move(key), retrieveNextStreamingValue(object.depth + 1, false));
}

void StreamingJsonParser::failNoMore(const char* message) { throw JsonReaderException(message, parser_->location()); }

JsonReadAhead::~JsonReadAhead() { close(); }

bool JsonReadAhead::start(std::int64_t position, std::function<void()> body) {
  std::lock_guard joining(joinLock_);
  if (isClosed() || thread_.joinable()) return false;
  lastPosition_ = position;
  {
    // Started again after a pause: what the last read left is all taken.
    std::lock_guard guard(lock_);
    ended_ = false;
    paused_ = false;
    queuedCharacters_ = 0;
  }
  pausing_.store(false, std::memory_order_relaxed);
  starving_.store(false, std::memory_order_relaxed);
  readerAhead_ = true;
  fillingCharacters_ = 0;
  try {
    // The batches are swapped between the three, which never hold more than this: no put
    // allocates.
    for (std::vector<Item>* items : {&queued_, &filling_, &taking_}) items->reserve(kMaxElements + kBatch);
    thread_ = std::thread([body = std::move(body)] {
      pthread_setname_np(pthread_self(), "cv-json-ahead");
      body();
    });
  } catch (const std::exception&) {
    return false;  // no memory or no thread: the consumer reads on
  }
  std::lock_guard guard(lock_);
  started_ = true;
  return true;
}

bool JsonReadAhead::put(model::ValueRef element, std::int64_t position) {
  filling_.push_back(Item{std::move(element), position});
  fillingCharacters_ += position - lastPosition_;
  lastPosition_ = position;
  if (filling_.size() < kBatch && fillingCharacters_ < kBatchCharacters && !starving_.load(std::memory_order_relaxed)) {
    return true;
  }
  return publish();
}

bool JsonReadAhead::publish() {
  std::unique_lock guard(lock_);
  if (consumerWaits_) readerAhead_ = false;
  while (!stopped_ && !queued_.empty() &&
         (queued_.size() + filling_.size() > kMaxElements || queuedCharacters_ + fillingCharacters_ > kMaxCharacters)) {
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
  queuedCharacters_ += fillingCharacters_;
  const bool wake = consumerWaits_;
  // A consumer that is busy again is no longer starving.
  if (!wake && starving_.load(std::memory_order_relaxed)) starving_.store(false, std::memory_order_relaxed);
  guard.unlock();
  filling_.clear();
  fillingCharacters_ = 0;
  if (wake) ready_.notify_one();
  return true;
}

void JsonReadAhead::end(std::exception_ptr failure, std::int64_t position, bool paused) noexcept {
  if (!filling_.empty() && !publish()) return;
  {
    std::lock_guard guard(lock_);
    ended_ = true;
    paused_ = paused;
    failure_ = std::move(failure);
    endPosition_ = position;
  }
  ready_.notify_one();
}

void JsonReadAhead::refill() {
  taking_.clear();
  next_ = 0;
  std::unique_lock guard(lock_);
  const auto waiting = [this] { return !queued_.empty() || ended_ || stopped_; };
  if (!waiting()) {
    consumerWaits_ = true;
    // Past its patience the consumer is starving: the reader hands over each element at once.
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
  queuedCharacters_ = 0;
  const bool wake = readerWaits_;
  guard.unlock();
  if (wake) room_.notify_one();
}

namespace {
// An element's values were made just before it, on the reading thread's processor: what the
// element after next needs is asked for now, so that it is at hand when taken. The consumer
// writes to those lines (the counts), so they are asked for to be written where the processor
// can (PREFETCHW): a line read in is shared with the reading processor and claimed again at the
// first write, a second wait on the other processor.
constexpr std::size_t kElementBefore = 1024;
void prefetchElement(const model::Value* element) noexcept {
  const auto* at = reinterpret_cast<const char*>(element);
  for (std::size_t back = 0; back <= kElementBefore; back += 64) __builtin_prefetch(at - back, 1);
  __builtin_prefetch(at + 64, 1);
}
#if defined(__x86_64__)
// (In assembly: the compiler's write prefetch needs the instruction set chosen at build time.)
void prefetchElementToWrite(const model::Value* element) noexcept {
  const auto* at = reinterpret_cast<const char*>(element);
  for (std::size_t back = 0; back <= kElementBefore; back += 64) asm volatile("prefetchw %0" : : "m"(*(at - back)));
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
void prefetchElementToWrite(const model::Value* element) noexcept { prefetchElement(element); }
bool writePrefetches() noexcept { return false; }
#endif
}  // namespace

JsonReadAhead::JsonReadAhead() : writePrefetch_(writePrefetches()) {}

JsonReadAhead::Taken JsonReadAhead::take() {
  if (next_ == taking_.size()) refill();
  if (next_ < taking_.size()) {
    if (next_ + 2 < taking_.size()) {
      const model::Value* ahead = taking_[next_ + 2].element.get();
      writePrefetch_ ? prefetchElementToWrite(ahead) : prefetchElement(ahead);
    }
    Item& item = taking_[next_++];
    return Taken{std::move(item.element), item.position, nullptr};
  }
  // Nothing was left: the read has ended, and nothing more is written to what it left.
  std::lock_guard guard(lock_);
  return Taken{nullptr, endPosition_, failure_, paused_};
}

void JsonReadAhead::join() {
  std::lock_guard joining(joinLock_);
  if (thread_.joinable()) thread_.join();
}

void JsonReadAhead::close() {
  bool first;
  bool reading;
  {
    std::lock_guard guard(lock_);
    first = !stopped_;
    stopped_ = true;
    reading = started_ && !ended_;
  }
  if (first) {
    trackClose();
    ready_.notify_all();
    room_.notify_all();
    // A read waiting on the host's pipe ends with the pipe's reading end (which the execution
    // closes after this anyway); the pipe's close is safe from any thread.
    if (reading) {
      if (auto* pipe = dynamic_cast<PipeInputStream*>(input_.get())) pipe->close();
    }
  }
  join();  // a second close returns once the thread has ended too
  ObjectBlocks::flushHandedBack();
  std::vector<Item> dropped;
  std::lock_guard guard(lock_);
  dropped.swap(queued_);
}

}  // namespace corvane::module
