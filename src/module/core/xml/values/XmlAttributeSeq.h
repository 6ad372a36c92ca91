#pragma once

// The attributes of an element read from XML, held in the sequence's own room right after it (one
// object in a block, no list of their own): what nearly every tag has, a handful of pairs.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/ObjectBlocks.h"
#include "model/structure/NameSeq.h"

namespace corvane::module {

class XmlAttributeSeq final : public model::NameSeq {
 public:
  // The most pairs held inline; more go to a list of their own.
  static constexpr std::size_t kMaxInline = 8;
  // The pairs, moved out of the span (at most kMaxInline of them).
  static Ref<XmlAttributeSeq> make(core::ObjectBlocks& blocks, std::span<model::NameValuePair> pairs);
  // The same with room for an object of valueSize right after the pairs (at valueRoom()): the
  // value made over the pairs in the same room.
  static Ref<XmlAttributeSeq> makeWithValueRoom(core::ObjectBlocks& blocks, std::span<model::NameValuePair> pairs,
                                                std::size_t valueSize);
  // Where the object after the pairs stands, for a sequence made with that room.
  void* valueRoom() const noexcept { return items() + size_; }
  ~XmlAttributeSeq() override { std::destroy_n(items(), size_); }
  // Room made by ObjectBlocks::makeWithRoom on the heap is given back whole.
  static void operator delete(void* room) noexcept { ::operator delete(room); }

  model::IteratorRef<model::NameValuePair> toIterator() const override;
  model::SeqRef<model::NameValuePair> toStream() const override;
  bool isEmpty() const override { return size_ == 0; }
  std::optional<std::span<const model::NameValuePair>> heldPairs() const noexcept override {
    return std::span<const model::NameValuePair>(items(), size_);
  }

 private:
  friend class core::ObjectBlocks;
  explicit XmlAttributeSeq(std::span<model::NameValuePair> pairs) noexcept;
  model::NameValuePair* items() const noexcept {
    static_assert(sizeof(XmlAttributeSeq) % alignof(model::NameValuePair) == 0);
    return reinterpret_cast<model::NameValuePair*>(
        const_cast<std::byte*>(reinterpret_cast<const std::byte*>(this)) + sizeof(XmlAttributeSeq));
  }
  std::uint32_t size_;
};

}  // namespace corvane::module
