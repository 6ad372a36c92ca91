#pragma once

// The XML reader that reads its input once, front to back, while the value is used: its read
// ends at the root element's start tag, and every part of the value is read from the one parser
// when it is asked for. The input stays open until the execution ends.

#include <string>

#include "module/core/xml/reader/XmlReaderSettings.h"
#include "module/reader/Reader.h"
#include "module/reader/SourceProvider.h"

namespace corvane::module {

class StreamingXmlReader final : public SourceProviderAwareReader {
 public:
  StreamingXmlReader(Ref<SourceProvider> source, Ref<XmlReaderSettings> settings)
      : source_(std::move(source)), settings_(std::move(settings)) {}

  const DataFormat& dataFormat() const override;
  std::string getName() const override { return "Xml"; }
  Settings& settings() override { return *settings_; }
  const Ref<SourceProvider>& sourceProvider() const override { return source_; }
  model::ValueRef doRead(const std::string& name, model::EvaluationContext& ctx) override;

 private:
  Ref<SourceProvider> source_;
  Ref<XmlReaderSettings> settings_;
};

}  // namespace corvane::module
