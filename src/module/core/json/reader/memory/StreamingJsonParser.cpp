#include "module/core/json/reader/memory/StreamingJsonParser.h"

#include "core/ObjectBlocks.h"
#include "model/structure/ObjectSeq.h"
#include "model/values/ArrayValue.h"
#include "model/values/KeyValue.h"
#include "model/values/ObjectValue.h"
#include "module/reader/Reader.h"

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
    if (!next_) {
      try {
        next_ = parser_->nextElement(*state_);
      } catch (...) {
        parser_->failed();
      }
    }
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
    if (!next_ && !state_->finished) {
      try {
        next_ = parser_->nextMember(*state_);
      } catch (...) {
        parser_->failed();
      }
    }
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

StreamingJsonParser::StreamingJsonParser(std::string name, Ref<SourceReader> reader, Ref<ValueReadAhead> ahead)
    : position_(makeRef<Position>()), ahead_(std::move(ahead)), trial_(readAheadSettings(), false), name_(name) {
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
  for (;;) {
    // While the top-level array is read ahead the stack is the reading thread's (it closes the
    // array and checks the input's end there): its elements are taken until the read has ended
    // (its failure raised here) or paused, and only then is the stack read again.
    if (aheadRunning_) {
      takeAhead();
      continue;
    }
    if (open_.size() <= level) return;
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
  // One value: the time limit of a kept read cuts it before or after the element, never inside.
  const TimeLimitPoll::ValueScope element(parser_->timeLimit());
  if (array.level == 0 && ahead_) {
    // (Only the top-level array is read ahead; nothing else is open while it is.)
    if (aheadRunning_) {
      if (std::optional<model::ValueRef> element = takeAhead()) return std::move(*element);
    } else if (!array.finished && trial_.due(parser_->loc())) {
      if (startReadingAhead(open_.front())) {
        if (std::optional<model::ValueRef> element = takeAhead()) return std::move(*element);
      }
    }
  }
  if (array.finished || arrayCloses(array)) return nullptr;
  Parser& p = *parser_;
  return p.readGrouped([&p, &array] { return p.retrieveNextValue(array.depth + 1); });
}

inline bool StreamingJsonParser::arrayCloses(Container& array) {
  Parser& p = *parser_;
  if (!array.first && p.c() == ',') [[likely]] {
    // The comma right after an element, as closes takes it.
    p.advance();
    p.ws();
    return false;
  }
  return closes(array, ']');
}

bool StreamingJsonParser::startReadingAhead(const Ref<Container>& array) {
  const std::int64_t at = parser_->loc();
  trial_.starting(at);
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
      ahead_->end(nullptr, p.loc(), nullptr, true);
      return;
    }
    model::ValueRef element;
    try {
      if (!arrayCloses(array)) element = p.readGrouped([&p, &array] { return p.retrieveNextValue(array.depth + 1); });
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
  ValueReadAhead::Taken taken = ahead_->take();
  position_->hold(taken.position);
  if (taken.value) {
    trial_.taken(taken.position, *ahead_);
    return std::move(taken.value);
  }
  // The read has ended or paused: the parser and the array are this thread's again, and what this
  // thread still holds back for the reading thread it destroys itself.
  ahead_->join();
  ObjectBlocks::flushHandedBack();
  aheadRunning_ = false;
  position_->follow();
  if (taken.failure) std::rethrow_exception(taken.failure);
  if (taken.paused) {
    trial_.handedBack(taken.position);
    return std::nullopt;
  }
  return nullptr;
}

std::optional<model::KeyValuePair> StreamingJsonParser::nextMember(Container& object) {
  if (object.finished) return std::nullopt;
  // (Each item drained is a value of its own, then the member is one.)
  drainTo(static_cast<std::size_t>(object.level) + 1);
  const TimeLimitPoll::ValueScope member(parser_->timeLimit());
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

void StreamingJsonParser::failed() const {
  if (!readerName_) throw;
  if (everyFailure_) rethrowAsReadFailure(*readerName_, name_, memory_);
  rethrowNamingMemory(memory_);
}

}  // namespace corvane::module
