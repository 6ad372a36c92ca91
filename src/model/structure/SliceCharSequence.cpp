#include "model/structure/SliceCharSequence.h"

#include <algorithm>
#include <bit>

namespace corvane::model {

namespace {

constexpr std::int32_t kFirstBlock = 16;

// Block b holds kFirstBlock << b slots and starts at kFirstBlock * (2^b - 1).
struct Slot {
  int block;
  std::size_t offset;
};
constexpr Slot slotOf(std::int32_t index) noexcept {
  const auto q = static_cast<std::uint32_t>(index) / kFirstBlock + 1;
  const int block = std::bit_width(q) - 1;
  const std::size_t start = static_cast<std::size_t>(kFirstBlock) * ((std::size_t{1} << block) - 1);
  return {block, static_cast<std::size_t>(index) - start};
}

std::int32_t depthOf(const TextRef& part) {
  auto* slice = dynamic_cast<const SliceCharSequence*>(part.get());
  return slice ? slice->depth() : 0;
}
std::int32_t depthOver(std::span<const TextRef> parts, std::int32_t start) {
  for (const TextRef& part : parts) start = std::max(start, depthOf(part) + 1);
  return start;
}

// The chunks of the first count parts of a buffer, part after part.
class PartChunks final : public TextChunkIterator {
 public:
  PartChunks(const SlicePartsBuffer& parts, std::int32_t count) : parts_(parts), count_(count) {}

  bool hasNext() override {
    while (!current_ || !current_->hasNext()) {
      if (next_ >= count_) return false;
      current_ = parts_.at(next_++)->iterator();
    }
    return true;
  }
  std::u16string_view next() override {
    if (!hasNext()) throw CharElementError();
    return current_->next();
  }

 private:
  const SlicePartsBuffer& parts_;
  std::int32_t count_;
  std::int32_t next_ = 0;
  TextChunks current_;
};

}  // namespace

SlicePartsBuffer::SlicePartsBuffer() { blocks_[0].store(new TextRef[kFirstBlock], std::memory_order_relaxed); }

SlicePartsBuffer::~SlicePartsBuffer() {
  for (auto& block : blocks_) delete[] block.load(std::memory_order_relaxed);
}

std::int32_t SlicePartsBuffer::appendIfSize(std::int32_t expectedSize, std::span<const TextRef> parts) {
  std::lock_guard guard(appendLock_);
  const std::int32_t size = size_.load(std::memory_order_relaxed);
  if (size != expectedSize) return -1;
  const std::int32_t newSize = chars::checkedLength(static_cast<std::int64_t>(size) + static_cast<std::int64_t>(parts.size()));
  std::int32_t index = size;
  for (const TextRef& part : parts) {
    const Slot slot = slotOf(index++);
    TextRef* block = blocks_[slot.block].load(std::memory_order_relaxed);
    if (!block) {
      block = new TextRef[static_cast<std::size_t>(kFirstBlock) << slot.block];
      blocks_[slot.block].store(block, std::memory_order_release);
    }
    block[slot.offset] = part;
  }
  size_.store(newSize, std::memory_order_release);
  return newSize;
}

const TextRef& SlicePartsBuffer::at(std::int32_t index) const noexcept {
  const Slot slot = slotOf(index);
  return blocks_[slot.block].load(std::memory_order_acquire)[slot.offset];
}

std::vector<TextRef> SlicePartsBuffer::prefix(std::int32_t count) const {
  std::vector<TextRef> result;
  result.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) result.push_back(at(i));
  return result;
}

Ref<const SliceCharSequence> SliceCharSequence::concat(const TextRef& left, const TextRef& right) {
  std::vector<TextRef> rightParts;
  if (auto* rightSlice = dynamic_cast<const SliceCharSequence*>(right.get())) {
    rightParts = rightSlice->parts();
  } else {
    rightParts.push_back(right);
  }
  auto* leftSlice = dynamic_cast<const SliceCharSequence*>(left.get());
  if (leftSlice) {
    const std::int32_t size = leftSlice->parts_->appendIfSize(leftSlice->toIndex_, rightParts);
    if (size >= 0) return makeRef<const SliceCharSequence>(leftSlice->parts_, size, depthOver(rightParts, leftSlice->depth_));
  }
  std::vector<TextRef> all;
  if (leftSlice && leftSlice->depth_ >= kMaxNesting) {
    all = leftSlice->parts();
  } else {
    all.push_back(left);
  }
  all.insert(all.end(), rightParts.begin(), rightParts.end());
  auto buffer = makeRef<SlicePartsBuffer>();
  const std::int32_t size = buffer->appendIfSize(0, all);
  return makeRef<const SliceCharSequence>(std::move(buffer), size, depthOver(all, 1));
}

std::int32_t SliceCharSequence::unitAt(std::int32_t index) const {
  if (const std::u16string* t = heldText()) {
    return index >= 0 && static_cast<std::size_t>(index) < t->size() ? (*t)[static_cast<std::size_t>(index)] : -1;
  }
  if (index < 0) return -1;
  std::int64_t offset = 0;
  for (std::int32_t i = 0; i < toIndex_; ++i) {
    const CharSequence& part = *parts_->at(i);
    const std::int32_t n = part.length();
    if (offset + n > index) return part.unitAt(static_cast<std::int32_t>(index - offset));
    offset += n;
  }
  return -1;
}

std::int32_t SliceCharSequence::length() const {
  const std::int32_t cached = cachedLength_.load(std::memory_order_relaxed);
  if (cached >= 0) return cached;
  std::int64_t total = 0;
  if (const std::u16string* t = heldText()) {
    total = static_cast<std::int64_t>(t->size());
  } else {
    for (std::int32_t i = 0; i < toIndex_; ++i) total += parts_->at(i)->length();
  }
  const std::int32_t length = chars::checkedLength(total);
  cachedLength_.store(length, std::memory_order_relaxed);
  return length;
}

std::int32_t SliceCharSequence::copyChars(std::int32_t start, std::span<char16_t> into) const {
  if (const std::u16string* t = heldText()) return chars::copyFrom(*t, start, into);
  if (start < 0) return 0;
  std::int64_t offset = 0;
  std::size_t copied = 0;
  for (std::int32_t i = 0; i < toIndex_ && copied < into.size(); ++i) {
    const CharSequence& part = *parts_->at(i);
    const std::int32_t n = part.length();
    const std::int64_t from = static_cast<std::int64_t>(start) + static_cast<std::int64_t>(copied) - offset;
    if (from < n) copied += static_cast<std::size_t>(part.copyChars(static_cast<std::int32_t>(from), into.subspan(copied)));
    offset += n;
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
  if (start == end && start == total) return StringCharSequence::empty();
  if (start >= total) throw CharIndexError::at(start);
  if (start > end) throw CharIndexError("begin " + std::to_string(start) + ", end " + std::to_string(end));
  if (end > total) throw CharIndexError::at(end);
  std::u16string result(static_cast<std::size_t>(end - start), u'\0');
  copyChars(start, result);
  return StringCharSequence::make(std::move(result));
}

const std::u16string& SliceCharSequence::text() const {
  return text_.get([this] {
    std::u16string joined;
    joined.reserve(static_cast<std::size_t>(length()));
    PartChunks chunks(*parts_, toIndex_);
    while (chunks.hasNext()) joined += chunks.next();
    return joined;
  });
}

const std::u16string* SliceCharSequence::heldText() const noexcept { return text_.isComputed() ? &text() : nullptr; }

TextChunks SliceCharSequence::iterator() const {
  if (const std::u16string* t = heldText()) return chars::single(*t);
  return std::make_unique<PartChunks>(*parts_, toIndex_);
}

}  // namespace corvane::model
