#pragma once

// The CSV parser of one forward pass: records handed out one at a time, in input order, each one
// object holding its field texts. The header is read when the parser is made.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ObjectBlocks.h"
#include "core/exception/OutOfMemoryExceptions.h"
#include "model/structure/Iterator.h"
#include "model/values/Value.h"
#include "module/core/csv/reader/parser/CSVParser.h"
#include "module/reader/ValueReadAhead.h"

namespace corvane::module {

// With a read-ahead, the records past the input's first readAheadFrom() positions are scanned and
// made on the read-ahead's thread while the consumer takes them, for as long as that is found to
// pay; the consumer sees the same records, warnings (logged as it takes the record whose scan gave
// them) and failures (after the records before them) as without.
//
// With holdRecords, over a UTF-8 input whose bytes are in memory, the header's holder
// (InMemoryCSVRecords) holds the records: each knows where its scan started.
class StreamingCSVParser final : public model::Iterator<model::ValueRef>, public CSVParser, public ReadAheadSettingsOf<StreamingCSVParser> {
 public:
  StreamingCSVParser(Ref<SourceReader> reader, Ref<const CSVSettings> settings, model::EvaluationContext& ctx,
                     Ref<ValueReadAhead> ahead = nullptr, bool holdRecords = false);
  // A parser that remakes held records (remakeAt): no header read, the scan's warnings dropped.
  struct Remaking {};
  StreamingCSVParser(Remaking, Ref<SourceReader> reader, Ref<const CSVSettings> settings, model::EvaluationContext& ctx);
  ~StreamingCSVParser() override;

  // The read-ahead's shape; its trial's settings (ReadAheadSettingsOf) count input positions.
  static constexpr ReadAheadLimits kReadAheadLimits{"cv-csv-ahead", 1024, 1 << 19, 64, 64 * 1024, false};

  // Memory that runs out as the records are taken says `memory` (Reader::outOfMemoryText,
  // rethrowNamingMemory); every other failure reaches the evaluation unchanged.
  void failAsRead(core::OutOfMemoryText memory) { memory_ = std::move(memory); }

  bool hasNext() override;
  // The next record; past the last, CSVParsingException "No more csv items to process.".
  model::ValueRef next() override;
  // For a sink that takes text lines: each line taken whole with the header's count of fields is
  // offered to it as its bytes, no record made; the first record it does not take is answered
  // (null past the last). No record is read ahead from then on; with a read-ahead, past
  // readAheadFrom() positions the lines are scanned on its thread and handed over in runs.
  model::ValueRef nextWrittenRun(model::MemberSink& sink) override;
  // The record whose scan starts at the position, made with the header (its holder's); null when
  // there is none.
  model::ValueRef remakeAt(std::uint32_t position, const CsvHeader& header);
  // A held record of the fields' texts as given (each text followed by one unit, ends where each
  // ends), at the held position, made with the header.
  model::ValueRef madeRecord(std::span<const std::uint32_t> ends, std::u16string_view units, const CsvHeader& header,
                             std::uint32_t position);
  // The same of a line taken whole: its units the bytes widened.
  model::ValueRef madeRecord(std::span<const std::uint32_t> ends, std::span<const std::uint8_t> bytes,
                             const CsvHeader& header, std::uint32_t position);

  // The positions the consumer scans itself after the reading thread handed the parser back at a
  // record it does not take whole, before the lines are read ahead again: kLinesAgain, or the
  // trial's spacing where that is less (the tests: at once).
  static constexpr std::int64_t kLinesAgain = 256 * 1024;
  // Lines are read ahead only while the machine is not busier than its processors (the threads
  // running and the last minute's load both at least the processors; asked as the thread starts
  // and each kLinesCheck positions; not with a verdict given, for the tests): there the two
  // threads waited for each other and took longer than the consumer alone, while at a load just
  // below the processors (where a processor is seldom idle at the moment asked) they still paid.
  static constexpr std::int64_t kLinesCheck = 4 * 1024 * 1024;

 private:
  // Scans the next record, its field ends into ends_; false at the end of input.
  [[gnu::always_inline]] bool scanRecord();
  [[gnu::always_inline]] bool scanRecordNow();
  // scanRecord of a read a module keeps: one value for the time limit (TimeLimitPoll::ValueScope).
  [[gnu::noinline]] bool scanKeptRecord();
  // The record scanned last as an object, its header and held position given.
  [[gnu::always_inline]] model::ValueRef makeRecord(Ref<const CsvHeader> header, std::uint32_t heldAt);
  // makeRecord of the parser's own record.
  [[gnu::always_inline]] model::ValueRef makeRecord();
  bool startReadingAhead();
  // On the read-ahead's thread: records, one after another, up to the end, a failure or a pause.
  void readAhead();
  // The next record read ahead into taken_ (false at the end); none once the parser is handed
  // back between two records.
  std::optional<bool> takeAhead();
  void logWarnings(const ValueReadAhead::Warnings& warnings) const;
  // hasNext and nextWrittenRun, their failures as they are.
  bool nextReady();
  model::ValueRef writtenRun(model::MemberSink& sink);
  // Raises the failure in flight as failAsRead says.
  [[noreturn]] void failed() const;

  // Lines read ahead for a sink: the lines taken whole with the header's count of fields, one
  // after another with their field ends, in runs the reading thread fills and the consumer takes
  // in order (the reading thread's only values). The thread stops at the first record it does
  // not take whole (or the end, or a failure) and hands the parser back with that record scanned.
  struct LineRun {
    static constexpr std::size_t kBytes = 32 * 1024;
    // Past the last line: its fields are read sixteen bytes at a time.
    static constexpr std::size_t kSlack = 64;
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t capacity = 0;
    std::size_t used = 0;
    // Where each line starts in bytes, and the end of the last (lines + 1 of them).
    std::vector<std::uint32_t> starts;
    // The field ends of each line in turn, from its start, the header's count a line.
    std::vector<std::uint32_t> ends;
    std::size_t lines = 0;
  };
  struct AheadLine {
    const std::uint8_t* bytes = nullptr;  // null: no line (the read ended or was handed back)
    std::size_t size = 0;                 // with its line break
    std::span<const std::uint32_t> ends;
  };
  bool startLinesAhead();
  static std::int64_t linesAgain() noexcept;
  static bool linesAheadPay() noexcept;
  // On the read-ahead's thread: runs of lines, up to the first record not taken whole, the end or
  // a failure.
  void readLinesAhead();
  // The next line read ahead; none once the read ended (linesFrom_ then the largest position) or
  // was handed back (pending_ then set: the record the reading thread stopped at).
  [[gnu::always_inline]] AheadLine nextAheadLine(std::size_t fields) {
    if (run_ && runLine_ < run_->lines) [[likely]] {
      return aheadLineAt(runLine_++, fields);
    }
    return takeAheadRun() ? aheadLineAt(runLine_++, fields) : AheadLine{};
  }
  // The next run read ahead made current, from its first line; false as nextAheadLine answers none.
  bool takeAheadRun();
  // (fields is the header's size, passed in: the cache line of header_ holds the time limit's
  // count, which the reading thread writes at every line.)
  [[gnu::always_inline]] AheadLine aheadLineAt(std::size_t line, std::size_t fields) const noexcept {
    const std::uint32_t start = run_->starts[line];
    return {run_->bytes.get() + start, run_->starts[line + 1] - start, {run_->ends.data() + line * fields, fields}};
  }
  // The record scanned last by entries as a line taken whole would give it (its texts and a
  // separator after each, a line feed after the last), where its texts are ASCII with no
  // separator or line break; else empty. Valid until the next call.
  std::span<const std::uint8_t> narrowedLine();
  // A run for the reading thread: one the consumer gave back, else a new one.
  LineRun* freeRun();
  void giveBack(LineRun* run);
  static void makeRun(LineRun& run);
  static void clearRun(LineRun& run) noexcept;
  // A record of a line read ahead, as makeRecord makes it from the line scanned.
  model::ValueRef lineRecord(const AheadLine& line);

  // Each record and its value in sized blocks of their own, freed with the record's last value.
  core::ObjectBlocks blocks_;
  // The header's handles for the records, taken without a counted step each.
  core::HandleBank<const CsvHeader> headerHandles_;
  // Where each field of the record scanned last ends in the parser's record units: the first
  // endCount_ (the vector only grows).
  std::vector<std::uint32_t> ends_;
  std::size_t endCount_ = 0;
  bool pending_ = false;
  // The holder of the records (the header's), and where the record scanned last by entries
  // started (a line taken whole starts where its bytes do).
  const InMemoryCSVRecords* held_ = nullptr;
  std::int64_t scanStart_ = 0;
  // A sink has taken lines (nextWrittenRun): no read-ahead is started.
  bool linesWritten_ = false;

  Ref<ValueReadAhead> ahead_;
  bool aheadRunning_ = false;  // the read-ahead's thread owns the parser
  model::ValueRef taken_;      // a record read ahead, not handed out yet
  ReadAheadTrial trial_;

  // Lines read ahead: the reading thread owns the parser while linesAhead_; the run the consumer
  // takes lines from and its next line; where lines are next read ahead from (the largest
  // position: not again); whether the reading thread stopped at a record it scanned (written by
  // it before its end, read after the join).
  bool linesAhead_ = false;
  // (The consumer's, in a cache line the reading thread does not write.)
  alignas(64) LineRun* run_ = nullptr;
  std::size_t runLine_ = 0;
  std::int64_t linesFrom_;
  std::int64_t linesCheckAt_ = 0;
  bool linesPending_ = false;
  // Every run made (freed with the parser, after the thread is joined), and those given back.
  alignas(64) std::mutex runsLock_;
  std::vector<std::unique_ptr<LineRun>> runs_;
  std::vector<LineRun*> freeRuns_;
  std::vector<std::uint8_t> narrowed_;
  LineRun filling_;  // the reading thread's
  core::OutOfMemoryText memory_;
};

}  // namespace corvane::module
