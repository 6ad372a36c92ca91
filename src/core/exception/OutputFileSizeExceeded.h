#pragma once

#include <cstdint>
#include <string>

#include "core/Ref.h"
#include "core/exception/ExecutionException.h"

namespace corvane::model {
class SettingsService;
}

namespace corvane::core {

// A write would take a file past the configured maximum output size. The limit is read from the
// settings when the message is composed.
class OutputFileSizeExceeded final : public LocatedExecutionException {
 public:
  OutputFileSizeExceeded(parser::LocationRef location, Ref<model::SettingsService> settings);
  OutputFileSizeExceeded(const OutputFileSizeExceeded& other);
  ~OutputFileSizeExceeded() override;
  std::string message() const override;
  // The configured maximum, in bytes (-1 without settings).
  std::int64_t maxOutputBufferSize() const;

 private:
  Ref<model::SettingsService> settings_;
};

// An input read from a stream would take its temporary file past the configured bound
// ("com.ostrandel.cv.workingdirectory.max_input_buffer_size"); names the input when it is known.
class InputFileSizeExceeded final : public LocatedExecutionException {
 public:
  InputFileSizeExceeded(std::string inputName, std::int64_t maxInputBufferSize);
  std::string message() const override;
  std::int64_t maxInputBufferSize() const noexcept { return maxInputBufferSize_; }

 private:
  std::string inputName_;
  std::int64_t maxInputBufferSize_;
};

}  // namespace corvane::core
