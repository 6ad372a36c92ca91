/*
 * Computes the hashes and text forms of the plain debugger records. A hash is built from the
 * inside out: texts go through a 31-fold, shared sequences through their address and nested
 * records through their own hash(), and RecordHash then mixes the resulting words. Line
 * breakpoints do without RecordHash and fold their fields directly. What is hashed is what the
 * records' equality compares, so equal records hash alike; the order of the mix() calls is part of
 * the result.
 */
#include "debugger/DebuggerRecords.h"

#include <cstring>
#include <functional>

namespace corvane::debugger {

namespace {

// Needs r between 1 and 31, since r = 0 would shift by 32, which is undefined.
std::uint32_t rotl(std::uint32_t x, int r) noexcept { return (x << r) | (x >> (32 - r)); }

// An absent text and an empty one both hash to 0; equality still tells them apart.
std::int32_t optionalTextHash(const std::optional<std::string>& text) noexcept { return text ? textHash(*text) : 0; }

std::string optionalText(const std::optional<std::string>& text) { return text ? *text : "null"; }

}  // namespace

std::int32_t textHash(std::string_view text) noexcept {
  std::uint32_t h = 0;
  // Read as unsigned, so bytes above 127 count the same whatever the sign of char. "ab" gives 97 *
  // 31 + 98 = 3105.
  for (unsigned char c : text) h = h * 31u + c;
  return static_cast<std::int32_t>(h);
}

std::int32_t identityHash(const void* object) noexcept {
  const auto bits = static_cast<std::uint64_t>(std::hash<const void*>{}(object));
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits ^ (bits >> 32)));
}

RecordHash& RecordHash::mix(std::int32_t word) noexcept {
  std::uint32_t k = static_cast<std::uint32_t>(word);
  k *= 0xcc9e2d51u;
  k = rotl(k, 15);
  k *= 0x1b873593u;
  h_ ^= k;
  h_ = rotl(h_, 13);
  h_ = h_ * 5u + 0xe6546b64u;
  ++count_;
  return *this;
}

std::int32_t RecordHash::finish() const noexcept {
  std::uint32_t h = h_ ^ count_;
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return static_cast<std::int32_t>(h);
}

std::int32_t DebuggerPosition::hash() const noexcept {
  return RecordHash().mix(index).mix(line).mix(column).mix(textHash(resourceName)).finish();
}

std::string DebuggerPosition::toString() const {
  return "DebuggerPosition(" + std::to_string(index) + "," + std::to_string(line) + "," + std::to_string(column) + "," +
         resourceName + ")";
}

std::int32_t DebuggerLocation::hash() const noexcept { return RecordHash().mix(start.hash()).mix(end.hash()).finish(); }

std::string DebuggerLocation::toString() const { return "DebuggerLocation(" + start.toString() + "," + end.toString() + ")"; }

std::int32_t DebuggerFrame::hash() const noexcept {
  return RecordHash()
      .mix(id)
      .mix(identityHash(values.get()))
      .mix(startPosition.hash())
      .mix(endPosition.hash())
      .mix(optionalTextHash(name))
      .finish();
}

std::string DebuggerFrame::toString() const {
  std::string text = "DebuggerFrame(" + std::to_string(id) + ",[";
  if (values) {
    bool first = true;
    // Only the variable names enter the text, not their values.
    for (const auto& [variable, value] : *values) {
      if (!first) text += ", ";
      first = false;
      text += variable;
    }
  }
  return text + "]," + startPosition.toString() + "," + endPosition.toString() + "," + optionalText(name) + ")";
}

std::int32_t CorvBreakpoint::hash() const noexcept {
  std::uint32_t h = static_cast<std::uint32_t>(textHash(nameIdentifier));
  h = h * 31u + static_cast<std::uint32_t>(lineNumber);
  h = h * 31u + static_cast<std::uint32_t>(column);
  return static_cast<std::int32_t>(h);
}

std::string CorvBreakpoint::toString() const {
  return "Breakpoint(" + std::to_string(lineNumber) + ", " + std::to_string(column) + ")";
}

std::int32_t CorvExceptionBreakpoint::hash() const noexcept { return RecordHash().mix(optionalTextHash(exceptionKind)).finish(); }

std::string CorvExceptionBreakpoint::toString() const { return "CorvExceptionBreakpoint(" + optionalText(exceptionKind) + ")"; }

}  // namespace corvane::debugger
