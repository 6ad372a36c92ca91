#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace corvane::core {

// A write would take a file past the configured maximum output size.
class OutputFileSizeExceeded : public std::runtime_error {
 public:
  explicit OutputFileSizeExceeded(std::int64_t maxOutputBufferSize)
      : std::runtime_error("Error trying to write a file bigger than configured size of: " +
                           std::to_string(maxOutputBufferSize) + " bytes"),
        maxOutputBufferSize_(maxOutputBufferSize) {}
  std::int64_t maxOutputBufferSize() const noexcept { return maxOutputBufferSize_; }
  static constexpr const char* getKind() noexcept { return "OutputFileSizeExceeded"; }

 private:
  std::int64_t maxOutputBufferSize_;
};

}  // namespace corvane::core
