#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/OnceValue.h"
#include "model/structure/CharSequence.h"
#include "model/structure/GrowableBuffer.h"

namespace corvane::model {

// The parts buffer shared by the slices of a chain of concatenations: it only grows, its parts
// never move, and a concatenation extends it only while its left slice still covers all of it.
using SlicePartsBuffer = GrowableBuffer<TextRef>;

// The text of a concatenation: the first partCount parts of a shared parts buffer, joined. Its
// length and joined text are computed once, on first use, thread-safely; equality and hashing
// walk the parts' chunks and join nothing. A part may itself be a slice, nested to any depth:
// every read walks nested slices with a stack of its own, and destruction releases them one
// after another, so depth costs no native stack.
class SliceCharSequence final : public CharSequence {
 public:
  SliceCharSequence(Ref<SlicePartsBuffer> parts, std::int32_t toIndex) : parts_(std::move(parts)), toIndex_(toIndex) {}

  // A right operand that is a slice of at most this many parts contributes its parts; a larger
  // one is kept as one part, so that a concatenation copies a bounded number of parts.
  static constexpr std::int32_t kCopiedParts = 16;

  // left ++ right by the concatenation rule: a left slice that still covers its whole buffer
  // shares it, else a new buffer starts with left as one part; then right's parts or right.
  static Ref<const SliceCharSequence> concat(const TextRef& left, const TextRef& right);

  bool canShareBuffer() const { return parts_->size() == toIndex_; }
  // This slice's parts, in order.
  std::vector<TextRef> parts() const { return parts_->prefix(toIndex_); }
  const TextRef& part(std::int32_t index) const noexcept { return (*parts_)[index]; }
  std::int32_t partCount() const noexcept { return toIndex_; }
  const Ref<SlicePartsBuffer>& buffer() const noexcept { return parts_; }

  std::int32_t unitAt(std::int32_t index) const override;
  std::int32_t length() const override;
  // A copy of the characters; fails with "Start Index out of range: ", "End Index out of range: "
  // or "Index out of range: " and the bound that lies outside the text.
  TextRef subSequence(std::int32_t start, std::int32_t end) const override;
  const std::u16string& text() const override;
  const std::u16string* heldText() const noexcept override;
  std::int32_t copyChars(std::int32_t start, std::span<char16_t> into) const override;
  // The chunks of the parts, in order, nested slices walked in place.
  TextChunks iterator() const override;
  bool isMaterialized() const noexcept { return text_.isComputed(); }

 private:
  Ref<SlicePartsBuffer> parts_;
  std::int32_t toIndex_;
  mutable core::OnceValue<std::u16string> text_;
  mutable std::atomic<std::int32_t> cachedLength_{-1};
  [[no_unique_address]] core::TaggedRefCounted::Stamp<CharSequenceKind::Slice> kindStamp_{this};
};

}  // namespace corvane::model
