#pragma once

#include <string>

#include "core/exception/ExecutionException.h"

namespace corvane::core {

// A text that is not Base64, at the location of the value being decoded.
class InvalidBase64ContentException final : public LocatedExecutionException {
 public:
  InvalidBase64ContentException(parser::LocationRef location, std::string reason)
      : LocatedExecutionException(std::move(location)), reason_(std::move(reason)) {}
  std::string message() const override { return "Unable to transform String to Base 64 Binary. Reason : `" + reason_ + "`"; }
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::string reason_;
};

}  // namespace corvane::core
