#pragma once

#include <string_view>

namespace corvane::sdk {

// Where module names and resource names meet.
class NameIdentifierHelper {
 public:
  // True when the whole text is an ASCII letter followed by ASCII letters, digits and '_' and is
  // not a reserved word.
  static bool isValidIdentifier(std::string_view text);
};

}  // namespace corvane::sdk
