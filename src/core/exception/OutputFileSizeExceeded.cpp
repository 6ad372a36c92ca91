#include "core/exception/OutputFileSizeExceeded.h"

#include "model/service/MemorySettings.h"
#include "model/service/SettingsService.h"

namespace corvane::core {

OutputFileSizeExceeded::OutputFileSizeExceeded(parser::LocationRef location, Ref<model::SettingsService> settings)
    : LocatedExecutionException(orUnknown(std::move(location))), settings_(std::move(settings)) {}
OutputFileSizeExceeded::OutputFileSizeExceeded(const OutputFileSizeExceeded& other) = default;
OutputFileSizeExceeded::~OutputFileSizeExceeded() = default;

std::int64_t OutputFileSizeExceeded::maxOutputBufferSize() const {
  return settings_ ? settings_->workingDirectorySettings().maxOutputBufferSize() : -1;
}

std::string OutputFileSizeExceeded::message() const {
  return "Error trying to write a file bigger than configured size of: " + std::to_string(maxOutputBufferSize()) +
         " bytes";
}

}  // namespace corvane::core
