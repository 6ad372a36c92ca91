/*
 * Reads ranges of a streaming text without copying them up front. A view shifts its own indices by
 * its offset and asks the parent for the characters, until text() has stored the range; from then
 * on lookups, copies, sub-sequences and trims work on the stored text, while the chunk iterator
 * keeps reading the parent. A streaming sequence hands out such views of itself, and in-memory
 * copies once its whole text is held.
 */
#include "model/structure/BufferedCharSequenceSubSequence.h"

#include <algorithm>

namespace corvane::model {

namespace {

// Reads count characters of the parent from position on; a parent that ends first fails at the
// first index it lacks.
void readParent(const CharSequence& parent, std::int32_t position, std::span<char16_t> into) {
  const std::int32_t copied = parent.copyChars(position, into);
  if (static_cast<std::size_t>(copied) < into.size()) throw CharIndexError::at(static_cast<std::int64_t>(position) + copied);
}

class SubSequenceChunks final : public TextChunkIterator {
 public:
  SubSequenceChunks(const CharSequence& parent, std::int32_t position, std::int32_t remaining, std::int32_t bufferSize)
      : parent_(parent), position_(position), remaining_(remaining), bufferSize_(bufferSize) {}

  bool hasNext() override { return remaining_ > 0; }
  std::u16string_view next() override {
    if (remaining_ <= 0) throw CharElementError();
    // A range of 10000 with a buffer of 4096 gives chunks of 4096, 4096 and 1808. The view's
    // constructor raises the buffer size to at least 1, so each chunk moves the position on.
    const std::int32_t n = std::min(remaining_, bufferSize_);
    buffer_.resize(static_cast<std::size_t>(n));
    readParent(parent_, position_, buffer_);
    position_ += n;
    remaining_ -= n;
    return buffer_;
  }

 private:
  const CharSequence& parent_;
  std::int32_t position_;
  std::int32_t remaining_;
  std::int32_t bufferSize_;
  std::u16string buffer_;
};

}  // namespace

std::int32_t BufferedCharSequenceSubSequence::unitAt(std::int32_t index) const {
  if (index < 0 || index >= length_) return -1;
  if (const std::u16string* t = heldText()) return (*t)[static_cast<std::size_t>(index)];
  return parent_->unitAt(offset_ + index);
}

TextRef BufferedCharSequenceSubSequence::subSequence(std::int32_t start, std::int32_t end) const {
  if (start < 0 || end < 0 || end > length_ || start > end) {
    throw CharIndexError("start: " + std::to_string(start) + ", end: " + std::to_string(end) +
                         ", length: " + std::to_string(length_));
  }
  if (const std::u16string* t = heldText()) return InMemoryBufferedCharSequence::subSequenceOf(*t, start, end);
  // The new view hangs on the same parent, not on this view, so nesting adds no extra hops:
  // subSequence(5, 8) on a view at offset 100 gives offset 105 and length 3.
  return makeRef<const BufferedCharSequenceSubSequence>(parent_, offset_ + start, end - start, bufferSize_);
}

TextRef BufferedCharSequenceSubSequence::trim() const {
  if (const std::u16string* t = heldText()) return InMemoryBufferedCharSequence::trimOf(*t);
  const auto [s, e] = chars::trimBounds(*this, length_);
  if (s > 0 || e < length_) return subSequence(s, e);
  return TextRef(this);
}

const std::u16string& BufferedCharSequenceSubSequence::text() const {
  return text_.get([this] {
    std::u16string result(static_cast<std::size_t>(length_), u'\0');
    readParent(*parent_, offset_, result);
    return result;
  });
}

std::int32_t BufferedCharSequenceSubSequence::copyChars(std::int32_t start, std::span<char16_t> into) const {
  if (start < 0 || start >= length_) return 0;
  if (const std::u16string* t = heldText()) return chars::copyFrom(*t, start, into);
  // Capped at the view's own end, since the parent may go on after it: at most 3 characters from
  // start 7 of a 10-character view, however large the span.
  const auto n = std::min<std::size_t>(into.size(), static_cast<std::size_t>(length_ - start));
  return parent_->copyChars(offset_ + start, into.first(n));
}

TextChunks BufferedCharSequenceSubSequence::iterator() const {
  return std::make_unique<SubSequenceChunks>(*parent_, offset_, length_, bufferSize_);
}

TextRef StreamingBufferedCharSequence::subSequence(std::int32_t start, std::int32_t end, bool checkLength) const {
  if (start < 0 || end < 0 || start > end) {
    throw CharIndexError("start: " + std::to_string(start) + ", end: " + std::to_string(end));
  }
  // Without checkLength, an end past a text not yet held goes unnoticed here; the view then fails
  // when its chunks or text() reach the missing characters.
  if (checkLength && lengthCompare(end) < 0) {
    throw CharIndexError("start: " + std::to_string(start) + ", end: " + std::to_string(end) +
                         ", length lower than end index");
  }
  if (const std::u16string* t = heldText()) return InMemoryBufferedCharSequence::subSequenceOf(*t, start, end);
  return makeRef<const BufferedCharSequenceSubSequence>(TextRef(this), start, end - start, viewBufferSize_);
}

TextRef StreamingBufferedCharSequence::trim() const {
  if (const std::u16string* t = heldText()) return InMemoryBufferedCharSequence::trimOf(*t);
  const std::int32_t n = length();
  const auto [s, e] = chars::trimBounds(*this, n);
  // The bounds come from the length just asked for, so the length check is skipped.
  if (s > 0 || e < n) return subSequence(s, e, false);
  return TextRef(this);
}

}  // namespace corvane::model
