#pragma once

// Positions of a decoded tree: an offset (UTF-16 units) into the module's source text, whose line
// and column are worked out from that text only when first asked, once, under the factory's lock.
// The factory reads the text at most once and then lets the resource go.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "core/ObjectBlocks.h"
#include "core/Ref.h"
#include "parser/SafeStringBasedParserInput.h"
#include "parser/location/CorvLocation.h"
#include "parser/location/Position.h"
#include "sdk/CorvResource.h"

namespace corvane::interpreted {

class LazyPositionFactory final : public core::RefCounted {
 public:
  static Ref<LazyPositionFactory> make(sdk::CorvResourceRef source);

  // The parser input over the source text, read on the first call; a failure to read leaves the
  // factory unread, so a later call reads again.
  Ref<const parser::SafeStringBasedParserInput> parserInput() const;
  bool isRead() const noexcept { return read_.load(std::memory_order_acquire); }
  std::mutex& lock() const noexcept { return lock_; }

 private:
  explicit LazyPositionFactory(sdk::CorvResourceRef source) : source_(std::move(source)) {}
  mutable std::mutex lock_;
  mutable sdk::CorvResourceRef source_;
  mutable Ref<const parser::SafeStringBasedParserInput> input_;
  mutable std::atomic<bool> read_{false};
};

class LazyPosition final : public parser::Position {
 public:
  static Ref<const LazyPosition> make(std::int32_t index, Ref<LazyPositionFactory> factory);
  static Ref<const LazyPosition> make(core::ObjectBlocks& blocks, std::int32_t index, Ref<LazyPositionFactory> factory) {
    return blocks.make<const LazyPosition>(index, std::move(factory));
  }

  // The offset; reads nothing.
  std::int32_t index() const override { return index_; }
  // From the source text, computed once ("Invalid index: " for an offset outside it).
  std::int32_t line() const override { return lineAndColumn().first; }
  std::int32_t column() const override { return lineAndColumn().second; }
  std::string source() const override;
  bool isResolved() const noexcept { return lineColumn_.load(std::memory_order_acquire) != 0; }

  // Another lazy position of the same offset from the same factory.
  bool equals(const parser::Position& other) const override;
  std::size_t hashCode() const override { return static_cast<std::size_t>(index_) * 0x9E3779B1u; }

 private:
  friend class core::ObjectBlocks;
  template <class T, class... Args>
  friend Ref<T> core::makeRef(Args&&... args);
  LazyPosition(std::int32_t index, Ref<LazyPositionFactory> factory) : index_(index), factory_(std::move(factory)) {}
  std::pair<std::int32_t, std::int32_t> lineAndColumn() const;

  // A position is one of the most numerous objects of a decoded tree: it holds its offset, its
  // factory (which keeps the text once read) and its line and column once computed, no lock of
  // its own (two threads asking at once compute the same answer).
  std::int32_t index_;
  Ref<LazyPositionFactory> factory_;
  // line << 32 | column once computed; 0 before (a computed line is never 0).
  mutable std::atomic<std::uint64_t> lineColumn_{0};
};

// A location of a decoded tree: its two offsets and the factory, no positions until one is asked
// for (each ask makes a LazyPosition, equal to any other of the same offset and factory). The
// nodes keep their offsets and borrow one such location of their module; theirs is made when asked.
class LazyCorvLocation final : public parser::CorvLocation {
 public:
  static parser::CorvLocationRef make(std::int32_t begin, std::int32_t end, Ref<LazyPositionFactory> factory,
                                      parser::ResourceIdentifier resourceName) {
    return parser::CorvLocationRef(new LazyCorvLocation(begin, end, std::move(factory), std::move(resourceName)));
  }

 protected:
  parser::PositionRef positionAt(std::int32_t index) const override { return LazyPosition::make(index, factory_); }
  parser::CorvLocationRef spanOf(std::int32_t begin, std::int32_t end) const override {
    return make(begin, end, factory_, resourceName());
  }

 private:
  LazyCorvLocation(std::int32_t begin, std::int32_t end, Ref<LazyPositionFactory> factory,
                   parser::ResourceIdentifier resourceName) noexcept
      : CorvLocation(begin, end, std::move(resourceName)), factory_(std::move(factory)) {}

  Ref<LazyPositionFactory> factory_;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<parser::LocationKind::LazyCorv> kindStamp_{this};
};

}  // namespace corvane::interpreted
