/*
 * Decodes Base64 text into bytes on demand, passing it through a sanitizing reader, a character
 * block and a decoder into pending_. fill alone advances that chain; the reads and skip ask it for
 * bytes and then move taken_ through pending_. The reads run inside wrapped, which gives failures
 * the location, while skip calls fill directly.
 */
#include "model/structure/Base64DecodedInputStream.h"

#include <algorithm>
#include <cstring>

#include "core/exception/InvalidBase64ContentException.h"
#include "model/structure/Base64EncodedBufferedCharSequence.h"
#include "model/structure/ReaderBasedBufferedCharSequence.h"

namespace corvane::model {

Base64DecodedInputStream::Base64DecodedInputStream(TextRef text, parser::LocationRef location)
    : location_(std::move(location)),
      chars_(ReaderBasedBufferedCharSequence::make(
          std::make_unique<Base64SanitizerBufferedCharSequenceReader>(std::move(text), kSanitizedChunk))) {}

bool Base64DecodedInputStream::fill() {
  if (closed_) throw core::IOException("Stream is closed");
  // A block may yield no byte, so the loop goes on until one is pending or the text ends; a single
  // pass could report a false end.
  while (taken_ == pending_.size() && !finished_) {
    pending_.clear();
    taken_ = 0;
    block_.resize(kCharBlock);
    const std::int64_t n = chars_.read(block_);
    if (n < 0) {
      finished_ = true;
      decoder_.finish(pending_);
    } else {
      decoder_.feed(std::u16string_view(block_).substr(0, static_cast<std::size_t>(n)), pending_);
    }
  }
  // finish may still have added the last bytes, so the answer comes from pending_ and not from
  // finished_.
  return taken_ < pending_.size();
}

template <class F>
auto Base64DecodedInputStream::wrapped(F&& read) -> decltype(read()) {
  // Only IOException is translated, keeping its message; other exceptions pass through unchanged.
  try {
    return read();
  } catch (const core::IOException& e) {
    throw core::InvalidBase64ContentException(location_, e.what());
  }
}

int Base64DecodedInputStream::read() {
  return wrapped([this]() -> int { return fill() ? pending_[taken_++] : -1; });
}

std::int64_t Base64DecodedInputStream::read(std::span<std::uint8_t> into) {
  return wrapped([this, into]() -> std::int64_t {
    // Tested before the empty span, so an empty read on a closed stream fails instead of returning
    // 0.
    if (closed_) throw core::IOException("Stream is closed");
    if (into.empty()) return 0;
    if (!fill()) return -1;
    // Hands out only what is already decoded: with 3 bytes pending, a span of 10 receives 3, so
    // callers must loop to fill a span.
    const std::size_t n = std::min(into.size(), pending_.size() - taken_);
    std::memcpy(into.data(), pending_.data() + taken_, n);
    taken_ += n;
    return static_cast<std::int64_t>(n);
  });
}

std::int64_t Base64DecodedInputStream::skip(std::int64_t count) {
  std::int64_t skipped = 0;
  // A count of zero or less returns 0 without calling fill.
  while (skipped < count && fill()) {
    const auto n = std::min<std::int64_t>(count - skipped, static_cast<std::int64_t>(pending_.size() - taken_));
    taken_ += static_cast<std::size_t>(n);
    skipped += n;
  }
  return skipped;
}

std::int64_t Base64DecodedInputStream::available() {
  if (closed_) throw core::IOException("Stream is closed");
  return 0;
}

void Base64DecodedInputStream::close() {
  if (closed_) return;
  closed_ = true;
  chars_.close();
}

}  // namespace corvane::model
