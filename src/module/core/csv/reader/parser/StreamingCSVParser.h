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
#include "module/core/csv/reader/parser/CsvReadAhead.h"

namespace corvane::module {

// With a read-ahead, the records past the input's first readAheadFrom() positions are scanned and
// made on the read-ahead's thread while the consumer takes them, for as long as that is found to
// pay; the consumer sees the same records, warnings (logged as it takes the record whose scan gave
// them) and failures (after the records before them) as without.
class StreamingCSVParser final : public model::Iterator<model::ValueRef>, public CSVParser {
 public:
  StreamingCSVParser(Ref<SourceReader> reader, Ref<const CSVSettings> settings, model::EvaluationContext& ctx,
                     Ref<CsvReadAhead> ahead = nullptr);
  ~StreamingCSVParser() override;

  // The input positions read on the consuming thread before records are read ahead
  // (process-wide; the tests set 0 to read ahead at once, or the largest value never to).
  static constexpr std::int64_t kReadAheadFrom = 512 * 1024;
  static std::int64_t readAheadFrom() noexcept;
  static void setReadAheadFrom(std::int64_t positions) noexcept;
  // The positions read ahead before it is judged whether that pays (0: never judged, it goes on),
  // and the verdict: measured against as many positions read just before (at least half that
  // many), or given (for the tests). Judged again after `again` positions (0: judged once), twice
  // as many after each verdict: kept, the reading thread hands the parser back there and the
  // consumer's pace is timed again; stopped, the consumer reads on to the next trial.
  enum class TrialVerdict { Measured, Keep, Stop };
  static constexpr std::int64_t kReadAheadTrial = 512 * 1024;
  static constexpr std::int64_t kReadAheadAgain = 2 * 1024 * 1024;
  static void setReadAheadTrial(std::int64_t positions, TrialVerdict verdict = TrialVerdict::Measured,
                                std::int64_t again = kReadAheadAgain) noexcept;

  bool hasNext() override;
  // The next record; past the last, CSVParsingException "No more csv items to process.".
  model::ValueRef next() override;

 private:
  // The record scanned last as an object.
  [[gnu::always_inline]] model::ValueRef makeRecord();
  bool startReadingAhead();
  // On the read-ahead's thread: records, one after another, up to the end, a failure or a pause.
  void readAhead();
  // The next record read ahead into taken_ (false at the end); none once the parser is handed
  // back between two records.
  std::optional<bool> takeAhead();
  void judgeReadingAhead(std::int64_t position);
  void logWarnings(const CsvReadAhead::Warnings& warnings) const;

  // Each record and its value in sized blocks of their own, freed with the record's last value.
  core::ObjectBlocks blocks_;
  // The header's handles for the records, taken without a counted step each.
  core::HandleBank<const CsvHeader> headerHandles_;
  // Where each field of the record scanned ahead ends in the parser's record units.
  std::vector<std::uint32_t> ends_;
  bool pending_ = false;

  Ref<CsvReadAhead> ahead_;
  bool aheadRunning_ = false;  // the read-ahead's thread owns the parser
  model::ValueRef taken_;      // a record read ahead, not handed out yet
  // The times (steady clock, nanoseconds) and positions of the trial: the positions read on this
  // thread (timed from syncAt on), those read ahead from aheadFrom (timed once a record past it
  // is taken) to judgeAt (until then the trial's length; -1: not judged); where the next trial
  // starts (-1: none), where a kept read-ahead is paused for it (-1: not), the spacing after.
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
    double syncNanosPerPosition = 0;  // 0: too few positions read before to judge by
  } trial_;
};

}  // namespace corvane::module
