#include "module/core/csv/CSVDataFormat.h"

#include "model/EvaluationContext.h"
#include "module/core/csv/reader/CSVReader.h"
#include "module/core/csv/writer/CSVWriter.h"
#include "module/writer/DeferredWriter.h"

namespace corvane::module {

CSVDataFormat::CSVDataFormat() : defaultMimeType_("application", "csv"), accepted_{parser::MimeType("*", "csv")} {}

const CSVDataFormat& CSVDataFormat::instance() {
  static const CSVDataFormat* const format = new CSVDataFormat();
  return *format;
}

Ref<Reader> CSVDataFormat::reader(Ref<SourceProvider> source, model::EvaluationContext&) const {
  return makeRef<CSVReader>(std::move(source), staticRefCast<CSVReaderSettings>(createReaderSettings()));
}

Ref<Settings> CSVDataFormat::readerSettings() const { return makeRef<CSVReaderSettings>(); }

Ref<Writer> CSVDataFormat::writer(const TargetProvider::Target& target, std::optional<parser::MimeType>,
                                  model::EvaluationContext& ctx) const {
  return deferredWriterOf<CSVWriter, CSVWriterSettings>(*this, target, ctx);
}

Ref<Settings> CSVDataFormat::writerSettings() const { return makeRef<CSVWriterSettings>(*this); }

}  // namespace corvane::module
