/*
 * Reads a text front to back, by single units or by blocks that share one index, and remembers the
 * end once met.
 */
#include "model/structure/CharSequenceReader.h"

#include "core/exception/IOException.h"

namespace corvane::model {

void CharSequenceReader::ensureOpen() const {
  if (closed_) throw core::IOException("CharSequenceReader is closed");
}

int CharSequenceReader::read() {
  ensureOpen();
  if (ended_) return -1;
  const std::int32_t unit = sequence_->unitAt(index_);
  if (unit < 0) {
    ended_ = true;
    return -1;
  }
  ++index_;
  return unit;
}

std::int64_t CharSequenceReader::read(std::span<char16_t> into) {
  ensureOpen();
  if (ended_) return -1;
  if (into.empty()) return 0;
  const std::int32_t count = sequence_->copyChars(index_, into);
  index_ += count;
  // A short copy means the text ended; the characters copied are still returned, and the next read
  // answers -1.
  if (static_cast<std::size_t>(count) < into.size()) ended_ = true;
  return count == 0 ? -1 : count;
}

}  // namespace corvane::model
