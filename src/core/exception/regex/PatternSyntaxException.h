#pragma once

#include <string>

#include "core/exception/ExecutionException.h"

namespace corvane::core {

// A text coerced to a regular expression that does not compile; the message is the engine's.
class PatternSyntaxException final : public LocatedExecutionException {
 public:
  PatternSyntaxException(std::string message, parser::LocationRef location)
      : LocatedExecutionException(std::move(location)), message_(std::move(message)) {}
  std::string message() const override { return message_; }

 private:
  std::string message_;
};

}  // namespace corvane::core
