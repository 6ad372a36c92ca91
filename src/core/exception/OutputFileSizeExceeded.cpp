/*
 * Reports files that outgrow their configured size. The output error keeps the settings and asks
 * them for the limit whenever it is needed, while the input error stores the limit it was given
 * and has no source location.
 */
#include "core/exception/OutputFileSizeExceeded.h"

#include "model/service/MemorySettings.h"
#include "model/service/RuntimeSettings.h"
#include "model/service/SettingsService.h"

namespace corvane::core {

OutputFileSizeExceeded::OutputFileSizeExceeded(parser::LocationRef location, Ref<model::SettingsService> settings)
    : LocatedExecutionException(orUnknown(std::move(location))), settings_(std::move(settings)) {}
OutputFileSizeExceeded::OutputFileSizeExceeded(const OutputFileSizeExceeded& other) = default;
OutputFileSizeExceeded::~OutputFileSizeExceeded() = default;

std::int64_t OutputFileSizeExceeded::maxOutputBufferSize() const {
  return settings_ ? settings_->workingDirectorySettings().maxOutputBufferSize() : -1;
}

InputFileSizeExceeded::InputFileSizeExceeded(std::string inputName, std::int64_t maxInputBufferSize)
    : LocatedExecutionException(parser::UnknownLocation::ref()),
      inputName_(std::move(inputName)),
      maxInputBufferSize_(maxInputBufferSize) {}

std::string InputFileSizeExceeded::message() const {
  // An empty name selects the wording for an unnamed stream. With the name a and a limit of 1024
  // the text begins "The input `a` is larger than the 1024 bytes", and it ends with the setting's
  // key in parentheses.
  const std::string input = inputName_.empty() ? "An input read from a stream" : "The input `" + inputName_ + "`";
  return input + " is larger than the " + std::to_string(maxInputBufferSize_) + " bytes its temporary file may take (" +
         model::RuntimeSettings::WORKING_DIRECTORY_MAX_INPUT_BUFFER_SIZE() + ")";
}

std::string OutputFileSizeExceeded::message() const {
  return "Error trying to write a file bigger than configured size of: " + std::to_string(maxOutputBufferSize()) +
         " bytes";
}

}  // namespace corvane::core
