#include "module/core/csv/reader/parser/StreamingCSVParser.h"

#include "core/exception/ExecutionException.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/structure/MemberSink.h"
#include "model/service/LoggingService.h"
#include "model/values/ObjectValue.h"
#include "module/core/csv/exception/CSVParsingException.h"
#include "module/core/csv/reader/parser/InMemoryCSVRecords.h"
#include "module/core/csv/reader/parser/IndexedCSVParser.h"
#include "module/reader/UTF8StreamSourceReader.h"

namespace corvane::module {

StreamingCSVParser::StreamingCSVParser(Ref<SourceReader> reader, Ref<const CSVSettings> settings,
                                       model::EvaluationContext& ctx, Ref<ValueReadAhead> ahead, bool holdRecords)
    : CSVParser(std::move(reader), settings, ctx), ahead_(std::move(ahead)), trial_(readAheadSettings(), true) {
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
    : CSVParser(std::move(reader), std::move(settings), ctx), trial_(readAheadSettings(), true) {
  headerHandles_.reset(header_);
  deferPlainUnits_ = true;
  deferWarnings_ = true;
}

StreamingCSVParser::~StreamingCSVParser() {
  if (ahead_) ahead_->close();  // the thread is joined before the parser goes
}

inline model::ValueRef StreamingCSVParser::makeRecord() {
  if (!held_) [[likely]] return makeRecord(headerHandles_.take(), StreamedCSVObjectSeq::kNotHeld);
  // A line taken whole is scanned again from its own start (a blank line skipped before it or not).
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
  // A plain line in one pass; any other by entries (a blank line, the end of input included).
  if ((endCount_ = takePlainLineEnds(ends_)) != 0) return true;
  if (held_) scanStart_ = here();
  return parseRecord([&](const Entry& entry) {
    if (endCount_ == ends_.size()) ends_.resize(ends_.size() * 2 + 32);
    ends_[endCount_++] = checkedEnd(entry.textEnd);
  });
}

bool StreamingCSVParser::hasNext() {
  if (pending_ || taken_) return true;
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

model::ValueRef StreamingCSVParser::next() {
  // A record scanned by hasNext is made at once (none read ahead is waiting then).
  if (!pending_) {
    if (!hasNext()) throw CSVParsingException("No more csv items to process.", nullptr);
    if (taken_) return std::move(taken_);
  }
  pending_ = false;
  return makeRecord();
}

model::ValueRef StreamingCSVParser::nextWrittenRun(model::MemberSink& sink) {
  if (!sink.takesTextLines() || aheadRunning_ || taken_ || header_->size() == 0) return Iterator::nextWrittenRun(sink);
  linesWritten_ = true;
  const std::span<const model::ValueRef> keys(header_->keys);
  for (;;) {
    // A record hasNext scanned is still the last scanned: its bytes stand where they were.
    if (!pending_ && !scanRecord()) return nullptr;
    pending_ = false;
    if (const std::span<const std::uint8_t> bytes = plainBytes();
        !bytes.empty() && endCount_ == keys.size() && sink.takeTextLine(keys, bytes.data(), {ends_.data(), endCount_})) {
      continue;
    }
    return makeRecord();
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
