#pragma once

#include <vector>

#include "core/Casting.h"
#include "core/io/SeekableStream.h"

namespace corvane::core {

// Two or more seekable streams read one after the other as one content. Closing it closes its
// parts.
class SequenceSeekableStream final : public SeekableStream {
 public:
  explicit SequenceSeekableStream(std::vector<Ref<SeekableStream>> parts);

  int read() override;
  // One part per call: a read never joins bytes of two parts.
  std::int64_t read(std::span<std::uint8_t> into) override;
  std::int64_t position() override;
  void seek(std::int64_t offset) override;
  std::int64_t size() override;
  std::int64_t available() override { return current_ ? current_->available() : 0; }
  // A sequence of the parts' spin-offs; whoever asks for it closes it.
  Ref<SeekableStream> spinOff(model::EvaluationContext& context) override;
  void close() override;
  bool canBeConsumedMultipleTimes() override;
  bool inMemoryStream() override;

  const std::vector<Ref<SeekableStream>>& parts() const noexcept { return parts_; }

 private:
  void nextStream();

  std::vector<Ref<SeekableStream>> parts_;
  SeekableStream* current_;
  std::size_t index_ = 0;
  [[no_unique_address]] InputStreamKindStamp<InputStreamKind::SequenceSeekable> kindStamp_{this};
};

template <>
struct KindOf<SequenceSeekableStream> : InputStreamKindOf<InputStreamKind::SequenceSeekable> {};

}  // namespace corvane::core
