#include "core/io/ByteArraySeekableStream.h"

#include <algorithm>
#include <cstring>

namespace corvane::core {

int ByteArraySeekableStream::read() {
  if (position_ >= size()) return -1;
  return (*bytes_)[static_cast<std::size_t>(position_++)];
}

std::int64_t ByteArraySeekableStream::read(std::span<std::uint8_t> into) {
  if (position_ >= size()) return -1;
  const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(into.size()), size() - position_);
  if (n < 1) return 0;
  std::memcpy(into.data(), bytes_->data() + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

void ByteArraySeekableStream::seek(std::int64_t offset) {
  checkOffset(offset);
  position_ = offset;
}

Ref<SeekableStream> ByteArraySeekableStream::spinOff(model::EvaluationContext&) {
  return makeRef<ByteArraySeekableStream>(bytes_);
}

std::string ByteArraySeekableStream::toString() {
  return std::string(reinterpret_cast<const char*>(bytes_->data()), bytes_->size());
}

}  // namespace corvane::core
