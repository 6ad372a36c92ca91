#include "module/core/csv/reader/parser/IndexedCSVParser.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "core/exception/SelectionExceptions.h"
#include "model/EvaluationContext.h"
#include "model/values/ObjectValue.h"
#include "core/Utf.h"
#include "module/core/csv/exception/CSVParsingException.h"

namespace corvane::module {

IndexedCSVObjectSeq::IndexedCSVObjectSeq(Ref<IndexedCSVParser> parser, std::vector<Token> entries, std::u16string units,
                                         std::vector<std::uint32_t> ends)
    : CSVObjectSeq(parser->header(), static_cast<std::int32_t>(entries.size())),
      parser_(std::move(parser)),
      entries_(std::move(entries)),
      units_(std::move(units)),
      ends_(std::move(ends)) {
  if (parser_->retainStrings()) retained_.resize(entries_.size());
}

model::ValueRef IndexedCSVObjectSeq::field(std::int32_t position, model::EvaluationContext& ctx) {
  const auto p = static_cast<std::size_t>(position);
  if (!retained_.empty() && retained_[p]) return retained_[p];
  model::ValueRef value = CsvFieldText::value(Ref<const RefCounted>(static_cast<const CSVObjectSeq*>(this)),
                                              fieldText(position, ctx), entries_[p].offset);
  if (!retained_.empty()) retained_[p] = value;
  return value;
}

std::u16string_view IndexedCSVObjectSeq::fieldText(std::int32_t position, model::EvaluationContext&) {
  std::call_once(loaded_, [&] {
    if (ends_.size() != entries_.size()) load();
  });
  const auto p = static_cast<std::size_t>(position);
  const std::uint32_t from = p == 0 ? 0 : ends_[p - 1];
  return std::u16string_view(units_).substr(from, ends_[p] - from);
}

parser::LocationRef IndexedCSVObjectSeq::location() const {
  if (entries_.empty()) return parser::SimpleLocation::make("");
  const std::int64_t first = entries_.front().offset;
  const std::int64_t end = entries_.back().offset + CsvTokenHelper::length(entries_.back());
  if (end <= first) return parser::SimpleLocation::make("");
  const auto length = static_cast<std::int32_t>(std::min<std::int64_t>(end - first, INT32_MAX));
  return parser::SimpleLocation::make(core::toUtf8(parser_->sourceReader()->readEncodedString(first, length)));
}

void IndexedCSVObjectSeq::load() {
  units_.clear();
  ends_.clear();
  std::u16string line;
  bool lineUsable = false;
  const std::int64_t first = entries_.front().offset;
  const std::int64_t end = entries_.back().offset + CsvTokenHelper::length(entries_.back());
  if (end > first && end - first <= INT32_MAX) {
    line = parser_->sourceReader()->readEncodedString(first, static_cast<std::int32_t>(end - first));
    lineUsable = static_cast<std::int64_t>(line.size()) == end - first;
  }
  for (const Token& entry : entries_) {
    const std::int64_t length = CsvTokenHelper::length(entry);
    if (length > 0) {
      if (lineUsable) {
        const auto from = static_cast<std::size_t>(entry.offset - first);
        units_ += parser_->settingsHelper().unescape(std::u16string_view(line).substr(from, static_cast<std::size_t>(length)),
                                                     CsvTokenHelper::isQuoted(entry));
      } else {
        units_ += parser_->readField(entry);
      }
    }
    ends_.push_back(checkedEnd(units_.size()));
  }
}

std::uint32_t checkedEnd(std::size_t units) {
  if (units > UINT32_MAX) throw CSVParsingException("CSV record too long: " + std::to_string(units) + " characters", nullptr);
  return static_cast<std::uint32_t>(units);
}


std::int64_t CsvTokenHelper::createRecordToken(std::int64_t firstEntry, std::int64_t entryCount) {
  const std::string prefix = std::string(kIndexOverflowMessage) + ". CSV Token ";
  if (firstEntry < 0) throw AssertionError(prefix + "Offset `" + std::to_string(firstEntry) + "` is negative");
  if (firstEntry >= kFirstEntryMask) {
    throw AssertionError(prefix + "Offset `" + std::to_string(firstEntry) + "` is bigger than allowed: " +
                         std::to_string(kFirstEntryMask));
  }
  if (entryCount > kEntryCountMask) {
    throw AssertionError(prefix + "Entry Count `" + std::to_string(entryCount) + "` is bigger than allowed: " +
                         std::to_string(kEntryCountMask));
  }
  return (entryCount << kFirstEntryBits) | firstEntry;
}

IndexedCSVParser::IndexedCSVParser(Ref<SourceReader> reader, Ref<const CSVSettings> settings,
                                   model::EvaluationContext& ctx)
    : CSVParser(std::move(reader), std::move(settings), ctx),
      records_(ctx.registerCloseable(Ref<ILongArray>(makeRef<DefaultLongArray>(10, ctx)))),
      entries_(TokenArray::apply(ctx)),
      retain_(helper_.retainStringValueInMemoryOnIndexedReader()) {
  collect_ = false;
}

bool IndexedCSVParser::reach(std::int64_t n) {
  if (!headersProcessed_) {
    seek(savedPosition_);
    processHeaderSteps();
    savedPosition_ = position();
    headersProcessed_ = true;
  }
  std::int64_t k = records_->size();
  if (n < k) return true;
  if (position() != savedPosition_) seek(savedPosition_);
  for (; k <= n; ++k) {
    scanEntries_.clear();
    scanEnds_.clear();
    collect_ = k == n;
    const bool found = parseRecord([&](const Entry& entry) {
      scanEntries_.push_back(CsvTokenHelper::entryToken(entry.start, entry.length, entry.quoted));
      if (collect_) scanEnds_.push_back(checkedEnd(recordUnits().size()));
    });
    collect_ = false;
    savedPosition_ = position();
    if (!found) return false;
    records_->append(CsvTokenHelper::createRecordToken(entries_->length(), static_cast<std::int64_t>(scanEntries_.size())));
    entries_->append(std::span<const Token>(scanEntries_));
  }
  scannedUnits_.assign(recordUnits());
  scannedEnds_.assign(scanEnds_.begin(), scanEnds_.end());
  scannedEntries_.assign(scanEntries_.begin(), scanEntries_.end());
  scannedRecord_ = n;
  return true;
}

std::vector<Token> IndexedCSVParser::indexedEntries(std::int64_t n) {
  const std::int64_t record = records_->apply(n);
  const std::int64_t first = CsvTokenHelper::firstEntry(record);
  const std::int64_t count = CsvTokenHelper::entryCount(record);
  std::vector<Token> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = first; i < first + count; ++i) entries.push_back(entries_->apply(i));
  return entries;
}

std::optional<std::vector<Token>> IndexedCSVParser::elementAt(std::int64_t n) {
  if (!reach(n)) return std::nullopt;
  if (n == scannedRecord_) return scannedEntries_;
  return indexedEntries(n);
}

model::ValueRef IndexedCSVParser::get(std::int64_t n) {
  if (n < 0 || !reach(n)) throw core::IndexOutOfBoundsException(nullptr, n, records_->size());
  Ref<IndexedCSVObjectSeq> seq;
  if (n == scannedRecord_) {
    // The record scanned last takes what its scan kept.
    seq = makeRef<IndexedCSVObjectSeq>(Ref<IndexedCSVParser>(this), std::move(scannedEntries_), std::move(scannedUnits_),
                                       std::move(scannedEnds_));
    scannedEntries_.clear();
    scannedUnits_.clear();
    scannedEnds_.clear();
    scannedRecord_ = -1;
  } else {
    seq = makeRef<IndexedCSVObjectSeq>(Ref<IndexedCSVParser>(this), indexedEntries(n), std::u16string(),
                                       std::vector<std::uint32_t>());
  }
  const parser::LocationCapable& place = *seq;
  return makeRef<const model::ObjectSeqObjectValue>(seq, model::LocationProvider::within(Ref<const RefCounted>(seq.get()), place));
}

bool IndexedCSVParser::contains(std::int64_t n) { return n >= 0 && reach(n); }

std::u16string IndexedCSVParser::readField(const Token& entry) {
  const std::int64_t length = CsvTokenHelper::length(entry);
  if (length == 0) return {};
  std::u16string raw = reader_->readEncodedString(entry.offset, static_cast<std::int32_t>(length));
  return helper_.unescape(raw, CsvTokenHelper::isQuoted(entry));
}

}  // namespace corvane::module
