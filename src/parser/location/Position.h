#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/Ref.h"
#include "parser/SafeStringBasedParserInput.h"

namespace corvane::core {
class ObjectBlocks;
}

namespace corvane::parser {

class IndexedParserPosition;

// A place in a source text. index and column count UTF-16 code units; line and column are
// 1-based, a line below 1 means there is none (0 for the unknown position, -1 for injected ones).
// Positions are immutable (an indexed position fills its line and column once, atomically) and
// shared: make them with the kinds' make functions and hold them as PositionRef.
class Position : public core::RefCounted {
 public:
  virtual std::int32_t index() const = 0;
  virtual std::int32_t line() const = 0;
  virtual std::int32_t column() const = 0;
  // The text of the position's line, its terminating "\n" included; computed on each call.
  virtual std::string source() const = 0;

  // Ordering by index alone.
  int compare(const Position& other) const noexcept {
    std::int32_t a = index(), b = other.index();
    return a < b ? -1 : (a > b ? 1 : 0);
  }
  int compareTo(const Position& other) const noexcept { return compare(other); }

  // "[index: i, line: l, column: c]" for every kind.
  std::string toString() const;

  // Kind-aware equality (see each kind).
  virtual bool equals(const Position& other) const = 0;
  virtual std::size_t hashCode() const = 0;

  // The position as an index into its input, or null.
  virtual const IndexedParserPosition* asIndexed() const noexcept { return nullptr; }

 protected:
  Position() = default;
};

using PositionRef = Ref<const Position>;

// Base of the three record-style kinds.
class ParserPosition : public Position {
 public:
  // A SimpleParserPosition whose source is line `line` of the input, read when asked.
  static PositionRef apply(std::int32_t index, std::int32_t line, std::int32_t column,
                           Ref<const SafeStringBasedParserInput> input);
};

// A position with given index, line and column and a deferred line text.
class SimpleParserPosition final : public ParserPosition {
 public:
  using SourceText = std::shared_ptr<const std::function<std::string()>>;

  static Ref<const SimpleParserPosition> make(std::int32_t index, std::int32_t line, std::int32_t column,
                                              SourceText source);

  std::int32_t index() const override { return index_; }
  std::int32_t line() const override { return line_; }
  std::int32_t column() const override { return column_; }
  std::string source() const override { return source_ && *source_ ? (*source_)() : std::string(); }
  const SourceText& sourceFunction() const noexcept { return source_; }

  // Another SimpleParserPosition with equal index, line and column and the same source function.
  bool equals(const Position& other) const override;
  std::size_t hashCode() const override;

 private:
  SimpleParserPosition(std::int32_t index, std::int32_t line, std::int32_t column, SourceText source)
      : index_(index), line_(line), column_(column), source_(std::move(source)) {}
  std::int32_t index_, line_, column_;
  SourceText source_;
};

// The position the grammar builds: an index into a shared input. Line and column are computed on
// first use and kept; an index outside 0..length fails there with std::out_of_range
// ("Invalid index: " + index).
class IndexedParserPosition final : public ParserPosition {
 public:
  static Ref<const IndexedParserPosition> make(std::int32_t index, Ref<const SafeStringBasedParserInput> input);
  // The position of a byte offset into input->content() (what the grammar reports).
  static Ref<const IndexedParserPosition> atByteOffset(std::size_t byteOffset,
                                                       Ref<const SafeStringBasedParserInput> input);

  std::int32_t index() const override { return index_; }
  std::int32_t line() const override { return lineAndColumn().first; }
  std::int32_t column() const override { return lineAndColumn().second; }
  std::string source() const override { return input_->getLine(line()); }
  const Ref<const SafeStringBasedParserInput>& input() const noexcept { return input_; }
  const IndexedParserPosition* asIndexed() const noexcept override { return this; }

  // Another IndexedParserPosition with the same index over an input with equal text.
  bool equals(const Position& other) const override;
  std::size_t hashCode() const override { return hashOf(index_, *input_); }
  // The hash of the position at the index of the input, without making it.
  static std::size_t hashOf(std::int32_t index, const SafeStringBasedParserInput& input);

 private:
  IndexedParserPosition(std::int32_t index, Ref<const SafeStringBasedParserInput> input)
      : index_(index), input_(std::move(input)) {}
  std::pair<std::int32_t, std::int32_t> lineAndColumn() const;

  std::int32_t index_;
  Ref<const SafeStringBasedParserInput> input_;
  // line << 32 | column once computed; 0 before (a computed line is never 0).
  mutable std::atomic<std::uint64_t> lineColumn_{0};
};

// A position without source text (restored or converted locations).
class NoSourcePosition final : public ParserPosition {
 public:
  static Ref<const NoSourcePosition> make(std::int32_t index, std::int32_t line, std::int32_t column);
  // The same, placed in the producer's blocks.
  static Ref<const NoSourcePosition> make(core::ObjectBlocks& blocks, std::int32_t index, std::int32_t line,
                                          std::int32_t column);

  std::int32_t index() const override { return index_; }
  std::int32_t line() const override { return line_; }
  std::int32_t column() const override { return column_; }
  std::string source() const override { return {}; }

  bool equals(const Position& other) const override;
  std::size_t hashCode() const override;

 private:
  friend class core::ObjectBlocks;
  template <class T, class... Args>
  friend Ref<T> core::makeRef(Args&&... args);
  NoSourcePosition(std::int32_t index, std::int32_t line, std::int32_t column)
      : index_(index), line_(line), column_(column) {}
  std::int32_t index_, line_, column_;
};

// The undetermined position: index, line and column 0, no text; equal only to itself.
class UnknownPosition final : public Position {
 public:
  static const UnknownPosition& instance();
  static PositionRef ref() { return PositionRef(&instance()); }

  std::int32_t index() const override { return 0; }
  std::int32_t line() const override { return 0; }
  std::int32_t column() const override { return 0; }
  std::string source() const override { return {}; }
  bool equals(const Position& other) const override { return this == &other; }
  std::size_t hashCode() const override { return 0x5bd1e995u; }

 private:
  UnknownPosition() = default;
};

// Mixing step shared by the record hashes of this folder.
inline std::size_t mixHash(std::size_t h, std::size_t value) noexcept {
  value *= 0xcc9e2d51u;
  value = (value << 15) | (value >> (sizeof(std::size_t) * 8 - 15));
  value *= 0x1b873593u;
  h ^= value;
  h = (h << 13) | (h >> (sizeof(std::size_t) * 8 - 13));
  return h * 5 + 0xe6546b64u;
}

}  // namespace corvane::parser
