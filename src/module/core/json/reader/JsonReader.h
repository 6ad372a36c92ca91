#pragma once

#include <string>

#include "module/core/json/reader/JsonSettings.h"
#include "module/reader/Reader.h"
#include "module/reader/SourceProvider.h"

namespace corvane::module {

class SourceReader;

// The reader of one JSON input. It parses nothing itself: with "streaming" on it reads the input
// once, front to back, while the value is consumed; otherwise an input held in memory is parsed
// whole into values, and any other input (a file, a host stream, the read-callback pipe) is
// indexed in one pass and read lazily from the index. One document gives one value whichever
// way it is read.
class JsonReader final : public SourceProviderAwareReader {
 public:
  JsonReader(Ref<SourceProvider> source, Ref<JsonSettings> settings)
      : source_(std::move(source)), settings_(std::move(settings)) {}

  const DataFormat& dataFormat() const override;
  Settings& settings() override { return *settings_; }
  const JsonSettings& jsonSettings() const { return *settings_; }
  model::ValueRef doRead(const std::string& name, model::EvaluationContext& ctx) override;
  const Ref<SourceProvider>& sourceProvider() const override { return source_; }
  // The half of doRead without streaming: indexed unless the reader holds its input in memory.
  model::ValueRef readValue(const std::string& name, const Ref<SourceReader>& input, model::EvaluationContext& ctx);

 private:
  Ref<SourceProvider> source_;
  Ref<JsonSettings> settings_;
};

}  // namespace corvane::module
