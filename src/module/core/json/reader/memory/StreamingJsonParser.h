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

#include "core/MachineLoad.h"
#include "model/structure/Iterator.h"
#include "model/structure/KeyValuePair.h"
#include "module/core/json/reader/memory/InMemoryJsonParser.h"
#include "module/core/json/reader/memory/JsonReadAhead.h"
#include "module/reader/StreamingSourceReader.h"

namespace corvane::module {

// The one parser that every streamed value of an input shares. Open streamed containers form a
// stack in document order (each one's open children above it); asking a streamed object for its
// next member first reads and drops whatever is left of the containers above it, one item at a
// time, so that draining costs no native stack. Values of one input are consumed in document
// order, on one thread. With a read-ahead, the elements of a top-level array past its first
// readAheadFrom() characters are parsed on the read-ahead's thread while the consumer takes them,
// for as long as that is found to pay; the consumer sees the same elements, failures and positions
// as without.
class StreamingJsonParser final : public RefCounted {
 public:
  StreamingJsonParser(std::string name, Ref<SourceReader> reader, Ref<JsonReadAhead> ahead = nullptr);
  ~StreamingJsonParser() override;

  // The characters of a top-level array read on the consuming thread before its elements are read
  // ahead (process-wide; the tests set 0 to read ahead at once, or the largest value never to).
  static constexpr std::int64_t kReadAheadFrom = 512 * 1024;
  static std::int64_t readAheadFrom() noexcept;
  static void setReadAheadFrom(std::int64_t characters) noexcept;
  // The characters read ahead before it is judged whether that pays (0: never judged, it goes on),
  // and the verdict: measured against as many characters read just before (at least half that
  // many), or given (for the tests). The load of the machine changes during a long read, so it is
  // judged again: the characters between a verdict and the next trial (0: judged once), twice as
  // many after each verdict. Kept, the reading thread hands the parser back there and the next
  // trial's consumer pace is timed right after; stopped, the consumer reads on to the next trial.
  enum class TrialVerdict { Measured, Keep, Stop };
  static constexpr std::int64_t kReadAheadTrial = 512 * 1024;
  static constexpr std::int64_t kReadAheadAgain = 2 * 1024 * 1024;
  static void setReadAheadTrial(std::int64_t characters, TrialVerdict verdict = TrialVerdict::Measured,
                                std::int64_t again = kReadAheadAgain) noexcept;
  // A measured trial is not started while the machine has no processor to spare: while the
  // threads running elsewhere and the last minute's load are both at least kOverloaded times the
  // processors this process may use, the second thread only adds work (the trial's few
  // milliseconds cannot tell that apart from a slow consumer). The consumer then reads on and asks
  // again after the spacing. Where the run queue cannot be read, the trial decides. The probe
  // (for the tests; null: the machine's) gives the run queue.
  static constexpr double kOverloaded = 1.5;
  using RunQueueProbe = std::optional<core::RunQueue> (*)();
  static void setRunQueueProbe(RunQueueProbe probe) noexcept;

  // The top-level value: a streamed array or object, nothing of its content read yet; or a
  // scalar, read whole with the end of input checked.
  model::ValueRef retrieveRoot();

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

 private:
  class Parser;
  class Position;

  // A value in streaming form at the depth: a container is opened and pushed, a scalar read.
  model::ValueRef retrieveNextStreamingValue(std::int32_t depth, bool root);
  void drainTo(std::size_t level);
  // Whether the container ends at the current character (then it is finished); otherwise the
  // comma before its next item is consumed.
  bool closes(Container& container, char close);
  void finish(Container& container);
  // The array's elements from the read-ahead's thread (started when it can be).
  bool startReadingAhead(const Ref<Container>& array);
  void readAhead(Container& array);
  // The next element read ahead (null at the end); none once the parser is handed back.
  std::optional<model::ValueRef> takeAhead();
  void judgeReadingAhead(std::int64_t position);
  // Whether a measured trial would start on a machine with no processor to spare; then the next
  // one is asked for after the spacing.
  bool putOffTrial(std::int64_t position);

  Ref<Position> position_;
  std::unique_ptr<Parser> parser_;
  std::vector<Ref<Container>> open_;
  Ref<JsonReadAhead> ahead_;
  bool aheadRunning_ = false;  // the read-ahead's thread owns the parser and the top-level array
  // The times (steady clock, nanoseconds) and positions of the trial of reading ahead: the
  // characters read on this thread (timed from syncAt on), and those read ahead from aheadFrom
  // (timed once an element past it is taken) to judgeAt (until then the trial's length; -1: not
  // judged); where the next trial starts (-1: none asked for), where a kept read-ahead is paused
  // for it (-1: not), and the spacing before the one after.
  struct Trial {
    std::int64_t startAt = -1;
    std::int64_t syncAt = 0;
    std::int64_t recheckAt = -1;
    std::int64_t spacing = 0;
    bool kept = false;
    bool again = false;  // the next pause is for another trial
    std::int64_t syncSince = 0;
    std::int64_t syncFrom = 0;
    std::int64_t aheadSince = 0;
    std::int64_t aheadFrom = 0;
    std::int64_t judgeAt = -1;
    double syncNanosPerCharacter = 0;  // 0: too few characters read before to judge by
  } trial_;
};

}  // namespace corvane::module
