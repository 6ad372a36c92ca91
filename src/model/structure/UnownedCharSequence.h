#pragma once

#include <cstddef>
#include <cstdint>

#include "core/ObjectBlocks.h"
#include "model/structure/UnitsViewCharSequence.h"

namespace corvane::model {

// A text over units it neither holds nor copies: they stand in a text that whatever keeps this
// text's room keeps as well (the strings of a short text read in memory, in the blocks its read
// keeps the text with). Made in a sized block with room for a value after it (valueRoom), as
// InlineCharSequence is: a string value and its text in one room.
class UnownedCharSequence final : public UnitsViewCharSequence {
 public:
  // The text of the n units at p with room for an object of valueSize after it, in a sized block
  // (ObjectBlocks::makeSizedWithRoom), inlined where it is called.
  [[gnu::always_inline]] static Ref<const UnownedCharSequence> makeSizedWithValueRoom(ObjectBlocks& blocks, const char16_t* p,
                                                                                     std::size_t n, std::size_t valueSize) {
    return blocks.makeSizedWithRoom<UnownedCharSequence>(valueSize, p, n);
  }
  // The alignment of the object made after the text.
  static constexpr std::size_t kValueAlignment = alignof(std::uint64_t);
  void* valueRoom() const noexcept {
    return const_cast<std::byte*>(reinterpret_cast<const std::byte*>(this) + sizeof(UnownedCharSequence));
  }

 private:
  friend class core::ObjectBlocks;
  UnownedCharSequence(const char16_t* p, std::size_t n) noexcept : UnitsViewCharSequence(p, n) {}

  [[no_unique_address]] core::TaggedRefCounted::Stamp<CharSequenceKind::Unowned> kindStamp_{this};
};

}  // namespace corvane::model
