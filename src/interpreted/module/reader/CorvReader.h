#pragma once

#include <cstdint>
#include <string>

#include "interpreted/module/reader/CorvReaderSettings.h"
#include "module/reader/Reader.h"
#include "module/reader/SourceProvider.h"

namespace corvane::interpreted {

// The reader of one "application/cv" input. One way of reading per read, chosen in this order:
// astMode gives the input's syntax tree; onlyData (the default) reads the input as literal data;
// otherwise the input is compiled and run as a script (logged as a warning on every read).
class CorvReader final : public module::SourceProviderAwareReader {
 public:
  CorvReader(Ref<module::SourceProvider> source, Ref<CorvReaderSettings> settings)
      : source_(std::move(source)), settings_(std::move(settings)) {}

  const module::DataFormat& dataFormat() const override;
  module::Settings& settings() override { return *settings_; }
  const CorvReaderSettings& readerSettings() const noexcept { return *settings_; }
  model::ValueRef doRead(const std::string& name, model::EvaluationContext& ctx) override;
  const Ref<module::SourceProvider>& sourceProvider() const override { return source_; }

  // Logs the syntax-tree notice the first time, then when more than a day has passed since it was
  // last logged (process-wide).
  static void noticeAstMode(model::EvaluationContext& ctx, std::int64_t nowMillis);

 private:
  Ref<module::SourceProvider> source_;
  Ref<CorvReaderSettings> settings_;
};

}  // namespace corvane::interpreted
