#include "module/core/text/TextPlainDataFormat.h"

#include "model/EvaluationContext.h"
#include "module/core/text/TextOutputWriter.h"
#include "module/core/text/TextPlainReader.h"
#include "module/writer/DeferredWriter.h"

namespace corvane::module {

TextPlainDataFormat::TextPlainDataFormat()
    : FixedDataFormat("text", parser::MimeType("text", "plain"), {parser::MimeType("text", "plain")}, ".txt", false) {}

const TextPlainDataFormat& TextPlainDataFormat::instance() {
  static const TextPlainDataFormat* const format = new TextPlainDataFormat();
  return *format;
}

Ref<Reader> TextPlainDataFormat::reader(Ref<SourceProvider> source, model::EvaluationContext&) const {
  return makeRef<TextPlainReader>(std::move(source));
}

Ref<Writer> TextPlainDataFormat::writer(const TargetProvider::Target& target, std::optional<parser::MimeType>,
                                        model::EvaluationContext& ctx) const {
  return deferredWriterOf<TextPlainWriter, TextWriterSettings>(*this, target, ctx);
}

Ref<Settings> TextPlainDataFormat::writerSettings() const { return makeRef<TextWriterSettings>(*this); }

}  // namespace corvane::module
