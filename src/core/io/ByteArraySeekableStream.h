#pragma once

#include <memory>
#include <vector>

#include "core/Casting.h"
#include "core/io/SeekableStream.h"

namespace corvane::core {

// A seekable stream over bytes held in memory, shared with its spin-offs and never changed.
// Closing it only marks it closed: it still reads.
class ByteArraySeekableStream final : public SeekableStream {
 public:
  using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

  explicit ByteArraySeekableStream(std::vector<std::uint8_t> bytes)
      : ByteArraySeekableStream(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))) {}
  explicit ByteArraySeekableStream(Bytes bytes) : bytes_(std::move(bytes)) {}

  int read() override;
  // At the end it answers -1 even for an empty range.
  std::int64_t read(std::span<std::uint8_t> into) override;
  // Any offset from 0 on; at or beyond the end, reads answer -1.
  void seek(std::int64_t offset) override;
  std::int64_t position() override { return position_; }
  std::int64_t size() override { return static_cast<std::int64_t>(bytes_->size()); }
  Ref<SeekableStream> spinOff(model::EvaluationContext& context) override;
  void close() override { trackClose(); }
  bool canBeConsumedMultipleTimes() override { return true; }
  bool inMemoryStream() override { return true; }
  // The whole content, whatever the position, as UTF-8 text.
  std::string toString() override;

  const Bytes& bytes() const noexcept { return bytes_; }

 private:
  Bytes bytes_;
  std::int64_t position_ = 0;
  [[no_unique_address]] InputStreamKindStamp<InputStreamKind::ByteArraySeekable> kindStamp_{this};
};

template <>
struct KindOf<ByteArraySeekableStream> : InputStreamKindOf<InputStreamKind::ByteArraySeekable> {};

}  // namespace corvane::core
