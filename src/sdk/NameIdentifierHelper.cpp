#include "sdk/NameIdentifierHelper.h"

#include <algorithm>

#include "grammar/Identifiers.h"

namespace corvane::sdk {

namespace {
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool NameIdentifierHelper::isValidIdentifier(std::string_view text) {
  if (text.empty() || !isAsciiLetter(text.front())) return false;
  bool wellFormed = std::all_of(text.begin() + 1, text.end(),
                                [](char c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == '_'; });
  return wellFormed && !grammar::Identifiers::isReservedWord(text);
}

}  // namespace corvane::sdk
