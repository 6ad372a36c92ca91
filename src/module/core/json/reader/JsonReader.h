#pragma once

#include <cstdint>
#include <string>

#include "module/core/json/reader/JsonSettings.h"
#include "module/reader/Reader.h"
#include "module/reader/SourceProvider.h"

namespace corvane::module {

class SourceReader;
class StreamingJsonParser;

// The reader of one JSON input. It parses nothing itself: with "streaming" on it reads the input
// once, front to back, while the value is consumed; otherwise an input held in memory (a piped one
// below a bound too) is parsed whole into values, and any other input (a file, a host stream, a
// longer pipe) is indexed in one pass and read lazily from the index. One document gives one value whichever
// way it is read.
class JsonReader final : public SourceProviderAwareReader {
 public:
  JsonReader(Ref<SourceProvider> source, Ref<JsonSettings> settings);
  ~JsonReader() override;

  const DataFormat& dataFormat() const override;
  Settings& settings() override { return *settings_; }
  const JsonSettings& jsonSettings() const { return *settings_; }
  model::ValueRef doRead(const std::string& name, model::EvaluationContext& ctx) override;
  const Ref<SourceProvider>& sourceProvider() const override { return source_; }
  // The half of doRead without streaming: indexed unless the reader holds its input in memory.
  model::ValueRef readValue(const std::string& name, const Ref<SourceReader>& input, model::EvaluationContext& ctx);

  // A piped input (the host's read callback) shorter than this is taken whole into memory and
  // parsed there, as the inputs object's bytes always are; a longer one is indexed as it arrives
  // (process-wide; the tests set other bounds). Held as a tape beside its bytes (HeldJson.h), a
  // document takes about twice its input, its views a little more.
  static constexpr std::int64_t kPipeHeldInMemory = std::int64_t{2} << 30;
  static std::int64_t pipeHeldInMemory() noexcept;
  static void setPipeHeldInMemory(std::int64_t bytes) noexcept;

 protected:
  void doReadRest(const std::string& name, model::EvaluationContext& ctx) override;

 private:
  // The pipe when the source is one that another thread feeds; null otherwise.
  const Ref<core::InputStream>* fedByAnotherThread() const;
  model::ValueRef readPiped(const std::string& name, const Ref<core::InputStream>& pipe, model::EvaluationContext& ctx);
  model::ValueRef parseHeld(const std::string& name, const Ref<SourceReader>& input, model::EvaluationContext& ctx);

  Ref<SourceProvider> source_;
  Ref<JsonSettings> settings_;
  Ref<StreamingJsonParser> streamed_;  // a read streamed by the engine's choice
};

}  // namespace corvane::module
