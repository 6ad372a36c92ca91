#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "core/OnceValue.h"
#include "model/structure/CharSequence.h"

namespace corvane::model {

// The parts buffer shared by the slices of a chain of concatenations. It only grows, in blocks
// that never move (16, 32, 64... slots), so the parts below a size once published are read
// without a lock. Appending is claimed atomically: a concatenation extends the buffer only when
// its left slice still covers the whole buffer (checked and extended under the buffer's lock),
// else it starts a new buffer, so slices shared between threads never see each other's parts.
class SlicePartsBuffer final : public RefCounted {
 public:
  SlicePartsBuffer();
  ~SlicePartsBuffer() override;
  SlicePartsBuffer(const SlicePartsBuffer&) = delete;
  SlicePartsBuffer& operator=(const SlicePartsBuffer&) = delete;

  // Appends the parts when the buffer holds exactly expectedSize parts; answers the new size, or
  // -1 when another concatenation extended the buffer first.
  std::int32_t appendIfSize(std::int32_t expectedSize, std::span<const TextRef> parts);
  // The part at index, below a size this thread has seen.
  const TextRef& at(std::int32_t index) const noexcept;
  // The first count parts.
  std::vector<TextRef> prefix(std::int32_t count) const;
  std::int32_t size() const noexcept { return size_.load(std::memory_order_acquire); }

 private:
  static constexpr int kBlocks = 28;  // 16 * (2^28 - 1) slots cover every 32-bit index
  std::mutex appendLock_;
  std::atomic<std::int32_t> size_{0};
  std::atomic<TextRef*> blocks_[kBlocks] = {};
};

// The text of a concatenation: the first toIndex parts of a shared parts buffer, joined. Its
// length and joined text are computed once, on first use, thread-safely; equality and hashing
// walk the parts' chunks and join nothing.
class SliceCharSequence final : public CharSequence {
 public:
  SliceCharSequence(Ref<SlicePartsBuffer> parts, std::int32_t toIndex, std::int32_t depth = 1)
      : parts_(std::move(parts)), toIndex_(toIndex), depth_(depth) {}

  // Slices nest when a left operand can no longer share its buffer; beyond this depth its parts
  // are copied instead, so that joining a text never recurses deeply.
  static constexpr std::int32_t kMaxNesting = 64;

  // left ++ right by the concatenation rule: a left slice that still covers its whole buffer
  // shares it, else a new buffer starts with left as one part; a right slice contributes its
  // parts one by one.
  static Ref<const SliceCharSequence> concat(const TextRef& left, const TextRef& right);

  bool canShareBuffer() const { return parts_->size() == toIndex_; }
  // This slice's parts, in order.
  std::vector<TextRef> parts() const { return parts_->prefix(toIndex_); }
  std::int32_t partCount() const noexcept { return toIndex_; }
  // 1 for a slice of plain parts, else one more than its deepest slice part.
  std::int32_t depth() const noexcept { return depth_; }
  const Ref<SlicePartsBuffer>& buffer() const noexcept { return parts_; }

  std::int32_t unitAt(std::int32_t index) const override;
  std::int32_t length() const override;
  // A copy of the characters; fails with "Start Index out of range: ", "End Index out of range: "
  // or "Index out of range: " and the bound that lies outside the text.
  TextRef subSequence(std::int32_t start, std::int32_t end) const override;
  const std::u16string& text() const override;
  const std::u16string* heldText() const noexcept override;
  std::int32_t copyChars(std::int32_t start, std::span<char16_t> into) const override;
  // The chunks of the parts, in order.
  TextChunks iterator() const override;
  bool isMaterialized() const noexcept { return text_.isComputed(); }

 private:
  Ref<SlicePartsBuffer> parts_;
  std::int32_t toIndex_;
  std::int32_t depth_;
  mutable core::OnceValue<std::u16string> text_;
  mutable std::atomic<std::int32_t> cachedLength_{-1};
};

}  // namespace corvane::model
