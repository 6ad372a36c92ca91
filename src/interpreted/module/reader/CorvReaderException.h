#pragma once

#include <string>

#include "core/exception/ReaderException.h"

namespace corvane::interpreted {

// Malformed input of the language's notation read as data or parsed into its syntax tree. The
// location is the place in the input, resolved at once while the input is open; reading an input
// turns the failure into the reader-parsing error that names the input.
class CorvReaderException final : public core::ReaderException {
 public:
  CorvReaderException(std::string message, parser::LocationRef location);
  std::string message() const override { return message_; }

 private:
  std::string message_;
};

}  // namespace corvane::interpreted
