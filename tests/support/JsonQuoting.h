#pragma once

#include <cstdio>
#include <string>

namespace corvane::testing {

// A text in double quotes for expectations: printable ASCII as it is, every other unit (and the
// quote and backslash) as a lower-case \u escape.
inline std::string jsonQuoted(const std::u16string& text) {
  std::string out = "\"";
  for (char16_t c : text) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(c));
      out += hex;
    }
  }
  return out + "\"";
}

}  // namespace corvane::testing
