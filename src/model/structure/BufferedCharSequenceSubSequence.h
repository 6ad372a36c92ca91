#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/OnceValue.h"
#include "model/structure/CharSequence.h"

namespace corvane::model {

// A view of a range of a streaming sequence: copies nothing when made, reads its characters from
// the parent on demand, and keeps its own text once the whole of it is asked for. Sub-sequences
// of a view are views of the same parent.
class BufferedCharSequenceSubSequence final : public BufferedCharSequence {
 public:
  static constexpr std::int32_t kDefaultBufferSize = 4096;

  BufferedCharSequenceSubSequence(TextRef parent, std::int32_t offset, std::int32_t length,
                                  std::int32_t bufferSize = kDefaultBufferSize)
      : parent_(std::move(parent)), offset_(offset), length_(length), bufferSize_(bufferSize > 0 ? bufferSize : 1) {}

  const TextRef& parent() const noexcept { return parent_; }
  std::int32_t offset() const noexcept { return offset_; }
  std::int32_t bufferSize() const noexcept { return bufferSize_; }
  bool isMaterialized() const noexcept { return text_.isComputed(); }

  std::int32_t unitAt(std::int32_t index) const override;
  std::int32_t length() const override { return length_; }
  std::int32_t lengthCompare(std::int32_t len) const override { return compareLength(length_, len); }
  bool isEmptyCharSequence() const override { return length_ == 0; }
  // Fails with "start: ", ", end: ", ", length: " and the length for bounds outside the view.
  TextRef subSequence(std::int32_t start, std::int32_t end) const override;
  TextRef trim() const override;
  const std::u16string& text() const override;
  const std::u16string* heldText() const noexcept override { return text_.isComputed() ? &text() : nullptr; }
  std::int32_t copyChars(std::int32_t start, std::span<char16_t> into) const override;
  // Chunks of bufferSize characters read from the parent (also after the view holds its text).
  TextChunks iterator() const override;

 private:
  TextRef parent_;
  std::int32_t offset_;
  std::int32_t length_;
  std::int32_t bufferSize_;
  mutable core::OnceValue<std::u16string> text_;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<CharSequenceKind::BufferedSubSequence> kindStamp_{this};
};

// The forms that read their text as it is asked for (multi-piece, reader-based): their
// sub-sequences are views and their trimmed texts views or themselves, until the whole text is
// held; then both are in-memory sequences. The whole text, once read, is published once and read
// without a lock.
class StreamingBufferedCharSequence : public BufferedCharSequence {
 public:
  TextRef subSequence(std::int32_t start, std::int32_t end) const override { return subSequence(start, end, true); }
  // Fails with "start: ", ", end: " for bad bounds and, with checkLength, adds ", length lower than
  // end index" for an end past the text.
  TextRef subSequence(std::int32_t start, std::int32_t end, bool checkLength) const;
  TextRef trim() const override;
  const std::u16string* heldText() const noexcept override { return isMaterialized() ? &inMemory_ : nullptr; }
  bool isMaterialized() const noexcept { return materialized_.load(std::memory_order_acquire); }

 protected:
  explicit StreamingBufferedCharSequence(std::int32_t viewBufferSize) : viewBufferSize_(viewBufferSize) {}
  // Keeps the whole text; once only, under the form's own lock.
  const std::u16string& hold(std::u16string text) const {
    inMemory_ = std::move(text);
    materialized_.store(true, std::memory_order_release);
    return inMemory_;
  }
  const std::u16string& held() const noexcept { return inMemory_; }

 private:
  std::int32_t viewBufferSize_;
  mutable std::atomic<bool> materialized_{false};
  mutable std::u16string inMemory_;
};

}  // namespace corvane::model
