#pragma once

#include <cstdint>
#include <span>

#include "model/structure/CharSequence.h"

namespace corvane::model {

// A character sequence read as a character stream, once, front to back. The end is found when
// the sequence has no character at the next index, so the length is never asked and a text still
// being read is read once.
class CharSequenceReader {
 public:
  explicit CharSequenceReader(TextRef sequence) : sequence_(std::move(sequence)) {}

  // The next code unit (0 to 65535), or -1 at the end. Throws core::IOException once closed.
  int read();
  // Up to into.size() characters: the count, -1 at the end, 0 for an empty span before the end.
  std::int64_t read(std::span<char16_t> into);
  // The sequence itself is not touched.
  void close() noexcept { closed_ = true; }

 private:
  void ensureOpen() const;

  TextRef sequence_;
  std::int32_t index_ = 0;
  bool closed_ = false;
  bool ended_ = false;
};

}  // namespace corvane::model
