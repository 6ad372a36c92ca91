#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/OnceValue.h"
#include "core/Ref.h"
#include "model/structure/TextHash.h"

namespace corvane::model {

// The index failure of character sequences ("Index out of range: " and the index, or a form's
// own text); distinct from the runtime errors of scripts.
class CharIndexError : public std::out_of_range {
 public:
  explicit CharIndexError(const std::string& message) : std::out_of_range(message) {}
  static CharIndexError at(std::int64_t index) { return CharIndexError("Index out of range: " + std::to_string(index)); }
};

class CharSequence;
using TextRef = Ref<const CharSequence>;

// Every run-time text: 16-bit UTF-16 code units, indices and lengths in 32 bits. Forms compare
// equal to one another (and to plain text) when their texts are equal and hash like plain text
// (31 * h + c), the hash being computed once per instance. A form that is not held in memory
// computes its whole text on the first text() and keeps it.
class CharSequence : public RefCounted {
 public:
  virtual char16_t charAt(std::int32_t index) const = 0;
  virtual std::int32_t length() const = 0;
  virtual TextRef subSequence(std::int32_t start, std::int32_t end) const = 0;
  // The whole text, kept by the sequence (stable for its life).
  virtual const std::u16string& text() const = 0;
  std::u16string toString() const { return text(); }
  std::string toUtf8() const;

  bool equals(const CharSequence& other) const { return this == &other || sameText(text(), other.text()); }
  bool equals(std::u16string_view other) const { return sameText(text(), other); }
  std::int32_t hashCode() const;

  // Negative, zero or positive as the length is below, equal to or above len; 1 for len < 0.
  virtual std::int32_t lengthCompare(std::int32_t len) const;
  bool isEmptyCharSequence() const { return lengthCompare(0) == 0; }

 private:
  // Bit 32 set once filled.
  mutable std::atomic<std::uint64_t> hash_{0};
};

// A plain text held in memory.
class StringCharSequence final : public CharSequence {
 public:
  explicit StringCharSequence(std::u16string text) : text_(std::move(text)) {}
  static TextRef make(std::u16string text) { return makeRef<const StringCharSequence>(std::move(text)); }
  static TextRef fromUtf8(std::string_view utf8);
  // The shared empty text.
  static const TextRef& empty();

  char16_t charAt(std::int32_t index) const override;
  std::int32_t length() const override { return static_cast<std::int32_t>(text_.size()); }
  TextRef subSequence(std::int32_t start, std::int32_t end) const override;
  const std::u16string& text() const override { return text_; }

 private:
  std::u16string text_;
};

// The parts buffer shared by the slices of a chain of concatenations. It only grows. Appending
// is claimed atomically: a concatenation extends the buffer only when its left slice still
// covers the whole buffer (checked and extended under the buffer's lock), else it starts a new
// buffer, so slices shared between threads never see each other's parts.
class SlicePartsBuffer final : public RefCounted {
 public:
  SlicePartsBuffer() { parts_.reserve(16); }
  // Appends the parts when the buffer holds exactly expectedSize parts; answers the new size, or
  // -1 when another concatenation extended the buffer first.
  std::int32_t appendIfSize(std::int32_t expectedSize, const std::vector<TextRef>& parts);
  // The first count parts.
  std::vector<TextRef> prefix(std::int32_t count) const;
  std::int32_t size() const;

 private:
  mutable std::mutex lock_;
  std::vector<TextRef> parts_;
};

// The text of a concatenation: the first toIndex parts of a shared parts buffer, joined. Its
// length and joined text are computed once, on first use, thread-safely.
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

  char16_t charAt(std::int32_t index) const override;
  std::int32_t length() const override;
  TextRef subSequence(std::int32_t start, std::int32_t end) const override;
  const std::u16string& text() const override;
  bool isMaterialized() const noexcept { return text_.isComputed(); }

 private:
  Ref<SlicePartsBuffer> parts_;
  std::int32_t toIndex_;
  std::int32_t depth_;
  mutable core::OnceValue<std::u16string> text_;
  mutable std::atomic<std::int32_t> cachedLength_{-1};
};

}  // namespace corvane::model
