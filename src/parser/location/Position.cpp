/*
 * Makes, compares and hashes the positions of a source text. Some kinds are given their line and
 * column, while an indexed one asks its input for them on first use and caches the pair. Equality
 * is decided within one kind, and each hash mixes just what that kind's equals compares, so the
 * two must change together.
 */
#include "parser/location/Position.h"

#include <functional>

#include "core/ClassIdentity.h"
#include "core/ObjectBlocks.h"

namespace corvane::parser {

// For an indexed position this goes through lineAndColumn(), so printing one with an invalid index
// throws.
std::string Position::toString() const {
  return "[index: " + std::to_string(index()) + ", line: " + std::to_string(line()) +
         ", column: " + std::to_string(column()) + "]";
}

PositionRef ParserPosition::apply(std::int32_t index, std::int32_t line, std::int32_t column,
                                  Ref<const SafeStringBasedParserInput> input) {
  // The function holds a reference to the input, which stays alive as long as any holder of the
  // function. Each call makes a new function, and equals compares functions by address, so two
  // positions from separate calls are unequal even with the same numbers.
  auto source = std::make_shared<const std::function<std::string()>>(
      [input = std::move(input), line] { return input->getLine(line); });
  return SimpleParserPosition::make(index, line, column, std::move(source));
}

Ref<const SimpleParserPosition> SimpleParserPosition::make(std::int32_t index, std::int32_t line,
                                                           std::int32_t column, SourceText source) {
  return Ref<const SimpleParserPosition>(new SimpleParserPosition(index, line, column, std::move(source)));
}

bool SimpleParserPosition::equals(const Position& other) const {
  if (this == &other) return true;
  auto* o = core::sameClass<SimpleParserPosition>(other);
  return o && index_ == o->index_ && line_ == o->line_ && column_ == o->column_ && source_ == o->source_;
}

std::size_t SimpleParserPosition::hashCode() const {
  std::size_t h = mixHash(0x51u, static_cast<std::size_t>(index_));
  h = mixHash(h, static_cast<std::size_t>(line_));
  h = mixHash(h, static_cast<std::size_t>(column_));
  return mixHash(h, std::hash<const void*>()(source_.get()));
}

Ref<const IndexedParserPosition> IndexedParserPosition::make(std::int32_t index,
                                                             Ref<const SafeStringBasedParserInput> input) {
  return Ref<const IndexedParserPosition>(new IndexedParserPosition(index, std::move(input)));
}

Ref<const IndexedParserPosition> IndexedParserPosition::atByteOffset(std::size_t byteOffset,
                                                                     Ref<const SafeStringBasedParserInput> input) {
  // Must come before the move below: as an argument of the same call it could be evaluated after
  // input was emptied.
  std::int32_t index = input->utf16IndexOf(byteOffset);
  return make(index, std::move(input));
}

std::pair<std::int32_t, std::int32_t> IndexedParserPosition::lineAndColumn() const {
  // Threads may race here without a lock: each computes the same pair from the fixed index and
  // input, so a second store changes nothing. If the computation throws, nothing is stored and the
  // next call tries again.
  std::uint64_t packed = lineColumn_.load(std::memory_order_acquire);
  if (packed == 0) {
    auto [line, column] = input_->getLineAndColumn(index_);  // throws for an invalid index
    packed = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(line)) << 32) | static_cast<std::uint32_t>(column);
    lineColumn_.store(packed, std::memory_order_release);
  }
  return {static_cast<std::int32_t>(packed >> 32), static_cast<std::int32_t>(packed & 0xFFFFFFFFu)};
}

bool IndexedParserPosition::equals(const Position& other) const {
  if (this == &other) return true;
  auto* o = core::sameClass<IndexedParserPosition>(other);
  return o && index_ == o->index_ && input_->equals(*o->input_);
}

std::size_t IndexedParserPosition::hashOf(std::int32_t index, const SafeStringBasedParserInput& input) {
  // Uses the input's own hash and not its address, because equals accepts two input objects with
  // equal text.
  return mixHash(mixHash(0x1du, static_cast<std::size_t>(index)), input.hashCode());
}

Ref<const NoSourcePosition> NoSourcePosition::make(std::int32_t index, std::int32_t line, std::int32_t column) {
  return Ref<const NoSourcePosition>(new NoSourcePosition(index, line, column));
}

Ref<const NoSourcePosition> NoSourcePosition::make(core::ObjectBlocks& blocks, std::int32_t index, std::int32_t line,
                                                   std::int32_t column) {
  return blocks.make<const NoSourcePosition>(index, line, column);
}

bool NoSourcePosition::equals(const Position& other) const {
  if (this == &other) return true;
  auto* o = core::sameClass<NoSourcePosition>(other);
  return o && index_ == o->index_ && line_ == o->line_ && column_ == o->column_;
}

std::size_t NoSourcePosition::hashCode() const {
  std::size_t h = mixHash(0x4eu, static_cast<std::size_t>(index_));
  h = mixHash(h, static_cast<std::size_t>(line_));
  return mixHash(h, static_cast<std::size_t>(column_));
}

const UnknownPosition& UnknownPosition::instance() {
  // Never deleted, so references to it stay valid even while other statics are destroyed at exit.
  static const UnknownPosition* const position = [] {
    auto* p = new UnknownPosition();
    p->makeImmortal();
    return p;
  }();
  return *position;
}

}  // namespace corvane::parser
