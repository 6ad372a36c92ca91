// Concatenated text over shared part buffers. Slices nest when an operand cannot share or is
// too large to copy; every read descends into nested slices with an explicit stack.
#include "model/structure/SliceCharSequence.h"

#include <typeinfo>


namespace corvane::model {

namespace {

const SliceCharSequence* asSlice(const CharSequence& text) {
  return core::dynCast<SliceCharSequence>(&text);
}

// A part read by descending into it: a slice whose joined text is not held.
const SliceCharSequence* nestedSlice(const CharSequence& part) {
  // Null for a slice whose joined text is held too, so callers read such a slice as a plain part
  // instead of descending into it.
  const SliceCharSequence* slice = asSlice(part);
  return slice && !slice->isMaterialized() ? slice : nullptr;
}

// A slice being walked and the position of its next part.
struct Frame {
  // Borrowed: a nested slice is kept by the buffer of the slice around it, and the outermost one
  // must be kept by whoever runs the walk.
  const SliceCharSequence* slice;
  std::int32_t next = 0;
  std::int64_t total = 0;  // length() only: the lengths of the parts walked so far
};

// The chunks of the parts of a slice, part after part, nested slices walked in place.
class PartChunks final : public TextChunkIterator {
 public:
  explicit PartChunks(const SliceCharSequence& slice) : stack_{Frame{&slice}} {}

  bool hasNext() override {
    // Goes round until a chunk is ready or the stack is empty, so parts without chunks are passed
    // over. Calling it again before next() moves nothing, as the first test already succeeds.
    for (;;) {
      if (current_ && current_->hasNext()) return true;
      current_.reset();
      if (stack_.empty()) return false;
      Frame& top = stack_.back();
      if (top.next >= top.slice->partCount()) {
        stack_.pop_back();
        continue;
      }
      // The position moves on before a nested slice is pushed: push_back may reallocate the stack
      // and leave top dangling, and when the nested frame is popped the walk resumes with the
      // following part.
      const CharSequence& part = *top.slice->part(top.next++);
      if (const SliceCharSequence* nested = nestedSlice(part)) {
        stack_.push_back(Frame{nested});
      } else {
        current_ = part.iterator();
      }
    }
  }
  std::u16string_view next() override {
    if (!hasNext()) throw CharElementError();
    return current_->next();
  }

 private:
  std::vector<Frame> stack_;
  TextChunks current_;
};

}  // namespace

// A left slice of 3 parts whose buffer holds just those 3, joined with a right slice of 2, extends
// the buffer to 5 and returns a slice over 5, while left still reads its first 3. If another
// concatenation has already extended that buffer, the result gets a new one holding left as one
// part, then the 2.
Ref<const SliceCharSequence> SliceCharSequence::concat(const TextRef& left, const TextRef& right) {
  // The right operand's parts appended: a small slice's copied, any other text as one part.
  const auto joined = [&](const auto& rightParts, std::int64_t added) -> Ref<const SliceCharSequence> {
    if (const SliceCharSequence* leftSlice = asSlice(*left)) {
      // The part count is summed in 64 bits and checked before anything is appended, since the
      // size is narrowed to 32 bits below.
      chars::checkedLength(leftSlice->toIndex_ + added);
      const std::int64_t size = leftSlice->parts_->appendIfSize(leftSlice->toIndex_, rightParts);
      if (size >= 0) return makeRef<const SliceCharSequence>(leftSlice->parts_, static_cast<std::int32_t>(size));
    }
    auto buffer = makeRef<SlicePartsBuffer>();
    buffer->appendIfSize(0, left);
    const std::int64_t size = buffer->appendIfSize(1, rightParts);
    return makeRef<const SliceCharSequence>(std::move(buffer), static_cast<std::int32_t>(size));
  };
  // A right slice of 16 parts is spread out, one of 17 goes in whole. parts() takes a snapshot, so
  // joining a slice with itself does not read from the buffer it is appending to.
  if (const SliceCharSequence* rightSlice = asSlice(*right); rightSlice && rightSlice->toIndex_ <= kCopiedParts) {
    const std::vector<TextRef> rightParts = rightSlice->parts();
    return joined(rightParts, static_cast<std::int64_t>(rightParts.size()));
  }
  return joined(right, 1);
}

// Subtracts the lengths of the parts before the index, then goes into the part that holds it;
// outside the text the answer is -1. With parts "ab" and "cde", index 3 becomes 1 in the second
// part, giving 'd'. The unit can stand in one part only, so there is no way back to remember and
// no stack.
std::int32_t SliceCharSequence::unitAt(std::int32_t index) const {
  if (const std::u16string* t = heldText()) {
    return index >= 0 && static_cast<std::size_t>(index) < t->size() ? (*t)[static_cast<std::size_t>(index)] : -1;
  }
  if (index < 0) return -1;
  const SliceCharSequence* slice = this;
  for (;;) {
    const SliceCharSequence* inner = nullptr;
    for (std::int32_t i = 0; i < slice->toIndex_ && !inner; ++i) {
      const CharSequence& part = *slice->part(i);
      const std::int32_t n = part.length();
      if (index >= n) {
        index -= n;
        continue;
      }
      inner = nestedSlice(part);
      if (!inner) return part.unitAt(index);
    }
    if (!inner) return -1;
    slice = inner;
  }
}

std::int32_t SliceCharSequence::length() const {
  // Relaxed order is enough: the number depends only on parts that do not change, so racing
  // threads store the same value and nothing else is published through it.
  const std::int32_t cached = cachedLength_.load(std::memory_order_relaxed);
  if (cached >= 0) return cached;
  if (const std::u16string* t = heldText()) return chars::checkedLength(static_cast<std::int64_t>(t->size()));
  // Post-order over the nested slices whose length is not known yet, keeping each one's.
  std::vector<Frame> stack{Frame{this}};
  for (;;) {
    Frame& top = stack.back();
    if (top.next < top.slice->toIndex_) {
      const CharSequence& part = *top.slice->part(top.next++);
      const SliceCharSequence* nested = nestedSlice(part);
      // Only slices of unknown length are pushed. A slice that reaches part.length() below has its
      // length cached or its text held, so it answers at once and does not recurse.
      if (nested && nested->cachedLength_.load(std::memory_order_relaxed) < 0) {
        stack.push_back(Frame{nested});
      } else {
        top.total += part.length();
      }
      continue;
    }
    const std::int32_t length = chars::checkedLength(top.total);
    top.slice->cachedLength_.store(length, std::memory_order_relaxed);
    stack.pop_back();
    if (stack.empty()) return length;
    // The outer frame has already stepped past this slice, so its length is added exactly once.
    // For "ab" followed by a nested "c", "de": 2, then 3 from the nested frame, then 5.
    stack.back().total += length;
  }
}

std::int32_t SliceCharSequence::copyChars(std::int32_t start, std::span<char16_t> into) const {
  if (const std::u16string* t = heldText()) return chars::copyFrom(*t, start, into);
  if (start < 0) return 0;
  std::vector<Frame> stack{Frame{this}};
  // Units still to pass over before copying begins. With parts "ab", "cdef", "gh", start 3 and
  // room for 4, it drops to 1 at the second part, which gives "def", and "g" fills the rest.
  std::int64_t skip = start;
  std::size_t copied = 0;
  while (!stack.empty() && copied < into.size()) {
    Frame& top = stack.back();
    if (top.next >= top.slice->toIndex_) {
      stack.pop_back();
      continue;
    }
    const CharSequence& part = *top.slice->part(top.next++);
    const std::int32_t n = part.length();
    // A nested slice lying wholly before the start is passed over by its length without being
    // walked. Empty parts leave here too.
    if (skip >= n) {
      skip -= n;
      continue;
    }
    // What is left of skip counts from the start of this nested slice, so the pushed frame goes on
    // with it unchanged.
    if (const SliceCharSequence* nested = nestedSlice(part)) {
      stack.push_back(Frame{nested});
      continue;
    }
    copied += static_cast<std::size_t>(part.copyChars(static_cast<std::int32_t>(skip), into.subspan(copied)));
    skip = 0;
  }
  return static_cast<std::int32_t>(copied);
}

TextRef SliceCharSequence::subSequence(std::int32_t start, std::int32_t end) const {
  if (start < 0) throw CharIndexError("Start Index out of range: " + std::to_string(start));
  if (end < 0) throw CharIndexError("End Index out of range: " + std::to_string(end));
  if (const std::u16string* t = heldText()) {
    if (static_cast<std::size_t>(end) > t->size() || start > end) {
      throw CharIndexError("begin " + std::to_string(start) + ", end " + std::to_string(end) + ", length " +
                           std::to_string(t->size()));
    }
    return StringCharSequence::make(t->substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
  }
  const std::int32_t total = length();
  // Must come before the next check, which would reject a start equal to the length. For length 5,
  // (5, 5) is the empty text while (5, 6) fails at 5.
  if (start == end && start == total) return StringCharSequence::empty();
  if (start >= total) throw CharIndexError::at(start);
  if (start > end) throw CharIndexError("begin " + std::to_string(start) + ", end " + std::to_string(end));
  if (end > total) throw CharIndexError::at(end);
  std::u16string result(static_cast<std::size_t>(end - start), u'\0');
  copyChars(start, result);
  return StringCharSequence::make(std::move(result));
}

const std::u16string& SliceCharSequence::text() const {
  // Once the text is held, the other reads take it directly, and an enclosing slice no longer
  // descends into this one.
  return text_.get([this] {
    std::u16string joined;
    joined.reserve(static_cast<std::size_t>(length()));
    PartChunks chunks(*this);
    while (chunks.hasNext()) joined += chunks.next();
    return joined;
  });
}

// Asks isComputed first, because text() alone would join the parts; null tells the caller to walk
// them.
const std::u16string* SliceCharSequence::heldText() const noexcept { return text_.isComputed() ? &text() : nullptr; }

TextChunks SliceCharSequence::iterator() const {
  if (const std::u16string* t = heldText()) return chars::single(*t);
  // The iterator points at this slice without keeping it, so the slice has to outlive it.
  return std::make_unique<PartChunks>(*this);
}

}  // namespace corvane::model
