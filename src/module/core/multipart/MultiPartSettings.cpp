/*
 * Supplies the parts of the multipart settings that need run-time state: the default media type of
 * parts, taken from the runtime configuration, and new boundary values for the writer. Options are
 * matched by name here first and handed to the base class otherwise, which is how the boundary
 * option still reaches its own field.
 */
#include "module/core/multipart/MultiPartSettings.h"

#include <chrono>
#include <mutex>
#include <random>

#include "core/RuntimeConfigProperties.h"
#include "utils/ThreadRandom.h"

namespace corvane::module {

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
    // The generator is shared by all callers and each draw changes its state, so the draw is made
    // under the lock.
    std::lock_guard guard(lock);
    // Scales a draw from 0 to 1 to a whole number, 0.1234 giving 1234; the cap at 9999 covers a
    // draw that rounds up to 1.0.
    first = std::min(9999, static_cast<int>(std::uniform_real_distribution<double>(0.0, 1.0)(shared) * 10000.0));
  }
  const auto second = std::uniform_int_distribution<std::int32_t>(1, 2147483647)(utils::threadRandom());
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  return "----=_Part_" + std::to_string(first) + "_" + std::to_string(second) + "." + std::to_string(millis);
}

}  // namespace corvane::module
