#pragma once

#include <string>

#include "core/exception/ExecutionException.h"

namespace corvane::runtime {

// A date or time operator of "+" failed; the reason is the date and time layer's message, as it
// stands.
class InvalidTemporalAddition final : public core::LocatedExecutionException {
 public:
  InvalidTemporalAddition(parser::LocationRef location, std::string reason)
      : LocatedExecutionException(core::orUnknown(std::move(location))), reason_(std::move(reason)) {}
  std::string message() const override { return "Invalid temporal addition. Reason: " + reason_; }
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::string reason_;
};

// A date or time operator of "-" failed.
class InvalidTemporalSubtraction final : public core::LocatedExecutionException {
 public:
  InvalidTemporalSubtraction(parser::LocationRef location, std::string reason)
      : LocatedExecutionException(core::orUnknown(std::move(location))), reason_(std::move(reason)) {}
  std::string message() const override { return "Invalid temporal subtraction. Reason: " + reason_; }
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::string reason_;
};

}  // namespace corvane::runtime
