#pragma once

#include "module/DataFormats.h"
#include "module/core/text/TextOutputWriter.h"
#include "module/writer/ScalarText.h"

namespace corvane::module {

// Writes an object as a form body: one pair per member, joined by "&"; an array member gives one
// pair per element, a null value the name alone. Names and values are their String coercions,
// form-encoded in the charset.
class UrlEncodedWriter final : public TextOutputWriter {
 public:
  using TextOutputWriter::TextOutputWriter;
  static Ref<UrlEncodedWriter> apply(const Ref<TargetProvider>& target, Ref<TextWriterSettings> settings,
                                     model::EvaluationContext& ctx) {
    return makeRef<UrlEncodedWriter>(target->asOutputStream(ctx), std::move(settings), ctx);
  }

  const DataFormat* dataFormat() override { return &builtInFormat<kUrlEncodedDataFormat>(); }
  void doWriteValue(const model::ValueRef& value, model::EvaluationContext& ctx) override;

 private:
  void writePair(const model::ValueRef& key, const model::ValueRef& value, const platform::Charset& charset,
                 model::EvaluationContext& ctx);
  std::u16string scratch_;
  ScalarText scalar_;
};

}  // namespace corvane::module
