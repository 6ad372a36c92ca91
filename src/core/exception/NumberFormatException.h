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

 private:
  std::string text_;
};

}  // namespace corvane::core
