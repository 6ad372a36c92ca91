#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <span>
#include <string_view>
#include <vector>

#include "core/io/SeekableStream.h"

namespace corvane::core {

// Bytes given as a Base64 text that its owner keeps, decoded where they are read: the text is
// checked whole once, never copied. The owner calls release before the text goes; reads after
// it fail, and release waits for a read under way.
class Base64Text final {
 public:
  // The bytes of a text the engine's decoder takes (padding optional, no blanks); null for any
  // other text, whose failure decoding it whole reports. The first `alphabetRun` characters are
  // known to be of the alphabet (BinaryHelper::base64AlphabetRun), so they are not looked at again.
  static std::shared_ptr<Base64Text> over(std::string_view text, std::size_t alphabetRun = 0);

  std::int64_t size() const noexcept { return size_; }
  // Decodes bytes from the offset into the span; answers how many were placed (0 from the end on).
  std::size_t read(std::int64_t offset, std::span<std::uint8_t> into) const;
  // All the bytes.
  std::vector<std::uint8_t> bytes() const;
  void release() noexcept;

  Base64Text(std::string_view units, std::vector<std::uint8_t> tail);

 private:
  std::string_view units_;  // whole units of four alphabet characters
  std::vector<std::uint8_t> tail_;  // the bytes of the characters after them
  std::int64_t unitBytes_;
  std::int64_t size_;
  mutable std::shared_mutex lock_;
  bool released_ = false;
};

// A seekable stream over the bytes of a Base64 text, decoded as they are read. Closing it only
// marks it closed.
class Base64TextSeekableStream final : public SeekableStream {
 public:
  explicit Base64TextSeekableStream(std::shared_ptr<const Base64Text> text) : text_(std::move(text)) {}

  int read() override;
  // At the end it answers -1 even for an empty range.
  std::int64_t read(std::span<std::uint8_t> into) override;
  void seek(std::int64_t offset) override;
  std::int64_t position() override { return position_; }
  std::int64_t size() override { return text_->size(); }
  Ref<SeekableStream> spinOff(model::EvaluationContext& context) override;
  void close() override { trackClose(); }
  bool canBeConsumedMultipleTimes() override { return true; }
  bool inMemoryStream() override { return true; }
  // The whole content, whatever the position, as UTF-8 text.
  std::string toString() override;

 private:
  std::shared_ptr<const Base64Text> text_;
  std::int64_t position_ = 0;
};

}  // namespace corvane::core
