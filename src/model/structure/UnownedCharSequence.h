#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/ObjectBlocks.h"
#include "core/OnceValue.h"
#include "model/structure/CharSequence.h"

namespace corvane::model {

// A text over units it neither holds nor copies: they stand in a text that whatever keeps this
// text's room keeps as well (the strings of a short text read in memory, in the blocks its read
// keeps the text with). It answers as StringCharSequence over the same units would; the
// std::u16string that text() promises is made on its first call and kept. Made in a sized block
// with room for a value after it (valueRoom), as InlineCharSequence is: a string value and its
// text in one room.
class UnownedCharSequence final : public CharSequence {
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

  std::int32_t unitAt(std::int32_t index) const override {
    return index < 0 || static_cast<std::uint32_t>(index) >= length_ ? -1 : data_[index];
  }
  std::int32_t length() const override { return static_cast<std::int32_t>(length_); }
  std::int32_t lengthCompare(std::int32_t len) const override { return compareLength(length(), len); }
  // A text of its own of the units; fails with "begin ", ", end ", ", length " outside the text.
  TextRef subSequence(std::int32_t start, std::int32_t end) const override;
  const std::u16string& text() const override;
  // The text once text() has made it.
  const std::u16string* heldText() const noexcept override { return made_.get(); }
  std::optional<std::u16string_view> heldUnits() const noexcept override { return units(); }
  std::int32_t copyChars(std::int32_t start, std::span<char16_t> into) const override {
    return chars::copyFrom(units(), start, into);
  }
  TextChunks iterator() const override { return chars::single(units()); }

  std::u16string_view units() const noexcept { return {data_, length_}; }

 private:
  friend class core::ObjectBlocks;
  UnownedCharSequence(const char16_t* p, std::size_t n) noexcept : data_(p), length_(static_cast<std::uint32_t>(n)) {}

  core::PublishedOnce<std::u16string> made_;
  const char16_t* data_;
  std::uint32_t length_;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<CharSequenceKind::Unowned> kindStamp_{this};
};

}  // namespace corvane::model
