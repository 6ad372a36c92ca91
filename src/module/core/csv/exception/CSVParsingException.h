#pragma once

#include <string>

#include "core/exception/ReaderException.h"

namespace corvane::module {

// A CSV parser asked for a record that does not exist.
class CSVParsingException final : public core::ReaderException {
 public:
  CSVParsingException(std::string message, parser::LocationRef location)
      : core::ReaderException(std::move(location)), message_(std::move(message)) {}
  std::string message() const override { return message_; }

 private:
  std::string message_;
};

}  // namespace corvane::module
