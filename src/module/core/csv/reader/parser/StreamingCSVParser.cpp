#include "module/core/csv/reader/parser/StreamingCSVParser.h"

#include <atomic>
#include <chrono>

#include "core/exception/ExecutionException.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/LoggingService.h"
#include "model/values/ObjectValue.h"
#include "module/core/csv/exception/CSVParsingException.h"
#include "module/core/csv/reader/parser/IndexedCSVParser.h"

namespace corvane::module {

namespace {
std::atomic<std::int64_t> aheadFrom{StreamingCSVParser::kReadAheadFrom};
std::atomic<std::int64_t> trialPositions{StreamingCSVParser::kReadAheadTrial};
std::atomic<int> trialVerdict{0};
std::atomic<std::int64_t> trialAgain{StreamingCSVParser::kReadAheadAgain};

std::int64_t nanosNow() noexcept {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

std::int64_t StreamingCSVParser::readAheadFrom() noexcept { return aheadFrom.load(std::memory_order_relaxed); }
void StreamingCSVParser::setReadAheadFrom(std::int64_t positions) noexcept {
  aheadFrom.store(positions, std::memory_order_relaxed);
}
void StreamingCSVParser::setReadAheadTrial(std::int64_t positions, TrialVerdict verdict, std::int64_t again) noexcept {
  trialPositions.store(positions, std::memory_order_relaxed);
  trialVerdict.store(static_cast<int>(verdict), std::memory_order_relaxed);
  trialAgain.store(again, std::memory_order_relaxed);
}

StreamingCSVParser::StreamingCSVParser(Ref<SourceReader> reader, Ref<const CSVSettings> settings,
                                       model::EvaluationContext& ctx, Ref<CsvReadAhead> ahead)
    : CSVParser(std::move(reader), settings, ctx), ahead_(std::move(ahead)) {
  processHeaderSteps();
  headerHandles_.reset(header_);
  trial_.startAt = readAheadFrom();
  // The consumer's own pace timed from a quarter of the way in, past its first records (their
  // caches cold), which would make reading ahead look faster than it is.
  trial_.syncAt = trial_.startAt / 4;
  trial_.spacing = trialAgain.load(std::memory_order_relaxed);
}

StreamingCSVParser::~StreamingCSVParser() {
  if (ahead_) ahead_->close();  // the thread is joined before the parser goes
}

inline model::ValueRef StreamingCSVParser::makeRecord() {
  const std::u16string_view units = recordUnits();
  auto seq = blocks_.makeWithRoom<StreamedCSVObjectSeq>(StreamedCSVObjectSeq::roomFor(ends_.size(), units.size()),
                                                        headerHandles_.take(), std::span<const std::uint32_t>(ends_), units);
  model::ValueRef record = blocks_.make<const model::ObjectSeqObjectValue>(std::move(seq));
  blocks_.endGroup();
  return record;
}

bool StreamingCSVParser::hasNext() {
  if (pending_ || taken_) return true;
  if (ahead_) {
    if (aheadRunning_) {
      if (std::optional<bool> more = takeAhead()) return *more;
    } else if (trial_.startAt >= 0) {
      const std::int64_t at = here();
      if (trial_.syncSince == 0 && at >= trial_.syncAt) {
        trial_.syncSince = nanosNow();
        trial_.syncFrom = at;
      }
      if (at >= trial_.startAt && startReadingAhead()) {
        if (std::optional<bool> more = takeAhead()) return *more;
      }
    }
  }
  ends_.clear();
  if (!parseRecord([&](const Entry& entry) { ends_.push_back(checkedEnd(entry.textEnd)); })) {
    return false;
  }
  pending_ = true;
  return true;
}

model::ValueRef StreamingCSVParser::next() {
  if (!hasNext()) throw CSVParsingException("No more csv items to process.", nullptr);
  if (taken_) return std::move(taken_);
  pending_ = false;
  return makeRecord();
}

bool StreamingCSVParser::startReadingAhead() {
  trial_.startAt = -1;  // (until a verdict asks for another trial)
  const std::int64_t at = here();
  const std::int64_t trial = trialPositions.load(std::memory_order_relaxed);
  // Timed from a quarter of the trial on, past the reading thread's start and first batches.
  trial_.aheadSince = 0;
  trial_.aheadFrom = at + trial / 4;
  trial_.judgeAt = trial > 0 ? trial : -1;
  trial_.syncNanosPerPosition = trial_.syncSince != 0 && at - trial_.syncFrom >= trial / 2
                                    ? double(nanosNow() - trial_.syncSince) / double(at - trial_.syncFrom)
                                    : 0;
  trial_.syncSince = 0;
  deferWarnings_ = true;
  aheadRunning_ = ahead_->start(at, [this] { readAhead(); });
  if (!aheadRunning_) deferWarnings_ = false;
  return aheadRunning_;
}

void StreamingCSVParser::readAhead() {
  for (;;) {
    if (ahead_->pausing()) {
      ahead_->end(nullptr, here(), std::move(deferredWarnings_), true);
      return;
    }
    model::ValueRef record;
    try {
      ends_.clear();
      if (parseRecord([&](const Entry& entry) { ends_.push_back(checkedEnd(entry.textEnd)); })) record = makeRecord();
    } catch (...) {
      ahead_->end(std::current_exception(), 0, std::move(deferredWarnings_));
      return;
    }
    if (!record) {
      ahead_->end(nullptr, 0, std::move(deferredWarnings_));
      return;
    }
    if (!ahead_->put(std::move(record), here(), std::move(deferredWarnings_))) return;
  }
}

void StreamingCSVParser::logWarnings(const CsvReadAhead::Warnings& warnings) const {
  if (!warnings) return;
  for (const std::string& warning : *warnings) ctx_.serviceManager().loggingService()->logWarn(warning);
}

std::optional<bool> StreamingCSVParser::takeAhead() {
  CsvReadAhead::Taken taken = ahead_->take();
  logWarnings(taken.warnings);
  if (taken.record) {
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
    taken_ = std::move(taken.record);
    return true;
  }
  // The read has ended or paused: the parser is this thread's again.
  ahead_->join();
  aheadRunning_ = false;
  deferWarnings_ = false;
  if (taken.failure) std::rethrow_exception(taken.failure);
  if (taken.paused) {
    if (trial_.again) {
      // Paused to be judged again: the consumer's own pace is timed over a trial's length from
      // here, then the reading thread starts again. After a verdict to stop, the next trial comes
      // once the spacing is read.
      const std::int64_t trial = trialPositions.load(std::memory_order_relaxed);
      const std::int64_t from = trial_.kept ? taken.position : taken.position + trial_.spacing;
      trial_.syncAt = from;
      trial_.syncSince = 0;
      trial_.startAt = from + trial;
      trial_.spacing *= 2;
      trial_.again = false;
    }
    return std::nullopt;
  }
  return false;
}

// Reading ahead pays when the consumer does enough with each record that scanning the next one
// beside it outweighs handing every record from one processor to the other. So the trial's
// positions read ahead are timed against those read on the consuming thread before; unless
// reading ahead went a twentieth faster, the parser is taken back.
void StreamingCSVParser::judgeReadingAhead(std::int64_t position) {
  trial_.judgeAt = -1;
  const auto verdict = static_cast<TrialVerdict>(trialVerdict.load(std::memory_order_relaxed));
  bool keep = verdict == TrialVerdict::Keep;
  if (verdict == TrialVerdict::Measured) {
    const double ahead = double(nanosNow() - trial_.aheadSince) / double(position - trial_.aheadFrom);
    keep = trial_.syncNanosPerPosition <= 0 || ahead < 0.95 * trial_.syncNanosPerPosition;
  }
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

}  // namespace corvane::module
