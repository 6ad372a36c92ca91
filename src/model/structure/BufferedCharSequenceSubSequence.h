#pragma once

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
};

}  // namespace corvane::model
