#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/OnceValue.h"
#include "model/structure/CharSequence.h"
#include "model/values/ValuePool.h"

namespace corvane::model {

// The code units shared by the texts of a chain of appends. It only grows: a unit once written
// never changes, and a text is a prefix of it. An append writes past the end only after claiming
// the room from exactly where its left text ends, so of two appends to one text only the first
// extends the buffer in place.
class AppendBuffer final : public RefCounted {
 public:
  explicit AppendBuffer(std::int32_t capacity)
      : units_(std::make_unique_for_overwrite<char16_t[]>(static_cast<std::size_t>(capacity))), capacity_(capacity) {}

  std::int32_t capacity() const noexcept { return capacity_; }
  const char16_t* units() const noexcept { return units_.get(); }
  // Claims the room [from, from + count): only while the buffer's used length is from and the room
  // fits. Answers where to write the units, null when not claimed.
  char16_t* claim(std::int32_t from, std::int32_t count) noexcept {
    if (count > capacity_ - from) return nullptr;
    std::int32_t expected = from;
    if (!used_.compare_exchange_strong(expected, from + count, std::memory_order_acq_rel)) return nullptr;
    return units_.get() + from;
  }
  bool endsAt(std::int32_t length) const noexcept { return used_.load(std::memory_order_acquire) == length; }

 private:
  std::unique_ptr<char16_t[]> units_;
  std::int32_t capacity_;
  std::atomic<std::int32_t> used_{0};
};

// The text of a chain of appends of short texts: the first length units of a shared append buffer.
// left ++ right copies right's units after left's in place when left ends where its buffer does
// and the room is there; a full buffer moves to one of twice the size, so a chain of n appends
// copies O(n) units in all. Any other concatenation is a slice (SliceCharSequence).
class AppendedCharSequence final : public CharSequence, public PooledAllocation<AppendedCharSequence> {
 public:
  AppendedCharSequence(Ref<AppendBuffer> buffer, std::int32_t length) : buffer_(std::move(buffer)), length_(length) {}

  // A right operand copied is held in memory and at most this long.
  static constexpr std::int32_t kCopiedUnits = 256;
  // A left operand that is not an appended text ending its buffer is copied into a new buffer
  // only when at most this long.
  static constexpr std::int32_t kCopiedLeftUnits = 256;

  // left ++ right as an appended text, when the rule above allows it; null otherwise.
  static TextRef append(const TextRef& left, const TextRef& right);
  // The same with right's units given.
  static TextRef append(const TextRef& left, std::u16string_view right);
  // The same with right the decimal digits of a whole number (a '-' first when negative).
  static TextRef appendDigits(const TextRef& left, std::int64_t number);
  // For the owner of the only handle to this text: it becomes the text appendDigits(this, number)
  // answers, in place (nothing else can have seen it, and its units so far stay where they are).
  // False, changing nothing, where appendDigits would not answer an appended text or this text
  // keeps something of its units (its whole text or hash made).
  bool extendWithDigits(std::int64_t number) const;

  std::u16string_view units() const noexcept { return {buffer_->units(), static_cast<std::size_t>(length_)}; }
  std::int32_t unitAt(std::int32_t index) const override;
  std::int32_t length() const override { return length_; }
  TextRef subSequence(std::int32_t start, std::int32_t end) const override;
  const std::u16string& text() const override;
  const std::u16string* heldText() const noexcept override { return text_.isComputed() ? &text() : nullptr; }
  std::optional<std::u16string_view> heldUnits() const noexcept override { return units(); }
  std::int32_t copyChars(std::int32_t start, std::span<char16_t> into) const override;
  TextChunks iterator() const override;
  std::int32_t lengthCompare(std::int32_t len) const override { return compareLength(length_, len); }

 private:
  // extendWithDigits's room for `count` units after the text in a buffer of its own, the text copied
  // there; null where append would not copy it.
  [[gnu::noinline]] char16_t* moveToNewBuffer(std::int32_t count) const;

  // Changed only by extendWithDigits.
  mutable Ref<AppendBuffer> buffer_;
  mutable std::int32_t length_;
  mutable core::OnceValue<std::u16string> text_;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<CharSequenceKind::Appended> kindStamp_{this};
};

}  // namespace corvane::model
