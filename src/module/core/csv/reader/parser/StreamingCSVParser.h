#pragma once

// The CSV parser of one forward pass: records handed out one at a time, in input order, each one
// object holding its field texts. The header is read when the parser is made.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/ObjectBlocks.h"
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
  static constexpr ReadAheadLimits kReadAheadLimits{"cv-csv-ahead", 1024, 1 << 20, 64, 64 * 1024, false};

  bool hasNext() override;
  // The next record; past the last, CSVParsingException "No more csv items to process.".
  model::ValueRef next() override;
  // For a sink that takes text lines: each line taken whole with the header's count of fields is
  // offered to it as its bytes, no record made; the first record it does not take is answered
  // (null past the last). Nothing is read ahead from then on: the consumer scans as it writes.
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

 private:
  // Scans the next record, its field ends into ends_; false at the end of input.
  [[gnu::always_inline]] bool scanRecord();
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
};

}  // namespace corvane::module
