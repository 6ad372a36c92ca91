#include "module/core/multipart/MultiPartDataFormat.h"

#include <chrono>
#include <random>

#include "core/RuntimeConfigProperties.h"
#include "model/EvaluationContext.h"
#include "module/core/multipart/MultiPartReader.h"
#include "module/core/multipart/MultiPartWriter.h"
#include "module/writer/DeferredWriter.h"
#include "utils/ThreadRandom.h"

namespace corvane::module {

MultiPartDataFormat::MultiPartDataFormat()
    : FixedDataFormat("multipart", parser::MimeType::MULTIPART_FORM_DATA(), {parser::MimeType("multipart", "*")},
                      ".multipart", true) {}

const MultiPartDataFormat& MultiPartDataFormat::instance() {
  static const MultiPartDataFormat* const format = new MultiPartDataFormat();
  return *format;
}

Ref<Reader> MultiPartDataFormat::reader(Ref<SourceProvider> source, model::EvaluationContext&) const {
  return makeRef<MultiPartReader>(std::move(source), staticRefCast<MultiPartReaderSettings>(createReaderSettings()));
}

Ref<Settings> MultiPartDataFormat::readerSettings() const { return makeRef<MultiPartReaderSettings>(); }

Ref<Writer> MultiPartDataFormat::writer(const TargetProvider::Target& target, std::optional<parser::MimeType> mimeType,
                                        model::EvaluationContext& ctx) const {
  Ref<model::EvaluationContext> context(&ctx);
  parser::MimeType output = mimeType.value_or(defaultMimeType());
  return DeferredWriter::apply(
      [context, output](const Ref<TargetProvider>& provider, const Ref<Settings>& settings) -> Ref<Writer> {
        return MultiPartWriter::apply(provider, output, staticRefCast<MultiPartWriterSettings>(settings), *context);
      },
      TargetProvider::apply(target), createWriterSettings());
}

Ref<Settings> MultiPartDataFormat::writerSettings() const { return makeRef<MultiPartWriterSettings>(); }

MultiPartReaderSettings::MultiPartReaderSettings()
    : defaultContentType_(core::RuntimeConfigProperties::DEFAULT_MULTIPART_CONTENT_TYPE()) {}

OptionMap MultiPartReaderSettings::loadSettingsOptions() const {
  return WithBoundary<Settings>::loadSettingsOptions().add(makeRef<OptionalStringModuleOption>(
      "defaultContentType", core::RuntimeConfigProperties::DEFAULT_MULTIPART_CONTENT_TYPE().toString(), "",
      std::set<SettingValue>{}, false, 2, "data-format/multipart/defaultContentType.asciidoc"));
}

void MultiPartReaderSettings::writeSettingsValue(const std::string& name, const SettingValue& value) {
  if (name == "defaultContentType") {
    const auto& text = std::get<std::optional<std::string>>(value);
    defaultContentType_ =
        text ? parser::MimeType::fromSimpleString(*text) : core::RuntimeConfigProperties::DEFAULT_MULTIPART_CONTENT_TYPE();
    return;
  }
  WithBoundary<Settings>::writeSettingsValue(name, value);
}

std::string MultiPartWriterSettings::getUniqueBoundaryValue() {
  static std::mutex lock;
  static std::mt19937_64 shared{std::random_device{}()};
  int first;
  {
    std::lock_guard guard(lock);
    first = std::min(9999, static_cast<int>(std::uniform_real_distribution<double>(0.0, 1.0)(shared) * 10000.0));
  }
  const auto second = std::uniform_int_distribution<std::int32_t>(1, 2147483647)(utils::threadRandom());
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  return "----=_Part_" + std::to_string(first) + "_" + std::to_string(second) + "." + std::to_string(millis);
}

}  // namespace corvane::module
