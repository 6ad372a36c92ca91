#include "module/core/json/reader/JsonReader.h"

#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "module/core/json/JsonDataFormat.h"
#include "module/core/json/reader/indexed/IndexedJsonParser.h"
#include "module/core/json/reader/memory/InMemoryJsonParser.h"
#include "module/core/json/reader/memory/ParallelJsonRead.h"
#include "module/core/json/reader/memory/StreamingJsonParser.h"
#include "module/reader/SourceReader.h"
#include "module/reader/StreamingSourceReader.h"

namespace corvane::module {

const DataFormat& JsonReader::dataFormat() const { return JsonDataFormat::instance(); }

model::ValueRef JsonReader::doRead(const std::string& name, model::EvaluationContext& ctx) {
  if (settings_->streaming()) {
    // Registered before anything the read opens, so that the execution's end stops the read-ahead
    // before it closes the input.
    auto ahead = ctx.registerCloseable(makeRef<JsonReadAhead>());
    Ref<core::InputStream> stream = source_->asInputStream(ctx);
    ahead->interrupts(stream);
    Ref<SourceReader> input = StreamingSourceReader::apply(std::move(stream), source_->charset(), ctx);
    return makeRef<StreamingJsonParser>(name, std::move(input), std::move(ahead))->retrieveRoot();
  }
  return readValue(name, SourceReader::apply(*source_, nullptr, ctx), ctx);
}

namespace {
// A stream another thread feeds (the host's read callback) is indexed whatever its size: the
// seekable stream over it may have taken a small one into memory by now.
bool fedByAnotherThread(const SourceProvider& source) {
  const auto* held = dynamic_cast<const InputStreamSourceProvider*>(&source);
  return held && held->underling()->isPipeReadingEnd();
}
}  // namespace

model::ValueRef JsonReader::readValue(const std::string& name, const Ref<SourceReader>& input, model::EvaluationContext& ctx) {
  if (!input->inMemoryReader() || fedByAnotherThread(*source_)) return IndexedJsonParser(name, input, ctx).parser();
  if (auto* text = dynamic_cast<StringSourceReader*>(input.get())) {
    return InMemoryJsonParser<TextCursor>(name, input, TextCursor(text->text())).parse();
  }
  if (model::ValueRef value = ParallelJsonRead::read(name, input, *ctx.serviceManager().memoryService())) return value;
  return InMemoryJsonParser<ReaderCursor>(name, input, ReaderCursor(*input)).parse();
}

}  // namespace corvane::module
