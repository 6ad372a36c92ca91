#pragma once

#include <string>

#include "parser/exception/LocatableException.h"

namespace corvane::parser {

// The general located failure of engine components for which no more specific kind exists.
class CorvRuntimeException : public LocatableException {
 public:
  CorvRuntimeException(std::string message, LocationRef location)
      : message_(std::move(message)), location_(std::move(location)) {}

  std::string getKind() const override { return "CorvRuntimeException"; }
  LocationRef location() const override { return location_; }
  std::string message() const override { return message_; }

 private:
  std::string message_;
  LocationRef location_;
};

}  // namespace corvane::parser
