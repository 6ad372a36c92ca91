#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/ObjectBlocks.h"
#include "core/OnceValue.h"
#include "model/structure/CharSequence.h"

namespace corvane::model {

// A plain text whose code units stand in the room right after the object (one object in a
// block, no buffer of its own): the texts a reader makes in great numbers. It answers as
// StringCharSequence over the same units would; the std::u16string that text() promises is made
// on its first call and kept (published once, from any thread). Callers that only read the units
// take heldUnits().
class InlineCharSequence final : public CharSequence {
 public:
  // The text of the n units at p (code units, or bytes below 0x80), in the blocks' room.
  template <class Unit>
  static Ref<const InlineCharSequence> make(ObjectBlocks& blocks, const Unit* p, std::size_t n) {
    return blocks.makeWithRoom<InlineCharSequence>(roomFor(n), p, n);
  }
  // The same text with room for an object of valueSize after its units (at valueRoom()), in the
  // same room of the blocks: a value and its text in one allocation (InlineStringValue.h).
  template <class Unit>
  static Ref<const InlineCharSequence> makeWithValueRoom(ObjectBlocks& blocks, const Unit* p, std::size_t n,
                                                         std::size_t valueSize) {
    return blocks.makeWithRoom<InlineCharSequence>(unitsRoomBeforeValue(n) + valueSize, p, n, true);
  }
  // The same in a sized block (ObjectBlocks::makeSizedWithRoom), inlined where it is called.
  template <class Unit>
  [[gnu::always_inline]] static Ref<const InlineCharSequence> makeSizedWithValueRoom(ObjectBlocks& blocks, const Unit* p,
                                                                                    std::size_t n, std::size_t valueSize) {
    return blocks.makeSizedWithRoom<InlineCharSequence>(unitsRoomBeforeValue(n) + valueSize, p, n, true);
  }
  // The alignment of the object made after the units.
  static constexpr std::size_t kValueAlignment = alignof(std::uint64_t);
  // Where the object made after the units stands (null when the text was made without one).
  void* valueRoom() const noexcept {
    if (!valueAfter_) return nullptr;
    return const_cast<std::byte*>(reinterpret_cast<const std::byte*>(this) + sizeof(InlineCharSequence) +
                                  unitsRoomBeforeValue(length_));
  }
  ~InlineCharSequence() override = default;
  // Room made by ObjectBlocks::makeWithRoom on the heap is given back whole.
  static void operator delete(void* room) noexcept { ::operator delete(room); }

  std::int32_t unitAt(std::int32_t index) const override;
  std::int32_t length() const override { return static_cast<std::int32_t>(length_); }
  TextRef subSequence(std::int32_t start, std::int32_t end) const override;
  const std::u16string& text() const override;
  // The text once text() has made it.
  const std::u16string* heldText() const noexcept override { return made_.get(); }
  std::optional<std::u16string_view> heldUnits() const noexcept override { return units(); }
  std::int32_t copyChars(std::int32_t start, std::span<char16_t> into) const override;
  TextChunks iterator() const override;

  std::u16string_view units() const noexcept { return {data(), length_}; }
  // The units, with at least eight of them readable from data() (the units past the text's end
  // are zero): a text of up to eight units can be read in one 16-byte load.
  const char16_t* data() const noexcept {
    return reinterpret_cast<const char16_t*>(reinterpret_cast<const std::byte*>(this) + sizeof(InlineCharSequence));
  }

 private:
  friend class core::ObjectBlocks;
  static constexpr std::size_t kMinUnits = 8;
  static std::size_t roomFor(std::size_t n) noexcept { return std::max(n, kMinUnits) * sizeof(char16_t); }
  static std::size_t unitsRoomBeforeValue(std::size_t n) noexcept {
    return (roomFor(n) + kValueAlignment - 1) & ~(kValueAlignment - 1);
  }
  template <class Unit>
  InlineCharSequence(const Unit* p, std::size_t n, bool valueAfter = false) noexcept
      : length_(static_cast<std::uint32_t>(n)), valueAfter_(valueAfter) {
    static_assert(sizeof(InlineCharSequence) % alignof(char16_t) == 0);
    auto* to = const_cast<char16_t*>(data());
    std::size_t i = 0;
#if defined(__SSE2__)
    if constexpr (sizeof(Unit) == 1) {
      // Bytes widened eight at a time, the last eight again where they overlap; fewer than eight
      // gathered into one word (zeros after them) and widened in one store. No byte past the
      // text's end is read.
      const auto widen = [](const void* bytes, char16_t* into) noexcept {
        const __m128i eight = _mm_loadl_epi64(static_cast<const __m128i*>(bytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(into), _mm_unpacklo_epi8(eight, _mm_setzero_si128()));
      };
      if (n >= 8) {
        for (; i + 8 <= n; i += 8) widen(p + i, to + i);
        if (i < n) widen(p + n - 8, to + n - 8);
        return;
      }
      std::uint64_t word = 0;
      if (n >= 4) {
        std::uint32_t low, high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + n - 4, 4);
        word = low | (std::uint64_t{high} << (8 * (n - 4)));
      } else if (n > 0) {
        const auto byte = [p](std::size_t at) { return std::uint64_t{static_cast<unsigned char>(p[at])} << (8 * at); };
        word = byte(0) | byte(n / 2) | byte(n - 1);
      }
      widen(&word, to);
      return;
    }
#endif
    for (; i < n; ++i) to[i] = static_cast<char16_t>(p[i]);
    for (; i < kMinUnits; ++i) to[i] = u'\0';
  }

  core::PublishedOnce<std::u16string> made_;
  std::uint32_t length_;
  bool valueAfter_;  // an object stands after the units (valueRoom)
  [[no_unique_address]] core::TaggedRefCounted::Stamp<CharSequenceKind::Inline> kindStamp_{this};
};

}  // namespace corvane::model
