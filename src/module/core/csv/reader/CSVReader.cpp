#include "module/core/csv/reader/CSVReader.h"

#include "core/exception/SelectionExceptions.h"
#include "model/EvaluationContext.h"
#include "model/values/ArrayValue.h"
#include "module/DataFormats.h"
#include "module/core/csv/reader/parser/IndexedCSVParser.h"
#include "module/core/csv/reader/parser/StreamingCSVParser.h"
#include "module/reader/SourceReader.h"
#include "module/reader/StreamingSourceReader.h"

namespace corvane::module {

const DataFormat& CSVReader::dataFormat() const { return builtInFormat<kCSVDataFormat>(); }

namespace {
// The streamed input's window: each refill of it takes what the pipe holds, and the line it cuts
// is scanned entry by entry; with 8 KiB one line in about two hundred went that way.
constexpr std::size_t kStreamedWindow = 64 * 1024;

model::ValueRef streamedRecords(Ref<SourceReader> input, Ref<const CSVSettings> settings, model::EvaluationContext& ctx,
                                const Reader& reader, const std::string& name, Ref<ValueReadAhead> ahead = nullptr,
                                bool holdRecords = false) {
  auto parser = makeRef<StreamingCSVParser>(std::move(input), std::move(settings), ctx, std::move(ahead), holdRecords);
  parser->failAsRead(reader.outOfMemoryText(name));
  return makeRef<const model::DefaultArrayValue>(makeRef<model::IteratorArraySeq>(std::move(parser)));
}
}  // namespace

model::ValueRef CSVReader::doRead(const std::string& name, model::EvaluationContext& ctx) {
  if (settings_->streaming()) {
    // Registered before anything the read opens, so that the execution's end stops the read-ahead
    // before it closes the input.
    auto ahead = ctx.registerCloseable(makeRef<ValueReadAhead>(StreamingCSVParser::kReadAheadLimits));
    Ref<core::InputStream> stream = source_->asInputStream(ctx);
    ahead->interrupts(stream);
    Ref<SourceReader> input = StreamingSourceReader::apply(std::move(stream), source_->charset(), ctx, kStreamedWindow);
    return streamedRecords(std::move(input), settings_, ctx, *this, name, std::move(ahead));
  }
  return createCSVRootValue(name, ctx);
}

model::ValueRef CSVReader::createCSVRootValue(const std::string& name, model::EvaluationContext& ctx) {
  Ref<SourceReader> input = SourceReader::apply(*source_, nullptr, ctx);
  // An input in memory is read once, its records held where its bytes are (InMemoryCSVRecords).
  if (input->inMemoryReader()) return streamedRecords(std::move(input), settings_, ctx, *this, name, nullptr, true);
  Ref<FileSourceProvider> file(core::dynCast<FileSourceProvider>(source_.get()));
  auto parser = makeRef<IndexedCSVParser>(std::move(input), settings_, ctx, std::move(file));
  return makeRef<const model::DefaultArrayValue>(makeRef<CSVIndexedArraySeq>(std::move(parser)));
}

CSVIndexedArraySeq::CSVIndexedArraySeq(Ref<IndexedCSVParser> parser) : parser_(std::move(parser)) {}

model::ValueRef CSVIndexedArraySeq::apply(std::int64_t index, model::EvaluationContext&) {
  if (index < 0 || !parser_->contains(index)) return nullptr;
  return parser_->get(index);
}

bool CSVIndexedArraySeq::isEmpty() { return !parser_->contains(0); }

std::int64_t CSVIndexedArraySeq::size() {
  std::lock_guard guard(sizeLock_);
  if (size_ < 0) {
    std::int64_t count = 0;
    while (parser_->contains(count)) ++count;
    size_ = count;
  }
  return size_;
}

namespace {
// The records in order: a record is indexed when asked for, made when taken.
class IndexedRecordIterator final : public model::Iterator<model::ValueRef> {
 public:
  explicit IndexedRecordIterator(Ref<IndexedCSVParser> parser) : parser_(std::move(parser)) {}
  bool hasNext() override { return parser_->contains(index_); }
  model::ValueRef next() override {
    if (!parser_->contains(index_)) throw model::NoSuchElementError();
    return parser_->get(index_++);
  }

 private:
  Ref<IndexedCSVParser> parser_;
  std::int64_t index_ = 0;
};
}  // namespace

const model::HeldValues* CSVIndexedArraySeq::heldElements(std::vector<std::uint32_t>& positions,
                                                          model::ValueRef& anchor) {
  return parser_->heldRecords(positions, anchor);
}

model::ValueIteratorRef CSVIndexedArraySeq::toIterator() { return makeRef<IndexedRecordIterator>(parser_); }

}  // namespace corvane::module
