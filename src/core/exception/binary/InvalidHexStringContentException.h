#pragma once

#include <string>

#include "core/exception/ExecutionException.h"

namespace corvane::core {

// A text that is not hex binary, at the location of the value being decoded.
class InvalidHexStringContentException final : public LocatedExecutionException {
 public:
  InvalidHexStringContentException(parser::LocationRef location, std::string reason)
      : LocatedExecutionException(std::move(location)), reason_(std::move(reason)) {}
  std::string message() const override { return "Unable to transform String to hex binary. Reason : `" + reason_ + "`"; }
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::string reason_;
};

}  // namespace corvane::core
