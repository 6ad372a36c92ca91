#include "module/core/csv/reader/parser/IndexedCSVParser.h"

#include <cstdint>

#include "core/exception/SelectionExceptions.h"
#include "model/EvaluationContext.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"

namespace corvane::module {

namespace {

// A record of the index. The record just scanned takes the texts its scan made; any other reads
// its line from the input when a field is first asked for. Either is kept while the record lives;
// field values are made from it on each access, and kept only with the retain setting. A line with
// multi-byte characters (positions and units differ) reads each field on its own.
class IndexedCSVObjectSeq final : public CSVObjectSeq {
 public:
  IndexedCSVObjectSeq(Ref<IndexedCSVParser> parser, std::vector<Token> entries, std::vector<std::u16string> texts)
      : CSVObjectSeq(parser->header(), static_cast<std::int32_t>(entries.size())),
        parser_(std::move(parser)),
        entries_(std::move(entries)),
        texts_(std::move(texts)) {
    if (parser_->retainStrings()) retained_.resize(entries_.size());
  }

  model::ValueRef field(std::int32_t position, model::EvaluationContext&) override {
    const auto p = static_cast<std::size_t>(position);
    if (!retained_.empty() && retained_[p]) return retained_[p];
    model::ValueRef value = model::StringValue::apply(texts_.empty() ? text(entries_[p]) : texts_[p]);
    if (!retained_.empty()) retained_[p] = value;
    return value;
  }

 private:
  std::u16string text(const Token& entry) {
    if (!lineRead_) {
      lineRead_ = true;
      const std::int64_t first = entries_.front().offset;
      const std::int64_t end = entries_.back().offset + CsvTokenHelper::length(entries_.back());
      if (end > first && end - first <= INT32_MAX) {
        line_ = parser_->sourceReader()->readEncodedString(first, static_cast<std::int32_t>(end - first));
        lineUsable_ = static_cast<std::int64_t>(line_.size()) == end - first;
      }
      if (!lineUsable_) line_.clear();
    }
    const std::int64_t length = CsvTokenHelper::length(entry);
    if (!lineUsable_ || length == 0) return parser_->readField(entry);
    const auto from = static_cast<std::size_t>(entry.offset - entries_.front().offset);
    return parser_->settingsHelper().unescape(std::u16string_view(line_).substr(from, static_cast<std::size_t>(length)),
                                              CsvTokenHelper::isQuoted(entry));
  }

  Ref<IndexedCSVParser> parser_;
  std::vector<Token> entries_;
  std::vector<std::u16string> texts_;
  std::vector<model::ValueRef> retained_;
  std::u16string line_;
  bool lineRead_ = false;
  bool lineUsable_ = false;
};

}  // namespace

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

std::optional<std::vector<Token>> IndexedCSVParser::elementAt(std::int64_t n) {
  if (!headersProcessed_) {
    seek(savedPosition_);
    processHeaderSteps();
    savedPosition_ = position();
    headersProcessed_ = true;
  }
  std::int64_t k = records_->size();
  if (n == scannedRecord_) return scannedEntries_;
  if (n < k) {
    const std::int64_t record = records_->apply(n);
    const std::int64_t first = CsvTokenHelper::firstEntry(record);
    const std::int64_t count = CsvTokenHelper::entryCount(record);
    std::vector<Token> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = first; i < first + count; ++i) entries.push_back(entries_->apply(i));
    return entries;
  }
  if (position() != savedPosition_) seek(savedPosition_);
  for (; k <= n; ++k) {
    std::vector<Token> entries;
    std::vector<std::u16string> texts;
    collect_ = k == n;
    const bool found = parseRecord([&](const Entry& entry) {
      entries.push_back(CsvTokenHelper::entryToken(entry.start, entry.length, entry.quoted));
      if (collect_) texts.emplace_back(entryUnits());
    });
    collect_ = false;
    savedPosition_ = position();
    if (!found) return std::nullopt;
    records_->append(CsvTokenHelper::createRecordToken(entries_->length(), static_cast<std::int64_t>(entries.size())));
    entries_->append(std::span<const Token>(entries));
    if (k == n) {
      scannedTexts_ = std::move(texts);
      scannedEntries_ = entries;
      scannedRecord_ = n;
      return entries;
    }
  }
  return std::nullopt;
}

model::ValueRef IndexedCSVParser::get(std::int64_t n) {
  auto entries = n < 0 ? std::nullopt : elementAt(n);
  if (!entries) throw core::IndexOutOfBoundsException(nullptr, n, records_->size());
  std::vector<std::u16string> texts;
  if (scannedRecord_ == n) {
    texts = std::move(scannedTexts_);
    scannedTexts_.clear();
    scannedRecord_ = -1;
  }
  auto seq = makeRef<IndexedCSVObjectSeq>(Ref<IndexedCSVParser>(this), std::move(*entries), std::move(texts));
  return makeRef<const model::ObjectSeqObjectValue>(std::move(seq));
}

bool IndexedCSVParser::contains(std::int64_t n) {
  if (n < 0) return false;
  return n < records_->size() || elementAt(n).has_value();
}

std::u16string IndexedCSVParser::readField(const Token& entry) {
  const std::int64_t length = CsvTokenHelper::length(entry);
  if (length == 0) return {};
  std::u16string raw = reader_->readEncodedString(entry.offset, static_cast<std::int32_t>(length));
  return helper_.unescape(raw, CsvTokenHelper::isQuoted(entry));
}

}  // namespace corvane::module
