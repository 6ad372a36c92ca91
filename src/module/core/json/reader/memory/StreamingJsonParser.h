#pragma once

// The streaming read of JSON: the input is read once, front to back, while the value is
// consumed. The top-level array or object, and every object or array that is a member of a
// streamed object, is read item by item; array elements are read whole, in memory. The grammar
// and messages are those of the in-memory read: commas are required, a cut-off input fails at its
// end, and nothing may follow the top-level value.

#include <cstdint>
#include <string>
#include <vector>

#include <memory>
#include <optional>

#include "core/exception/OutOfMemoryExceptions.h"
#include "model/structure/Iterator.h"
#include "model/structure/KeyValuePair.h"
#include "module/core/json/reader/memory/InMemoryJsonParser.h"
#include "module/reader/StreamingSourceReader.h"
#include "module/reader/ValueReadAhead.h"

namespace corvane::module {

// The one parser that every streamed value of an input shares. Open streamed containers form a
// stack in document order (each one's open children above it); asking a streamed object for its
// next member first reads and drops whatever is left of the containers above it, one item at a
// time, so that draining costs no native stack. Values of one input are consumed in document
// order, on one thread. With a read-ahead, the elements of a top-level array past its first
// readAheadFrom() characters are parsed on the read-ahead's thread while the consumer takes them,
// for as long as that is found to pay; the consumer sees the same elements, failures and positions
// as without.
class StreamingJsonParser final : public RefCounted, public ReadAheadSettingsOf<StreamingJsonParser> {
 public:
  StreamingJsonParser(std::string name, Ref<SourceReader> reader, Ref<ValueReadAhead> ahead = nullptr);
  ~StreamingJsonParser() override;

  // The read-ahead's shape; its trial's settings (ReadAheadSettingsOf) count characters of the
  // top-level array.
  static constexpr ReadAheadLimits kReadAheadLimits{"cv-json-ahead", 512, 1 << 20, 32, 64 * 1024, true};

  // The top-level value: a streamed array or object, nothing of its content read yet; or a
  // scalar, read whole with the end of input checked.
  model::ValueRef retrieveRoot();
  // The failures met as the values are consumed name the reader and the input: memory that ran out
  // always, saying `memory` (rethrowNamingMemory), and with everyFailure every failure becomes the
  // reader's read failure (as Reader::read reports them) instead of reaching the evaluation unchanged.
  void failAsRead(std::string readerName, core::OutOfMemoryText memory, bool everyFailure) {
    readerName_ = std::move(readerName);
    memory_ = std::move(memory);
    everyFailure_ = everyFailure;
  }
  // Reads and drops whatever is left of the open containers, to the end of the input (checked).
  void readToEnd() { drainTo(0); }

  // The state of one streamed container, shared by its iterator and the stack.
  struct Container final : RefCounted {
    bool object = false;
    bool first = true;
    bool finished = false;
    std::int32_t level = 0;  // its place in the stack
    std::int32_t depth = 0;  // its nesting depth in the document
  };

  // The next element of a streamed array, or null once its closing bracket is read.
  model::ValueRef nextElement(Container& array);
  // The next member of a streamed object, or none once its closing brace is read; what is left
  // of the previous member's streamed value is read and dropped first.
  std::optional<model::KeyValuePair> nextMember(Container& object);
  // A failure of asking a finished iterator for more, at the current place.
  [[noreturn]] void failNoMore(const char* message);
  // Raises the failure in flight as failAsRead says.
  [[noreturn]] void failed() const;

 private:
  class Parser;
  class Position;

  // A value in streaming form at the depth: a container is opened and pushed, a scalar read.
  model::ValueRef retrieveNextStreamingValue(std::int32_t depth, bool root);
  void drainTo(std::size_t level);
  // Whether the container ends at the current character (then it is finished); otherwise the
  // comma before its next item is consumed.
  bool closes(Container& container, char close);
  // closes for an array, the comma right after an element taken in line.
  bool arrayCloses(Container& array);
  void finish(Container& container);
  // The array's elements from the read-ahead's thread (started when it can be).
  bool startReadingAhead(const Ref<Container>& array);
  void readAhead(Container& array);
  // The next element read ahead (null at the end); none once the parser is handed back.
  std::optional<model::ValueRef> takeAhead();
  Ref<Position> position_;
  std::unique_ptr<Parser> parser_;
  std::vector<Ref<Container>> open_;
  Ref<ValueReadAhead> ahead_;
  bool aheadRunning_ = false;  // the read-ahead's thread owns the parser and the top-level array
  ReadAheadTrial trial_;
  std::string name_;
  std::optional<std::string> readerName_;
  core::OutOfMemoryText memory_;
  bool everyFailure_ = false;
};

}  // namespace corvane::module
