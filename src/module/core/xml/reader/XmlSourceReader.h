#pragma once

// What every XML reader holds: its source and its settings; each says how it reads.

#include <string>

#include "module/core/xml/reader/XmlReaderSettings.h"
#include "module/reader/Reader.h"
#include "module/reader/SourceProvider.h"

namespace corvane::module {

class XmlSourceReader : public SourceProviderAwareReader {
 public:
  XmlSourceReader(Ref<SourceProvider> source, Ref<XmlReaderSettings> settings)
      : source_(std::move(source)), settings_(std::move(settings)) {}

  const DataFormat& dataFormat() const override;
  std::string getName() const override { return "Xml"; }
  Settings& settings() override { return *settings_; }
  const XmlReaderSettings& xmlSettings() const noexcept { return *settings_; }
  const Ref<SourceProvider>& sourceProvider() const override { return source_; }

 protected:
  Ref<SourceProvider> source_;
  Ref<XmlReaderSettings> settings_;
};

}  // namespace corvane::module
