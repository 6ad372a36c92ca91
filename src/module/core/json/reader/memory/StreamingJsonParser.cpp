#include "module/core/json/reader/memory/StreamingJsonParser.h"

#include "model/structure/ObjectSeq.h"
#include "model/values/ArrayValue.h"
#include "model/values/KeyValue.h"
#include "model/values/ObjectValue.h"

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

// The position a streamed value's location shows: the parser's, while it lives.
class StreamingJsonParser::Position final : public JsonStreamPosition {
 public:
  std::int64_t cursorPosition() const override { return parser_ ? parser_->loc() : last_; }
  void attach(const Parser* parser) { parser_ = parser; }
  void detach() {
    last_ = parser_ ? parser_->loc() : last_;
    parser_ = nullptr;
  }

 private:
  const Parser* parser_ = nullptr;
  std::int64_t last_ = 0;
};

namespace {

class StreamingJsonValueIterator final : public model::Iterator<model::ValueRef> {
 public:
  StreamingJsonValueIterator(Ref<StreamingJsonParser> parser, Ref<StreamingJsonParser::Container> state)
      : parser_(std::move(parser)), state_(std::move(state)) {}
  bool hasNext() override {
    if (!next_ && !state_->finished) next_ = parser_->nextElement(*state_);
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

StreamingJsonParser::StreamingJsonParser(std::string name, Ref<SourceReader> reader) : position_(makeRef<Position>()) {
  parser_ = std::make_unique<Parser>(std::move(name), std::move(reader), position_);
  position_->attach(parser_.get());
}

StreamingJsonParser::~StreamingJsonParser() { position_->detach(); }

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
  if (array.finished || closes(array, ']')) return nullptr;
  Parser& p = *parser_;
  return p.readGrouped([&p, &array] { return p.retrieveNextValue(array.depth + 1); });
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

}  // namespace corvane::module
