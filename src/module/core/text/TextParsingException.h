#pragma once

#include <string>

#include "core/exception/ReaderException.h"

namespace corvane::module {

// Text of a URL-encoded form or a properties file that its rules refuse (a malformed escape,
// bytes not valid in the charset).
class TextParsingException final : public core::ReaderException {
 public:
  explicit TextParsingException(std::string message, parser::LocationRef location = nullptr)
      : core::ReaderException(std::move(location)), message_(std::move(message)) {}
  std::string message() const override { return message_; }

 private:
  std::string message_;
};

}  // namespace corvane::module
