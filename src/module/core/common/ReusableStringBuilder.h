#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::module {

// The one buffer a streaming parser collects field text in: it doubles when a field is longer
// than any before and is emptied, not given back, after each field.
class ReusableStringBuilder final {
 public:
  // A capacity below 1 counts as 1.
  explicit ReusableStringBuilder(std::int32_t capacity = 1024)
      : buffer_(static_cast<std::size_t>(capacity < 1 ? 1 : capacity)) {}

  // Appends chars[offset, offset + length); a range outside chars fails with std::out_of_range
  // and changes nothing.
  void append(std::span<const char16_t> chars, std::int32_t offset, std::int32_t length) {
    if (offset < 0 || length < 0 || static_cast<std::size_t>(offset) + static_cast<std::size_t>(length) > chars.size()) {
      throw std::out_of_range("Range [" + std::to_string(offset) + ", " + std::to_string(offset) + " + " +
                              std::to_string(length) + ") out of bounds for length " + std::to_string(chars.size()));
    }
    const std::size_t needed = pos_ + static_cast<std::size_t>(length);
    if (needed > buffer_.size()) {
      std::size_t capacity = buffer_.size();
      while (capacity < needed) capacity *= 2;
      buffer_.resize(capacity);
    }
    std::copy_n(chars.data() + offset, length, buffer_.data() + pos_);
    pos_ = needed;
  }
  // The collected text; the builder is empty afterwards, its capacity kept.
  std::u16string toStringAndReset() {
    if (pos_ == 0) return {};
    std::u16string text(buffer_.data(), pos_);
    pos_ = 0;
    return text;
  }
  // The collected text, valid until the next change.
  std::u16string_view view() const noexcept { return {buffer_.data(), pos_}; }
  // Empties the builder, its capacity kept.
  void reset() noexcept { pos_ = 0; }
  std::size_t capacity() const noexcept { return buffer_.size(); }

 private:
  std::vector<char16_t> buffer_;
  std::size_t pos_ = 0;
};

}  // namespace corvane::module
