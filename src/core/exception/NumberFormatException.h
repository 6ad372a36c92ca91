#pragma once

#include <stdexcept>
#include <string>

namespace corvane::core {

// A text that was expected to hold a decimal integer does not.
class NumberFormatException : public std::invalid_argument {
 public:
  explicit NumberFormatException(const std::string& text)
      : std::invalid_argument("For input string: \"" + text + "\""), text_(text) {}
  const std::string& text() const noexcept { return text_; }

 protected:
  // With a message of its own, for a text whose place the message names.
  NumberFormatException(const std::string& text, const std::string& message)
      : std::invalid_argument(message), text_(text) {}

 private:
  std::string text_;
};

}  // namespace corvane::core
