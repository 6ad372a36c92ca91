#include "module/core/urlencoded/UrlEncodedDataFormat.h"

#include "model/EvaluationContext.h"
#include "module/core/urlencoded/UrlEncodedReader.h"
#include "module/core/urlencoded/UrlEncodedWriter.h"
#include "module/writer/DeferredWriter.h"

namespace corvane::module {

UrlEncodedDataFormat::UrlEncodedDataFormat()
    : FixedDataFormat("urlencoded", parser::MimeType("application", "x-www-form-urlencoded"),
                       {parser::MimeType("application", "x-www-form-urlencoded")}, ".urlencoded", false) {}

const UrlEncodedDataFormat& UrlEncodedDataFormat::instance() {
  static const UrlEncodedDataFormat* const format = new UrlEncodedDataFormat();
  return *format;
}

Ref<Reader> UrlEncodedDataFormat::reader(Ref<SourceProvider> source, model::EvaluationContext&) const {
  return makeRef<UrlEncodedReader>(std::move(source));
}

Ref<Writer> UrlEncodedDataFormat::writer(const TargetProvider::Target& target, std::optional<parser::MimeType>,
                                         model::EvaluationContext& ctx) const {
  return deferredWriterOf<UrlEncodedWriter, TextWriterSettings>(*this, target, ctx);
}

Ref<Settings> UrlEncodedDataFormat::writerSettings() const { return makeRef<TextWriterSettings>(*this); }

}  // namespace corvane::module
