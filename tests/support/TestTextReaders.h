#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/structure/ReaderBasedBufferedCharSequence.h"

namespace corvane::testing {

// What a generated reader was asked for.
struct ReaderCounts {
  int chunks = 0;  // chunks handed out
  int resets = 0;
  int readAlls = 0;
  std::int64_t chars = 0;  // characters handed out in chunks
};

// A text made on the fly, character i being at(i), handed out in chunks of chunkSize characters;
// positions are indices. It holds nothing but the chunk it builds.
class GeneratedTextReader final : public model::BufferedCharSequenceReader {
 public:
  GeneratedTextReader(std::int64_t length, std::int32_t chunkSize, std::function<char16_t(std::int64_t)> at,
                      std::shared_ptr<ReaderCounts> counts)
      : length_(length), chunkSize_(chunkSize), at_(std::move(at)), counts_(std::move(counts)) {}

  // Over a fixed text.
  static std::unique_ptr<GeneratedTextReader> of(std::u16string text, std::int32_t chunkSize,
                                                 std::shared_ptr<ReaderCounts> counts = std::make_shared<ReaderCounts>()) {
    const auto length = static_cast<std::int64_t>(text.size());
    return std::make_unique<GeneratedTextReader>(
        length, chunkSize, [text = std::move(text)](std::int64_t i) { return text[static_cast<std::size_t>(i)]; },
        std::move(counts));
  }

  Position position() const override { return position_; }
  std::u16string readAll() override {
    ++counts_->readAlls;
    std::u16string all(static_cast<std::size_t>(length_), u'\0');
    for (std::int64_t i = 0; i < length_; ++i) all[static_cast<std::size_t>(i)] = at_(i);
    position_ = length_;
    return all;
  }
  std::optional<std::u16string> readChunk() override {
    if (position_ >= length_) return std::nullopt;
    const std::int64_t n = std::min<std::int64_t>(chunkSize_, length_ - position_);
    std::u16string chunk(static_cast<std::size_t>(n), u'\0');
    for (std::int64_t i = 0; i < n; ++i) chunk[static_cast<std::size_t>(i)] = at_(position_ + i);
    position_ += n;
    ++counts_->chunks;
    counts_->chars += n;
    return chunk;
  }
  void reset() override {
    ++counts_->resets;
    position_ = 0;
  }
  void seek(Position position) override { position_ = position; }

 private:
  std::int64_t length_;
  std::int32_t chunkSize_;
  std::function<char16_t(std::int64_t)> at_;
  std::shared_ptr<ReaderCounts> counts_;
  Position position_ = 0;
};

// A cheap deterministic letter for index i.
inline char16_t generatedLetter(std::int64_t i) { return static_cast<char16_t>(u'a' + (i * 7 + i / 4099) % 26); }

}  // namespace corvane::testing
