#include "module/core/json/reader/JsonReader.h"

#include "module/core/json/JsonDataFormat.h"
#include "module/core/json/reader/indexed/IndexedJsonParser.h"
#include "module/core/json/reader/memory/InMemoryJsonParser.h"
#include "module/core/json/reader/memory/StreamingJsonParser.h"
#include "module/reader/SourceReader.h"
#include "module/reader/StreamingSourceReader.h"

namespace corvane::module {

const DataFormat& JsonReader::dataFormat() const { return JsonDataFormat::instance(); }

model::ValueRef JsonReader::doRead(const std::string& name, model::EvaluationContext& ctx) {
  if (settings_->streaming()) {
    Ref<SourceReader> input = StreamingSourceReader::apply(source_->asInputStream(ctx), source_->charset(), ctx);
    return makeRef<StreamingJsonParser>(name, std::move(input))->retrieveRoot();
  }
  return readValue(name, SourceReader::apply(*source_, nullptr, ctx), ctx);
}

model::ValueRef JsonReader::readValue(const std::string& name, const Ref<SourceReader>& input, model::EvaluationContext& ctx) {
  if (!input->inMemoryReader()) return IndexedJsonParser(name, input, ctx).parser();
  if (auto* text = dynamic_cast<StringSourceReader*>(input.get())) {
    return InMemoryJsonParser<TextCursor>(name, input, TextCursor(text->text())).parse();
  }
  return InMemoryJsonParser<ReaderCursor>(name, input, ReaderCursor(*input)).parse();
}

}  // namespace corvane::module
