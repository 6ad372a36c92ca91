#include "module/core/csv/reader/parser/StreamingCSVParser.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "core/exception/ExecutionException.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/structure/MemberSink.h"
#include "model/service/LoggingService.h"
#include "model/values/ObjectValue.h"
#include "module/core/csv/exception/CSVParsingException.h"
#include "module/core/csv/reader/parser/InMemoryCSVRecords.h"
#include "module/core/csv/reader/parser/IndexedCSVParser.h"
#include "module/reader/Reader.h"
#include "module/reader/UTF8StreamSourceReader.h"

namespace corvane::module {

StreamingCSVParser::StreamingCSVParser(Ref<SourceReader> reader, Ref<const CSVSettings> settings,
                                       model::EvaluationContext& ctx, Ref<ValueReadAhead> ahead, bool holdRecords)
    : CSVParser(std::move(reader), settings, ctx),
      ahead_(std::move(ahead)),
      trial_(readAheadSettings(), true),
      linesFrom_(readAheadSettings().from.load(std::memory_order_relaxed)) {
  processHeaderSteps();
  if (holdRecords) {
    if (auto* utf8 = core::dynCast<UTF8StreamSourceReader>(reader_.get())) {
      if (InMemoryCSVRecords::Bytes bytes = utf8->inMemoryBytes()) {
        header_->held = std::make_unique<InMemoryCSVRecords>(*header_, std::move(bytes), settingsHold_, ctx);
        held_ = header_->held.get();
      }
    }
  }
  headerHandles_.reset(header_);
  deferPlainUnits_ = true;
}

StreamingCSVParser::StreamingCSVParser(Remaking, Ref<SourceReader> reader, Ref<const CSVSettings> settings,
                                       model::EvaluationContext& ctx)
    : CSVParser(std::move(reader), std::move(settings), ctx),
      trial_(readAheadSettings(), true),
      linesFrom_(std::numeric_limits<std::int64_t>::max()) {
  headerHandles_.reset(header_);
  deferPlainUnits_ = true;
  deferWarnings_ = true;
}

StreamingCSVParser::~StreamingCSVParser() {
  if (ahead_) ahead_->close();  // the thread is joined before the parser goes
}

inline model::ValueRef StreamingCSVParser::makeRecord() {
  if (!held_) [[likely]] return makeRecord(headerHandles_.take(), StreamedCSVObjectSeq::kNotHeld);
  // A line taken whole is scanned again from its own start (an empty line skipped before it or not).
  const std::int64_t start = plainBytes().empty() ? scanStart_ : plainBytesPosition();
  return makeRecord(headerHandles_.take(), InMemoryCSVRecords::positionOf(start));
}

inline model::ValueRef StreamingCSVParser::makeRecord(Ref<const CsvHeader> header, std::uint32_t heldAt) {
  Ref<StreamedCSVObjectSeq> seq;
  const std::span<const std::uint32_t> ends(ends_.data(), endCount_);
  if (const std::span<const std::uint8_t> bytes = plainBytes(); !bytes.empty()) {
    // A line taken whole: its bytes widened straight into the record.
    seq = blocks_.makeWithRoom<StreamedCSVObjectSeq>(StreamedCSVObjectSeq::roomFor(ends.size(), bytes.size()),
                                                     std::move(header), ends, bytes.size(), heldAt);
    widenExact(bytes.data(), bytes.size(), seq->unitsToFill());
  } else {
    const std::u16string_view units = recordUnits();
    seq = blocks_.makeWithRoom<StreamedCSVObjectSeq>(StreamedCSVObjectSeq::roomFor(ends.size(), units.size()),
                                                     std::move(header), ends, units, heldAt);
  }
  return blocks_.make<const StreamedCSVRecordValue>(model::ObjectSeqRef(std::move(seq)));
}

inline bool StreamingCSVParser::scanRecord() {
  if (timeLimit_.followsCallingRun()) [[unlikely]] return scanKeptRecord();
  return scanRecordNow();
}

bool StreamingCSVParser::scanKeptRecord() {
  // The time limit cuts the read before or after the record, never inside.
  const TimeLimitPoll::ValueScope record(timeLimit_);
  return scanRecordNow();
}

inline bool StreamingCSVParser::scanRecordNow() {
  // A plain line in one pass; any other by entries (a line of blanks or none, the end of input included).
  if ((endCount_ = takePlainLineEnds(ends_)) != 0) return true;
  if (held_) scanStart_ = here();
  return parseRecord([&](const Entry& entry) {
    if (endCount_ == ends_.size()) ends_.resize(ends_.size() * 2 + 32);
    ends_[endCount_++] = checkedEnd(entry.textEnd);
  });
}

inline bool StreamingCSVParser::nextReady() {
  if (pending_ || taken_) return true;
  if (linesAhead_) {
    if (const AheadLine line = nextAheadLine(header_->keys.size()); line.bytes) {
      taken_ = lineRecord(line);
      return true;
    }
    if (pending_) return true;
    return false;  // the end (a failure was thrown)
  }
  if (ahead_) {
    if (aheadRunning_) {
      if (std::optional<bool> more = takeAhead()) return *more;
    } else if (!linesWritten_ && trial_.due(here())) {
      if (startReadingAhead()) {
        if (std::optional<bool> more = takeAhead()) return *more;
      }
    }
  }
  if (!scanRecord()) return false;
  pending_ = true;
  return true;
}

bool StreamingCSVParser::hasNext() {
  try {
    return nextReady();
  } catch (...) {
    failed();
  }
}

model::ValueRef StreamingCSVParser::next() {
  // A record scanned by hasNext is made at once (none read ahead is waiting then).
  if (!pending_) {
    if (!hasNext()) throw CSVParsingException("No more csv items to process.", nullptr);
    if (taken_) return std::move(taken_);
  }
  pending_ = false;
  try {
    return makeRecord();
  } catch (...) {
    failed();
  }
}

void StreamingCSVParser::failed() const {
  if (!memory_) throw;
  rethrowNamingMemory(memory_);
}

inline model::ValueRef StreamingCSVParser::writtenRun(model::MemberSink& sink) {
  if (!sink.takesTextLines() || aheadRunning_ || taken_ || header_->size() == 0) return Iterator::nextWrittenRun(sink);
  linesWritten_ = true;
  const std::span<const model::ValueRef> keys(header_->keys);
  for (;;) {
    if (linesAhead_) {
      // The lines of each run offered at once; the one the sink refuses made as a record.
      const std::size_t fields = keys.size();
      for (;;) {
        if ((!run_ || runLine_ >= run_->lines) && !takeAheadRun()) break;
        const std::size_t left = run_->lines - runLine_;
        const std::size_t taken = sink.takeTextLines(keys, run_->bytes.get(), run_->starts.data() + runLine_,
                                                     run_->ends.data() + runLine_ * fields, left);
        runLine_ += taken;
        if (taken < left) return lineRecord(aheadLineAt(runLine_++, fields));
      }
      // Ended (a failure was thrown), or handed back at the record it scanned.
      if (!pending_) return nullptr;
    }
    // A record hasNext scanned is still the last scanned: its bytes stand where they were.
    if (!pending_) {
      if (ahead_ && here() >= linesFrom_ && takesPlainLines() && startLinesAhead()) continue;
      if (!scanRecord()) return nullptr;
    }
    pending_ = false;
    if (const std::span<const std::uint8_t> bytes = plainBytes();
        !bytes.empty() && endCount_ == keys.size() && sink.takeTextLine(keys, bytes.data(), {ends_.data(), endCount_})) {
      continue;
    }
    return makeRecord();
  }
}

model::ValueRef StreamingCSVParser::nextWrittenRun(model::MemberSink& sink) {
  try {
    return writtenRun(sink);
  } catch (...) {
    failed();
  }
}

model::ValueRef StreamingCSVParser::remakeAt(std::uint32_t position, const CsvHeader& header) {
  seek(position);
  const bool found = scanRecord();
  deferredWarnings_.reset();
  return found ? makeRecord(Ref<const CsvHeader>(&header), position) : nullptr;
}

model::ValueRef StreamingCSVParser::madeRecord(std::span<const std::uint32_t> ends, std::u16string_view units,
                                               const CsvHeader& header, std::uint32_t position) {
  auto seq = blocks_.makeWithRoom<StreamedCSVObjectSeq>(StreamedCSVObjectSeq::roomFor(ends.size(), units.size()),
                                                        Ref<const CsvHeader>(&header), ends, units, position);
  return blocks_.make<const StreamedCSVRecordValue>(model::ObjectSeqRef(std::move(seq)));
}

model::ValueRef StreamingCSVParser::madeRecord(std::span<const std::uint32_t> ends, std::span<const std::uint8_t> bytes,
                                               const CsvHeader& header, std::uint32_t position) {
  auto seq = blocks_.makeWithRoom<StreamedCSVObjectSeq>(StreamedCSVObjectSeq::roomFor(ends.size(), bytes.size()),
                                                        Ref<const CsvHeader>(&header), ends, bytes.size(), position);
  widenExact(bytes.data(), bytes.size(), seq->unitsToFill());
  return blocks_.make<const StreamedCSVRecordValue>(model::ObjectSeqRef(std::move(seq)));
}

bool StreamingCSVParser::linesAheadPay() noexcept {
  // (With a verdict given, for the tests, the machine is not asked.)
  if (static_cast<TrialVerdict>(readAheadSettings().verdict.load(std::memory_order_relaxed)) != TrialVerdict::Measured) return true;
  return !ReadAheadTrial::processorsBusy();
}

bool StreamingCSVParser::startLinesAhead() {
  if (!linesAheadPay()) {
    linesFrom_ = here() + linesAgain();
    return false;
  }
  if (!filling_.bytes) {
    try {
      makeRun(filling_);
    } catch (const std::bad_alloc&) {
      linesFrom_ = std::numeric_limits<std::int64_t>::max();
      return false;
    }
  }
  deferWarnings_ = true;
  linesPending_ = false;
  const std::int64_t at = here();
  linesCheckAt_ = at + kLinesCheck;
  linesAhead_ = ahead_->start(at, [this] { readLinesAhead(); });
  if (!linesAhead_) {
    deferWarnings_ = false;
    linesFrom_ = std::numeric_limits<std::int64_t>::max();
  }
  return linesAhead_;
}

void StreamingCSVParser::readLinesAhead() {
  const std::size_t fields = header_->size();
  // The lines go into a run of the thread's own, hot in its cache, and are copied into a run for
  // the consumer as it is handed over: stored line by line, a run the consumer last read cost a
  // trip from its processor for each of its cache lines, about as much as the scan.
  LineRun* const run = &filling_;
  // The run filled so far into the queue; false once stopped (or failed: no memory for a run).
  const auto hand = [&] {
    if (run->lines == 0) return true;
    LineRun* full;
    try {
      full = freeRun();
      if (full->capacity < run->used + LineRun::kSlack) {
        full->bytes = std::make_unique_for_overwrite<std::uint8_t[]>(run->capacity);
        full->capacity = run->capacity;
      }
      std::memcpy(full->bytes.get(), run->bytes.get(), run->used);
      full->starts.assign(run->starts.begin(), run->starts.end());
      full->ends.assign(run->ends.begin(), run->ends.end());
    } catch (...) {
      ahead_->end(std::current_exception(), 0, std::move(deferredWarnings_));
      return false;
    }
    full->used = run->used;
    full->lines = run->lines;
    clearRun(*run);
    return ahead_->putNote(reinterpret_cast<std::uintptr_t>(full), here());
  };
  for (;;) {
    bool more;
    try {
      more = scanRecord();
    } catch (...) {
      if (hand()) ahead_->end(std::current_exception(), 0, std::move(deferredWarnings_));
      return;
    }
    if (!more) {
      if (hand()) ahead_->end(nullptr, 0, std::move(deferredWarnings_));
      return;
    }
    std::span<const std::uint8_t> bytes = plainBytes();
    if (bytes.empty() && endCount_ == fields && !deferredWarnings_) {
      try {
        bytes = narrowedLine();
      } catch (...) {
        bytes = {};  // no memory for it: the consumer makes its record
      }
    }
    if (bytes.empty() || endCount_ != fields || deferredWarnings_ || ahead_->pausing()) {
      // The consumer makes this one: the parser goes back to it with the record scanned.
      linesPending_ = true;
      if (hand()) ahead_->end(nullptr, here(), std::move(deferredWarnings_), true);
      return;
    }
    try {
      if (run->used + bytes.size() + LineRun::kSlack > run->capacity) {
        if (run->lines > 0 && !hand()) return;
        if (bytes.size() + LineRun::kSlack > run->capacity) {
          // A line longer than a run: room of its own.
          run->bytes = std::make_unique_for_overwrite<std::uint8_t[]>(bytes.size() + LineRun::kSlack);
          run->capacity = bytes.size() + LineRun::kSlack;
        }
      }
      run->ends.insert(run->ends.end(), ends_.data(), ends_.data() + fields);
      run->starts.push_back(static_cast<std::uint32_t>(run->used + bytes.size()));
    } catch (...) {
      // No memory for the line: the consumer makes its record.
      run->ends.resize(run->lines * fields);
      linesPending_ = true;
      if (hand()) ahead_->end(nullptr, here(), std::move(deferredWarnings_), true);
      return;
    }
    std::memcpy(run->bytes.get() + run->used, bytes.data(), bytes.size());
    run->used += bytes.size();
    ++run->lines;
    if (run->used >= LineRun::kBytes && !hand()) return;
  }
}

std::span<const std::uint8_t> StreamingCSVParser::narrowedLine() {
  // (A line the window does not hold with room to spare is scanned by entries: one a window.)
  const std::u16string_view units = recordUnits();
  if (endCount_ == 0 || units.size() != ends_[endCount_ - 1] + std::size_t{1}) return {};
  const auto between = static_cast<char16_t>(separator());
  narrowed_.resize(units.size());
  std::size_t field = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (i == ends_[field]) {
      narrowed_[i] = field + 1 == endCount_ ? '\n' : static_cast<std::uint8_t>(between);
      ++field;
      continue;
    }
    if (unit >= 0x80 || unit == between || unit == u'\n' || unit == u'\r') return {};
    narrowed_[i] = static_cast<std::uint8_t>(unit);
  }
  return narrowed_;
}

bool StreamingCSVParser::takeAheadRun() {
  for (;;) {
    if (run_) giveBack(std::exchange(run_, nullptr));
    ValueReadAhead::Taken taken = ahead_->take();
    logWarnings(taken.warnings);
    if (taken.note != 0) {
      run_ = reinterpret_cast<LineRun*>(static_cast<std::uintptr_t>(taken.note));
      runLine_ = 0;
      if (taken.position >= linesCheckAt_) {
        // The machine's load moves during a long read: on a machine busier than its processors
        // the two threads wait for each other, and the consumer reads on alone.
        linesCheckAt_ = taken.position + kLinesCheck;
        if (!linesAheadPay()) ahead_->pause();
      }
      if (run_->lines > 0) return true;
      continue;
    }
    // The read has ended or was handed back: the parser is this thread's again.
    ahead_->join();
    linesAhead_ = false;
    deferWarnings_ = false;
    if (taken.failure) {
      linesFrom_ = here() + linesAgain();
      std::rethrow_exception(taken.failure);
    }
    if (taken.paused) {
      pending_ = linesPending_;
      linesFrom_ = here() + linesAgain();
    } else {
      linesFrom_ = std::numeric_limits<std::int64_t>::max();
    }
    return false;
  }
}

std::int64_t StreamingCSVParser::linesAgain() noexcept {
  return std::min(kLinesAgain, readAheadSettings().again.load(std::memory_order_relaxed));
}

StreamingCSVParser::LineRun* StreamingCSVParser::freeRun() {
  {
    std::lock_guard guard(runsLock_);
    // The one given back longest ago: its lines are the likeliest gone from the consumer's cache.
    if (!freeRuns_.empty()) {
      LineRun* run = freeRuns_.front();
      freeRuns_.erase(freeRuns_.begin());
      return run;
    }
  }
  auto run = std::make_unique<LineRun>();
  makeRun(*run);
  LineRun* const made = run.get();
  std::lock_guard guard(runsLock_);
  runs_.reserve(runs_.size() + 1);
  freeRuns_.reserve(runs_.size() + 1);
  runs_.push_back(std::move(run));
  return made;
}

void StreamingCSVParser::makeRun(LineRun& run) {
  run.capacity = LineRun::kBytes + 2 * 1024 + LineRun::kSlack;
  run.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(run.capacity);
  run.starts.reserve(run.capacity / 8);
  run.starts.push_back(0);
}

void StreamingCSVParser::clearRun(LineRun& run) noexcept {
  run.used = 0;
  run.lines = 0;
  run.starts.resize(1);
  run.ends.clear();
}

void StreamingCSVParser::giveBack(LineRun* run) {
  clearRun(*run);
  std::lock_guard guard(runsLock_);
  freeRuns_.push_back(run);  // reserved as the run was made
}

model::ValueRef StreamingCSVParser::lineRecord(const AheadLine& line) {
  auto seq = blocks_.makeWithRoom<StreamedCSVObjectSeq>(StreamedCSVObjectSeq::roomFor(line.ends.size(), line.size),
                                                        headerHandles_.take(), line.ends, line.size);
  widenExact(line.bytes, line.size, seq->unitsToFill());
  return blocks_.make<const model::ObjectSeqObjectValue>(std::move(seq));
}

bool StreamingCSVParser::startReadingAhead() {
  const std::int64_t at = here();
  trial_.starting(at);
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
      if (scanRecord()) record = makeRecord();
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

void StreamingCSVParser::logWarnings(const ValueReadAhead::Warnings& warnings) const {
  if (!warnings) return;
  for (const std::string& warning : *warnings) ctx_.serviceManager().loggingService()->logWarn(warning);
}

std::optional<bool> StreamingCSVParser::takeAhead() {
  ValueReadAhead::Taken taken = ahead_->take();
  logWarnings(taken.warnings);
  if (taken.value) {
    trial_.taken(taken.position, *ahead_);
    taken_ = std::move(taken.value);
    return true;
  }
  // The read has ended or paused: the parser is this thread's again.
  ahead_->join();
  aheadRunning_ = false;
  deferWarnings_ = false;
  if (taken.failure) std::rethrow_exception(taken.failure);
  if (taken.paused) {
    trial_.handedBack(taken.position);
    return std::nullopt;
  }
  return false;
}

}  // namespace corvane::module
