#pragma once

// The XML reader that builds the whole value at once: the document object, whose one member is
// the root element; an element is a member whose key holds its name and attributes and whose
// value is an object of its child elements (with "__text" members for its text), its text, or
// null. This mapping is the one every XML reader gives.

#include <string>

#include "module/core/xml/reader/XmlReaderSettings.h"
#include "module/reader/Reader.h"
#include "module/reader/SourceProvider.h"

namespace corvane::module {

class InMemoryXmlReader final : public SourceProviderAwareReader {
 public:
  InMemoryXmlReader(Ref<SourceProvider> source, Ref<XmlReaderSettings> settings)
      : source_(std::move(source)), settings_(std::move(settings)) {}

  const DataFormat& dataFormat() const override;
  std::string getName() const override { return "Xml"; }
  Settings& settings() override { return *settings_; }
  const Ref<SourceProvider>& sourceProvider() const override { return source_; }
  // Reads the input whole and closes it at once, whatever the outcome.
  model::ValueRef doRead(const std::string& name, model::EvaluationContext& ctx) override;

 private:
  Ref<SourceProvider> source_;
  Ref<XmlReaderSettings> settings_;
};

}  // namespace corvane::module
