#include "module/core/json/JsonDataFormat.h"

#include "core/Immortal.h"
#include "model/EvaluationContext.h"
#include "module/core/json/reader/JsonReader.h"
#include "module/core/json/writer/JsonWriter.h"
#include "module/writer/DeferredWriter.h"

namespace corvane::module {

JsonDataFormat::JsonDataFormat()
    : defaultMimeType_("application", "json"), accepted_{parser::MimeType("*", "json"), parser::MimeType("*", "*+json")} {}

const JsonDataFormat& JsonDataFormat::instance() {
  static const JsonDataFormat* const format = new JsonDataFormat();
  return *format;
}

Ref<Reader> JsonDataFormat::reader(Ref<SourceProvider> source, model::EvaluationContext&) const {
  return makeRef<JsonReader>(std::move(source), staticRefCast<JsonSettings>(instance().createReaderSettings()));
}

Ref<Settings> JsonDataFormat::readerSettings() const { return makeRef<JsonSettings>(); }

Ref<Writer> JsonDataFormat::writer(const TargetProvider::Target& target, std::optional<parser::MimeType>,
                                   model::EvaluationContext& ctx) const {
  return deferredWriterOf<JsonWriter, JsonWriterSettings>(*this, target, ctx);
}

Ref<Settings> JsonDataFormat::writerSettings() const { return makeRef<JsonWriterSettings>(*this); }

}  // namespace corvane::module
