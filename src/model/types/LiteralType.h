#pragma once

#include <optional>
#include <string>

namespace corvane::model {

// Implemented by the String, Number and Boolean types that carry a literal value, so that
// messages can show the literal: a number's own text, a text between double quotes, true or
// false. Types without a literal answer none.
class LiteralType {
 public:
  virtual ~LiteralType() = default;
  virtual std::optional<std::string> literalParameterText() const = 0;
};

}  // namespace corvane::model
