/*
 * Turns offsets into lines and columns on demand: positions share one factory, which reads the
 * source under its lock, and each position caches its own answer in a single atomic word.
 */
#include "interpreted/binary/LazyPositions.h"

#include "core/ClassIdentity.h"

namespace corvane::interpreted {

Ref<LazyPositionFactory> LazyPositionFactory::make(sdk::CorvResourceRef source) {
  return Ref<LazyPositionFactory>(new LazyPositionFactory(std::move(source)));
}

Ref<const parser::SafeStringBasedParserInput> LazyPositionFactory::parserInput() const {
  std::lock_guard guard(lock_);
  if (!input_) {
    input_ = parser::SafeStringBasedParserInput::create(source_ ? std::string_view(source_->content()) : std::string_view());
    // Dropped only once input_ is set, so a throwing read keeps the source for the next call.
    source_ = nullptr;
    read_.store(true, std::memory_order_release);
  }
  return input_;
}

Ref<const LazyPosition> LazyPosition::make(std::int32_t index, Ref<LazyPositionFactory> factory) {
  return Ref<const LazyPosition>(new LazyPosition(index, std::move(factory)));
}

std::pair<std::int32_t, std::int32_t> LazyPosition::lineAndColumn() const {
  std::uint64_t packed = lineColumn_.load(std::memory_order_acquire);
  if (packed == 0) {
    auto [line, column] = factory_->parserInput()->getLineAndColumn(index_);
    packed = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(line)) << 32) | static_cast<std::uint32_t>(column);
    lineColumn_.store(packed, std::memory_order_release);
  }
  return {static_cast<std::int32_t>(packed >> 32), static_cast<std::int32_t>(packed & 0xFFFFFFFFu)};
}

std::string LazyPosition::source() const { return factory_->parserInput()->getLine(line()); }

bool LazyPosition::equals(const parser::Position& other) const {
  // Factories compare by address: equal offsets from two factories over the same source differ.
  const auto* o = core::sameClass<LazyPosition>(other);
  return o && o->index_ == index_ && o->factory_.get() == factory_.get();
}

}  // namespace corvane::interpreted
