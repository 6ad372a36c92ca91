/*
 * Reads characters forward from a byte stream and keeps count of lines without slowing the common
 * path. refill() supplies characters in one of two forms: a window of raw ASCII bytes between
 * fastCursor_ and fastLimit_, or decoded characters in chars_ between next_ and filled_. Only one
 * form holds unread characters at a time, and consumed() covers both through fastOriginPosition_.
 * Line feeds in a window are counted late, by countLines(), those in chars_ as they are taken. A
 * window points into bytes_, so settleWindow() must run before the buffer moves.
 */
#include "module/reader/StreamingSourceReader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/exception/IOException.h"
#include "model/EvaluationContext.h"
#include "module/reader/StreamDecoder.h"

namespace corvane::module {

namespace {
// Being noreturn, it lets the positional operations below end without a return value.
[[noreturn]] void noSeek() { throw std::runtime_error("Streaming reader does not support seek operations."); }

// The end of the run of ASCII bytes that starts at `from`, sixteen bytes a step (eight without
// SSE2).
const std::uint8_t* streamedAsciiRunEnd(const std::uint8_t* from, const std::uint8_t* end) noexcept {
#if defined(__SSE2__)
  while (end - from >= 16) {
    const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    // One mask bit stands for each byte, so the lowest set bit is the index of the first byte that
    // is not ASCII.
    if (high != 0) return from + std::countr_zero(static_cast<unsigned>(high));
    from += 16;
  }
#endif
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  while (end - from >= 8) {
    std::uint64_t word;
    std::memcpy(&word, from, sizeof word);
    if (const std::uint64_t high = word & kHighBits) {
      // The first byte in memory is the lowest of the word here: if byte 2 is the first with its
      // high bit set, the lowest bit found is 23, and 23 >> 3 = 2. On big-endian machines the same
      // count runs from the top.
      if constexpr (std::endian::native == std::endian::little) return from + (std::countr_zero(high) >> 3);
      return from + (std::countl_zero(high) >> 3);
    }
    from += 8;
  }
  while (from < end && *from < 0x80) ++from;
  return from;
}
}  // namespace

Ref<StreamingSourceReader> StreamingSourceReader::apply(Ref<core::InputStream> stream, const platform::Charset& charset,
                                                        model::EvaluationContext& context, std::size_t bufferSize) {
  const auto mark = CharsetHelper::getBom(charset);
  if (!mark.empty()) stream = makeRef<BOMInputStream>(std::move(stream), mark);
  auto reader = makeRef<StreamingSourceReader>(std::move(stream), charset, bufferSize);
  // The time limit is set before the reader is registered and handed out, so that its first read
  // is already counted.
  reader->limitTimeBy(context);
  return context.registerCloseable(std::move(reader));
}

// The floor of eight bytes leaves free space behind an incomplete sequence, which in UTF-8 has at
// most three bytes. chars_ takes its size from bytes_, so bytes_ has to stay declared before it.
// Over UTF-8 a bufferSize of 100000 gives 100000 bytes but 8192 characters.
StreamingSourceReader::StreamingSourceReader(Ref<core::InputStream> stream, const platform::Charset& charset,
                                             std::size_t bufferSize)
    : charset_(charset),
      in_(std::move(stream)),
      decoder_(charset.newDecoder()),
      byteWindow_(charset.isUtf8()),
      bytes_(std::max<std::size_t>(bufferSize, 8)),
      // (Over UTF-8 only a run of other bytes than ASCII is decoded: a part of it at a time.)
      chars_(byteWindow_ ? std::min<std::size_t>(bytes_.size(), kDecodedUtf8) : bytes_.size()) {}

// The waiting character is saved first, because settling the window clears the pointers it is read
// through.
void StreamingSourceReader::close() {
  // A character already looked ahead is still handed out.
  if (peekedAt_ == consumed() && (fastCursor_ < fastLimit_ || next_ < filled_)) {
    closedLookAhead_ = fastCursor_ < fastLimit_ ? *fastCursor_ : chars_[next_];
  }
  settleWindow();
  trackClose();
  in_->close();
}

// The order matters: the lines are counted while the window's bytes can still be reached, and
// consumed() is taken before the pointers it uses are cleared. Afterwards consumed() gives the
// same number as before.
void StreamingSourceReader::settleWindow() {
  if (fastOrigin_ == nullptr) return;
  countLines();
  bytesStart_ = static_cast<std::size_t>(fastCursor_ - bytes_.data());
  fastOriginPosition_ = consumed();
  fastOrigin_ = fastCursor_ = fastLimit_ = nullptr;
}

StreamingSourceReader::Lines StreamingSourceReader::countLines() {
  const std::int64_t taken = consumed();
  if (fastOrigin_ != nullptr && lines_.countedTo < taken) {
    const std::uint8_t* p = fastOrigin_ + (lines_.countedTo - fastOriginPosition_);
    // The line feeds counted sixteen bytes at a time in byte lanes, summed every 255 steps (a
    // lane holds no more), the last one's place then found backwards from the end.
    const std::uint8_t* last = nullptr;
#if defined(__SSE2__)
    const std::int64_t before = lines_.line;
    const __m128i lineFeed = _mm_set1_epi8('\n');
    while (fastCursor_ - p >= 16) {
      const std::ptrdiff_t steps = std::min<std::ptrdiff_t>((fastCursor_ - p) / 16, 255);
      __m128i lanes = _mm_setzero_si128();
      for (std::ptrdiff_t i = 0; i < steps; ++i, p += 16) {
        // A match compares as -1 in its lane, so subtracting it adds one.
        lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), lineFeed));
      }
      const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
      // The sums arrive as two 64-bit halves, one for each eight lanes.
      lines_.line += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
    }
    if (lines_.line != before) {
      // One stands in the blocks just counted: the last of them that holds one.
      for (const std::uint8_t* q = p;; q -= 16) {
        const auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q - 16)), lineFeed)));
        if (mask != 0) {
          // The highest set bit is the last line feed of the block: for bits 1 and 4, 31 - 27 = 4.
          last = q - 16 + (31 - std::countl_zero(mask));
          break;
        }
      }
    }
#endif
    for (; p < fastCursor_; ++p) {
      if (*p != '\n') continue;
      ++lines_.line;
      last = p;
    }
    if (last != nullptr) lines_.start = fastOriginPosition_ + (last - fastOrigin_) + 1;
    lines_.countedTo = taken;
  }
  // A line feed that was only looked ahead goes into the copy. In lines_ it would be counted a
  // second time once it is taken.
  Lines seen = lines_;
  if (peekedAt_ == taken) {
    const std::int32_t c = fastCursor_ < fastLimit_ ? *fastCursor_ : (next_ < filled_ ? chars_[next_] : -1);
    if (c == '\n') {
      ++seen.line;
      seen.start = taken + 1;
    }
  }
  return seen;
}

// The first time the stream ends this still returns true, so that the caller decodes once more
// with endOfInput_ set and an incomplete last sequence is not left waiting.
bool StreamingSourceReader::readMore() {
  if (endOfInput_) return false;
  std::memmove(bytes_.data(), bytes_.data() + bytesStart_, bytesEnd_ - bytesStart_);
  bytesEnd_ -= bytesStart_;
  bytesStart_ = 0;
  const std::int64_t n = in_->read(std::span<std::uint8_t>(bytes_.data() + bytesEnd_, bytes_.size() - bytesEnd_));
  if (n == 0) throw core::IOException("Underlying input stream returned zero bytes");
  if (n < 0) {
    endOfInput_ = true;
    return true;
  }
  // Counted once held: a count that fails at the time limit leaves them to the next read.
  bytesEnd_ += static_cast<std::size_t>(n);
  countRead(n);
  return true;
}

bool StreamingSourceReader::refillUtf8() {
  for (;;) {
    const std::uint8_t* begin = bytes_.data() + bytesStart_;
    const std::uint8_t* end = bytes_.data() + bytesEnd_;
    if (begin < end && *begin < 0x80) {
      const std::uint8_t* run = streamedAsciiRunEnd(begin + 1, end);
      // bytesStart_ stays at the start of the window; settleWindow() moves it past the bytes
      // actually taken.
      fastOrigin_ = fastCursor_ = begin;
      fastLimit_ = run;
      return true;
    }
    if (begin < end) {
      // Other bytes up to the next ASCII one: an ASCII byte never continues a sequence, so a
      // sequence cut off before it is malformed, as it is at the end of the input.
      const std::uint8_t* run = begin + 1;
      while (run < end && *run >= 0x80) ++run;
      // At the end of the buffer a sequence may continue in the next read, so the decoder is told
      // that the input is complete only when an ASCII byte or the end of the input follows.
      const bool whole = run < end || endOfInput_;
      const std::uint8_t* in = begin;
      char16_t* out = chars_.data();
      decoder_->decode(in, run, out, chars_.data() + chars_.size(), whole);
      // If chars_ fills up first, the rest of the run stays in bytes_ for the next refill.
      bytesStart_ = static_cast<std::size_t>(in - bytes_.data());
      if (out > chars_.data()) {
        next_ = 0;
        filled_ = static_cast<std::size_t>(out - chars_.data());
        return true;
      }
    }
    if (!readMore()) return false;
  }
}

// Callers come here once both the window and chars_ are used up. In the other sets than UTF-8,
// decoding and reading alternate until a character comes out; the first call starts with an empty
// buffer and so goes on to read.
bool StreamingSourceReader::refill() {
  settleWindow();
  if (byteWindow_) return refillUtf8();
  next_ = filled_ = 0;
  char16_t* out = chars_.data();
  for (;;) {
    const std::uint8_t* in = bytes_.data() + bytesStart_;
    const platform::CoderResult result =
        decoder_->decode(in, bytes_.data() + bytesEnd_, out, chars_.data() + chars_.size(), endOfInput_);
    bytesStart_ = static_cast<std::size_t>(in - bytes_.data());
    if (out > chars_.data()) break;
    if (endOfInput_) {
      if (result == platform::CoderResult::Underflow) break;
      continue;
    }
    readMore();
  }
  filled_ = static_cast<std::size_t>(out - chars_.data());
  return filled_ > 0;
}

// Requires next_ < filled_ and no open window. Line and position advance together here, which
// leaves countLines() nothing to count for these characters.
std::int32_t StreamingSourceReader::takeDecoded() {
  const char16_t c = chars_[next_++];
  ++fastOriginPosition_;
  if (c == '\n') {
    ++lines_.line;
    lines_.start = fastOriginPosition_;
  }
  lines_.countedTo = fastOriginPosition_;
  return c;
}

std::int32_t StreamingSourceReader::readNext() {
  // Stands before the closed check, so that the saved character is handed out once after close();
  // the next call then fails.
  if (closedLookAhead_ != kEndOfInput) return std::exchange(closedLookAhead_, kEndOfInput);
  assertNotClosed();
  if (next_ < filled_) return takeDecoded();
  // The inline reads serve the window; this is reached once it is used up.
  if (!refill()) return kEndOfInput;
  if (fastCursor_ < fastLimit_) return *fastCursor_++;
  return takeDecoded();
}

std::int32_t StreamingSourceReader::lookAheadAsciiNext() {
  if (closedLookAhead_ != kEndOfInput) return closedLookAhead_;
  assertNotClosed();
  if (next_ >= filled_ && fastCursor_ >= fastLimit_ && !refill()) return kEndOfInput;
  // Taken after the refill and without consuming anything. position() counts the character as read
  // for as long as consumed() keeps this value.
  peekedAt_ = consumed();
  return fastCursor_ < fastLimit_ ? *fastCursor_ : chars_[next_];
}

std::u16string StreamingSourceReader::readAsciiString(std::int64_t, std::int32_t) { noSeek(); }
std::u16string StreamingSourceReader::readEncodedString(std::int64_t, std::int32_t) { noSeek(); }
EncodedCharSequence StreamingSourceReader::readEncodedCharSequence(std::int64_t, std::int32_t, bool, std::int32_t) {
  noSeek();
}
void StreamingSourceReader::seek(std::int64_t) { noSeek(); }

}  // namespace corvane::module
