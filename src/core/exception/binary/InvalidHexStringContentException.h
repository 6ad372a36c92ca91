#pragma once

#include <string>

#include "parser/exception/LocatableException.h"

namespace corvane::core {

// A text that is not hexadecimal binary, at the location of the value being decoded.
class InvalidHexStringContentException : public parser::LocatableException {
 public:
  InvalidHexStringContentException(parser::LocationRef location, std::string reason)
      : location_(std::move(location)), reason_(std::move(reason)) {}

  parser::LocationRef location() const override { return location_; }
  std::string message() const override { return "Unable to transform String to hex binary. Reason : `" + reason_ + "`"; }
  const std::string& reason() const noexcept { return reason_; }

 private:
  parser::LocationRef location_;
  std::string reason_;
};

}  // namespace corvane::core
