#include "model/structure/CharSequence.h"

#include <algorithm>

#include "core/Utf.h"

namespace corvane::model {

std::string CharSequence::toUtf8() const { return core::toUtf8(text()); }

std::int32_t CharSequence::hashCode() const {
  constexpr std::uint64_t kFilled = std::uint64_t{1} << 32;
  std::uint64_t cached = hash_.load(std::memory_order_acquire);
  if (cached & kFilled) return static_cast<std::int32_t>(static_cast<std::uint32_t>(cached));
  const std::int32_t h = textHash(text());
  hash_.store(kFilled | static_cast<std::uint32_t>(h), std::memory_order_release);
  return h;
}

std::int32_t CharSequence::lengthCompare(std::int32_t len) const {
  if (len < 0) return 1;
  const std::int32_t n = length();
  if (n == len) return 0;
  return n > len ? 1 : n - len;
}

TextRef StringCharSequence::fromUtf8(std::string_view utf8) { return make(core::toUtf16(utf8)); }

const TextRef& StringCharSequence::empty() {
  static const TextRef instance = [] {
    TextRef t = make(std::u16string());
    t->makeImmortal();
    return t;
  }();
  return instance;
}

char16_t StringCharSequence::charAt(std::int32_t index) const {
  if (index < 0 || index >= length()) throw CharIndexError::at(index);
  return text_[static_cast<std::size_t>(index)];
}

TextRef StringCharSequence::subSequence(std::int32_t start, std::int32_t end) const {
  if (start < 0 || end > length() || start > end) {
    throw CharIndexError("begin " + std::to_string(start) + ", end " + std::to_string(end) + ", length " +
                         std::to_string(length()));
  }
  return make(text_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

std::int32_t SlicePartsBuffer::appendIfSize(std::int32_t expectedSize, const std::vector<TextRef>& parts) {
  std::lock_guard guard(lock_);
  if (static_cast<std::int32_t>(parts_.size()) != expectedSize) return -1;
  parts_.insert(parts_.end(), parts.begin(), parts.end());
  return static_cast<std::int32_t>(parts_.size());
}

std::vector<TextRef> SlicePartsBuffer::prefix(std::int32_t count) const {
  std::lock_guard guard(lock_);
  return std::vector<TextRef>(parts_.begin(), parts_.begin() + count);
}

std::int32_t SlicePartsBuffer::size() const {
  std::lock_guard guard(lock_);
  return static_cast<std::int32_t>(parts_.size());
}

namespace {
std::int32_t depthOf(const TextRef& part) {
  auto* slice = dynamic_cast<const SliceCharSequence*>(part.get());
  return slice ? slice->depth() : 0;
}
std::int32_t depthOver(const std::vector<TextRef>& parts, std::int32_t start) {
  for (const TextRef& part : parts) start = std::max(start, depthOf(part) + 1);
  return start;
}
}  // namespace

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

char16_t SliceCharSequence::charAt(std::int32_t index) const {
  if (text_.isComputed()) {
    const std::u16string& t = text();
    if (index < 0 || index >= static_cast<std::int32_t>(t.size())) throw CharIndexError::at(index);
    return t[static_cast<std::size_t>(index)];
  }
  if (index < 0) throw CharIndexError::at(index);
  std::int64_t offset = 0;
  for (const TextRef& part : parts()) {
    const std::int32_t n = part->length();
    if (offset + n > index) return part->charAt(static_cast<std::int32_t>(index - offset));
    offset += n;
  }
  throw CharIndexError::at(index);
}

std::int32_t SliceCharSequence::length() const {
  std::int32_t cached = cachedLength_.load(std::memory_order_relaxed);
  if (cached >= 0) return cached;
  std::int64_t total = 0;
  if (text_.isComputed()) {
    total = static_cast<std::int64_t>(text().size());
  } else {
    for (const TextRef& part : parts()) total += part->length();
  }
  if (total > INT32_MAX) throw CharIndexError("Text too long: " + std::to_string(total) + " characters");
  cachedLength_.store(static_cast<std::int32_t>(total), std::memory_order_relaxed);
  return static_cast<std::int32_t>(total);
}

TextRef SliceCharSequence::subSequence(std::int32_t start, std::int32_t end) const {
  if (start < 0) throw CharIndexError("Start Index out of range: " + std::to_string(start));
  if (end < 0) throw CharIndexError("End Index out of range: " + std::to_string(end));
  if (text_.isComputed()) {
    const std::u16string& t = text();
    if (end > static_cast<std::int32_t>(t.size()) || start > end) {
      throw CharIndexError("begin " + std::to_string(start) + ", end " + std::to_string(end) + ", length " +
                           std::to_string(t.size()));
    }
    return StringCharSequence::make(t.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
  }
  if (start == end && start == length()) return StringCharSequence::empty();
  std::u16string result;
  std::int64_t offset = 0;
  bool started = false;
  const std::int64_t wanted = static_cast<std::int64_t>(end) - start;
  for (const TextRef& part : parts()) {
    const std::int32_t n = part->length();
    if (!started) {
      if (offset + n <= start) {
        offset += n;
        continue;
      }
      if (start > end) throw CharIndexError("begin " + std::to_string(start) + ", end " + std::to_string(end));
      started = true;
      const std::int64_t from = start - offset;
      const std::int64_t to = std::min<std::int64_t>(n, end - offset);
      result.append(part->text(), static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    } else {
      if (static_cast<std::int64_t>(result.size()) >= wanted) break;
      const std::int64_t take = std::min<std::int64_t>(n, wanted - static_cast<std::int64_t>(result.size()));
      result.append(part->text(), 0, static_cast<std::size_t>(take));
    }
    offset += n;
  }
  if (!started) throw CharIndexError::at(start);
  if (static_cast<std::int64_t>(result.size()) != wanted) throw CharIndexError::at(end);
  return StringCharSequence::make(std::move(result));
}

const std::u16string& SliceCharSequence::text() const {
  return text_.get([this] {
    std::u16string joined;
    for (const TextRef& part : parts()) joined += part->text();
    return joined;
  });
}

}  // namespace corvane::model
