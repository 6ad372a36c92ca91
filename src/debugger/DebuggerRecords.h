#pragma once

// The plain records a debugging client is shown: source places, paused frames and breakpoints.
// Immutable once built. A record that holds a sequence shares it, and two records are equal only
// when they hold the very same sequence object: its elements are never compared.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::debugger {

template <class T>
using Seq = std::shared_ptr<const std::vector<T>>;

template <class T>
Seq<T> seqOf(std::vector<T> items) {
  return std::make_shared<const std::vector<T>>(std::move(items));
}

// The hash of a text: the usual 31-fold over its UTF-8 bytes, wrapping.
std::int32_t textHash(std::string_view text) noexcept;
// The identity hash of a shared object (0 for none).
std::int32_t identityHash(const void* object) noexcept;

// The record hash: one 32-bit word per field, mixed with the MurmurHash3 block step from the seed
// 0xCAFEBABE and finalised with the number of fields.
class RecordHash final {
 public:
  RecordHash& mix(std::int32_t word) noexcept;
  std::int32_t finish() const noexcept;

 private:
  std::uint32_t h_ = 0xCAFEBABEu;
  std::uint32_t count_ = 0;
};

struct DebuggerPosition {
  std::int32_t index = 0;
  std::int32_t line = 0;
  std::int32_t column = 0;
  std::string resourceName;

  friend bool operator==(const DebuggerPosition&, const DebuggerPosition&) = default;
  std::int32_t hash() const noexcept;
  // "DebuggerPosition(12,3,5,main)".
  std::string toString() const;
};

struct DebuggerLocation {
  DebuggerPosition start;
  DebuggerPosition end;

  friend bool operator==(const DebuggerLocation&, const DebuggerLocation&) = default;
  std::int32_t hash() const noexcept;
  std::string toString() const;
};

class DebuggerValue;
using DebuggerValueRef = std::shared_ptr<const DebuggerValue>;
using FrameVariable = std::pair<std::string, DebuggerValueRef>;

// One frame of a paused execution: its number (0 the outermost), its variables in slot order, the
// span it shows and its name.
struct DebuggerFrame {
  std::int32_t id = 0;
  Seq<FrameVariable> values;
  DebuggerPosition startPosition;
  DebuggerPosition endPosition;
  std::optional<std::string> name;

  friend bool operator==(const DebuggerFrame& a, const DebuggerFrame& b) noexcept {
    return a.id == b.id && a.values == b.values && a.startPosition == b.startPosition &&
           a.endPosition == b.endPosition && a.name == b.name;
  }
  std::int32_t hash() const noexcept;
  std::string toString() const;
};

// A line breakpoint: a line of a resource, optionally one column of it (ANY_COLUMN for any), and
// optionally a condition. Two breakpoints are the same one when their resource, line and column
// are: the condition is what the breakpoint carries, not what it is.
struct CorvBreakpoint {
  static constexpr std::int32_t ANY_COLUMN = -1;

  CorvBreakpoint() = default;
  CorvBreakpoint(std::int32_t line, std::string resource, std::int32_t atColumn = ANY_COLUMN,
                 std::optional<std::string> withCondition = std::nullopt)
      : lineNumber(line), nameIdentifier(std::move(resource)), column(atColumn), condition(std::move(withCondition)) {}

  std::int32_t lineNumber = 0;
  std::string nameIdentifier;
  std::int32_t column = ANY_COLUMN;
  std::optional<std::string> condition;

  friend bool operator==(const CorvBreakpoint& a, const CorvBreakpoint& b) noexcept {
    return a.lineNumber == b.lineNumber && a.column == b.column && a.nameIdentifier == b.nameIdentifier;
  }
  std::int32_t hash() const noexcept;
  // "Breakpoint(12, -1)".
  std::string toString() const;
};

// Stops after a node that failed with an error of the named kind (the kind a failure reports, as
// "InvalidScriptException"); without a kind, after every failing node.
struct CorvExceptionBreakpoint {
  std::optional<std::string> exceptionKind;

  friend bool operator==(const CorvExceptionBreakpoint&, const CorvExceptionBreakpoint&) = default;
  std::int32_t hash() const noexcept;
  bool matches(std::string_view kind) const noexcept { return !exceptionKind || *exceptionKind == kind; }
  std::string toString() const;
};

}  // namespace corvane::debugger
