#include "module/core/json/reader/memory/StreamingJsonParser.h"

#include <pthread.h>

#include <atomic>
#include <system_error>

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
  // The blocks of the records this thread reads come back to it when another thread drops them.
  void readsForAnotherThread() { blocks_.takeBackSizedBlocks(); }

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
std::atomic<std::int64_t> aheadFrom{64 * 1024};
}  // namespace

std::int64_t StreamingJsonParser::readAheadFrom() noexcept { return aheadFrom.load(std::memory_order_relaxed); }
void StreamingJsonParser::setReadAheadFrom(std::int64_t characters) noexcept {
  aheadFrom.store(characters, std::memory_order_relaxed);
}

StreamingJsonParser::StreamingJsonParser(std::string name, Ref<SourceReader> reader, Ref<JsonReadAhead> ahead)
    : position_(makeRef<Position>()), ahead_(std::move(ahead)) {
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
  if (array.level == 0) {
    // (Only the top-level array is read ahead; nothing else is open while it is.)
    if (aheadRunning_) return takeAhead();
    if (ahead_ && !aheadTried_ && !array.finished && parser_->loc() >= readAheadFrom() &&
        startReadingAhead(open_.front())) {
      return takeAhead();
    }
  }
  if (array.finished || closes(array, ']')) return nullptr;
  Parser& p = *parser_;
  return p.readGrouped([&p, &array] { return p.retrieveNextValue(array.depth + 1); });
}

bool StreamingJsonParser::startReadingAhead(const Ref<Container>& array) {
  aheadTried_ = true;
  position_->hold(parser_->loc());
  aheadRunning_ = ahead_->start([this, array] { readAhead(*array); });
  if (!aheadRunning_) position_->follow();
  return aheadRunning_;
}

// On the read-ahead's thread: what nextElement would read, element after element, up to the
// array's end or the first failure.
void StreamingJsonParser::readAhead(Container& array) {
  Parser& p = *parser_;
  p.readsForAnotherThread();
  for (;;) {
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
    if (!ahead_->put(std::move(element), p.loc())) return;
  }
}

model::ValueRef StreamingJsonParser::takeAhead() {
  JsonReadAhead::Taken taken = ahead_->take();
  position_->hold(taken.position);
  if (taken.element) return std::move(taken.element);
  // The read has ended: the parser and the array are this thread's again.
  ahead_->join();
  aheadRunning_ = false;
  position_->follow();
  if (taken.failure) std::rethrow_exception(taken.failure);
  return nullptr;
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

bool JsonReadAhead::start(std::function<void()> body) {
  std::lock_guard joining(joinLock_);
  if (isClosed() || thread_.joinable()) return false;
  try {
    thread_ = std::thread([body = std::move(body)] {
      pthread_setname_np(pthread_self(), "cv-json-ahead");
      body();
    });
  } catch (const std::system_error&) {
    return false;
  }
  std::lock_guard guard(lock_);
  started_ = true;
  return true;
}

bool JsonReadAhead::put(model::ValueRef element, std::int64_t position) {
  std::unique_lock guard(lock_);
  const std::int64_t characters = position - lastPosition_;
  lastPosition_ = position;
  while (!stopped_ && !queued_.empty() &&
         (queued_.size() >= kMaxElements || queuedCharacters_ + characters > kMaxCharacters)) {
    readerWaits_ = true;
    room_.wait(guard);
    readerWaits_ = false;
  }
  if (stopped_) return false;
  queued_.push_back(Item{std::move(element), position});
  queuedCharacters_ += characters;
  const bool wake = consumerWaits_ && (queued_.size() >= kWakeElements || queuedCharacters_ >= kWakeCharacters);
  guard.unlock();
  if (wake) ready_.notify_one();
  return true;
}

void JsonReadAhead::end(std::exception_ptr failure, std::int64_t position) noexcept {
  {
    std::lock_guard guard(lock_);
    ended_ = true;
    failure_ = std::move(failure);
    endPosition_ = position;
  }
  ready_.notify_one();
}

void JsonReadAhead::refill() {
  taking_.clear();
  next_ = 0;
  std::unique_lock guard(lock_);
  while (queued_.empty() && !ended_ && !stopped_) {
    consumerWaits_ = true;
    ready_.wait_for(guard, kPatience);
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
// element after next needs is asked for now, so that it is at hand when taken.
void prefetchElement(const model::Value* element) noexcept {
  constexpr std::size_t kBefore = 1024;
  const auto* at = reinterpret_cast<const char*>(element);
  for (std::size_t back = 0; back <= kBefore; back += 64) __builtin_prefetch(at - back, 1);
  __builtin_prefetch(at + 64, 1);
}
}  // namespace

JsonReadAhead::Taken JsonReadAhead::take() {
  if (next_ == taking_.size()) refill();
  if (next_ < taking_.size()) {
    if (next_ + 2 < taking_.size()) prefetchElement(taking_[next_ + 2].element.get());
    Item& item = taking_[next_++];
    return Taken{std::move(item.element), item.position, nullptr};
  }
  // Nothing was left: the read has ended, and nothing more is written to what it left.
  std::lock_guard guard(lock_);
  return Taken{nullptr, endPosition_, failure_};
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
  std::vector<Item> dropped;
  std::lock_guard guard(lock_);
  dropped.swap(queued_);
}

}  // namespace corvane::module
