#pragma once

#include "module/DataFormats.h"
#include "module/core/text/TextOutputWriter.h"

namespace corvane::module {

// Writes each object as a whole properties text: "#" and the date, then one line per distinct
// local name (the last member of a name wins) in the order of the names' UTF-16 units.
class PropertiesFileWriter final : public TextOutputWriter {
 public:
  using TextOutputWriter::TextOutputWriter;
  static Ref<PropertiesFileWriter> apply(const Ref<TargetProvider>& target, Ref<TextWriterSettings> settings,
                                         model::EvaluationContext& ctx) {
    return makeRef<PropertiesFileWriter>(target->asOutputStream(ctx), std::move(settings), ctx);
  }

  const DataFormat* dataFormat() override { return &builtInFormat<kPropertiesDataFormat>(); }
  void doWriteValue(const model::ValueRef& value, model::EvaluationContext& ctx) override;
};

}  // namespace corvane::module
