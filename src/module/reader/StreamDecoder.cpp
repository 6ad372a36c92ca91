/*
 * Handles byte-order marks, decodes a byte stream a few characters at a time, and tells how many
 * bytes were read ahead of the characters delivered. StreamDecoder fills bb_ from its stream,
 * decodes from position_ up to limit_, and parks the second character when two come out at once. A
 * CharsetEncoder measures that parked character, so that the read-ahead can be given in bytes.
 * After the underlying stream is moved, clear() has to run, or bytes from the old place would be
 * decoded next. BOMInputStream stands apart from this: it wraps a source and filters a mark its
 * creator names.
 */
#include "module/reader/StreamDecoder.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "core/exception/IOException.h"
#include "utils/StringHelper.h"

namespace corvane::module {

namespace {

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && utils::StringHelper::equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

constexpr std::uint8_t kUtf8Bom[] = {0xEF, 0xBB, 0xBF};
constexpr std::uint8_t kUtf16LeBom[] = {0xFF, 0xFE};
constexpr std::uint8_t kUtf16BeBom[] = {0xFE, 0xFF};
constexpr std::uint8_t kUtf32LeBom[] = {0xFF, 0xFE, 0x00, 0x00};
constexpr std::uint8_t kUtf32BeBom[] = {0x00, 0x00, 0xFE, 0xFF};

template <std::int32_t kLength>
class FixedLengthEncoder final : public CharsetEncoder {
 public:
  std::int32_t bytesLength(char16_t) override { return kLength; }
};

class DefaultCharsetEncoder final : public CharsetEncoder {
 public:
  explicit DefaultCharsetEncoder(const platform::Charset& charset) : encoder_(charset.newEncoder()) {}
  std::int32_t bytesLength(char16_t c) override {
    // Each character is measured from a fresh state, so that nothing an earlier call left in the
    // encoder adds to the length.
    encoder_->reset();
    std::uint8_t bytes[32];
    const char16_t* in = &c;
    std::uint8_t* out = bytes;
    // The call moves `out` past what it wrote, so its distance from `bytes` is the length.
    encoder_->encode(in, in + 1, out, bytes + sizeof bytes, true);
    return static_cast<std::int32_t>(out - bytes);
  }

 private:
  std::unique_ptr<platform::TextEncoder> encoder_;
};

}  // namespace

// The spans view the constant arrays above, so a caller may keep them without owning anything.
std::span<const std::uint8_t> CharsetHelper::getBom(const platform::Charset& charset) {
  const std::string& name = charset.name();
  if (utils::StringHelper::equalsIgnoreCase(name, "UTF-8")) return kUtf8Bom;
  if (utils::StringHelper::equalsIgnoreCase(name, "UTF-16LE")) return kUtf16LeBom;
  if (utils::StringHelper::equalsIgnoreCase(name, "UTF-16BE")) return kUtf16BeBom;
  if (utils::StringHelper::equalsIgnoreCase(name, "UTF-32LE")) return kUtf32LeBom;
  if (utils::StringHelper::equalsIgnoreCase(name, "UTF-32BE")) return kUtf32BeBom;
  return {};
}

const platform::Charset& CharsetHelper::withByteOrder(const platform::Charset& charset, core::SeekableStream& stream) {
  const std::string& name = charset.name();
  const bool utf16 = utils::StringHelper::equalsIgnoreCase(name, "UTF-16");
  if (!utf16 && !utils::StringHelper::equalsIgnoreCase(name, "UTF-32")) return charset;
  const std::int64_t kept = stream.position();
  std::uint8_t first[4] = {};
  std::size_t got = 0;
  stream.seek(0);
  // A read may deliver less than asked for, so it is repeated until four bytes are held or the
  // stream ends. A stream of two bytes leaves `got` at 2, and then no four-byte mark can match.
  while (got < sizeof first) {
    const std::int64_t n = stream.read(std::span<std::uint8_t>(first + got, sizeof first - got));
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  stream.seek(kept);
  const std::span<const std::uint8_t> start(first, got);
  auto startsWith = [&](std::span<const std::uint8_t> mark) {
    return start.size() >= mark.size() && std::equal(mark.begin(), mark.end(), start.begin());
  };
  const char* ordered = nullptr;
  // Marks are compared within the named width only, because FF FE opens the UTF-16LE and the
  // UTF-32LE mark alike: FF FE 00 00 gives UTF-16LE under "UTF-16" and UTF-32LE under "UTF-32".
  if (utf16) {
    ordered = startsWith(kUtf16LeBom) ? "UTF-16LE" : "UTF-16BE";
  } else {
    ordered = startsWith(kUtf32LeBom) ? "UTF-32LE" : "UTF-32BE";
  }
  const platform::Charset* explicitOrder = platform::Charset::forName(ordered);
  return explicitOrder ? *explicitOrder : charset;
}

std::unique_ptr<CharsetEncoder> CharsetEncoder::apply(const platform::Charset& charset) {
  if (startsWithIgnoreCase(charset.name(), "UTF-16")) return std::make_unique<FixedLengthEncoder<2>>();
  if (startsWithIgnoreCase(charset.name(), "UTF-32")) return std::make_unique<FixedLengthEncoder<4>>();
  return std::make_unique<DefaultCharsetEncoder>(charset);
}

// ---- StreamDecoder ----

StreamDecoder::StreamDecoder(core::InputStream& in, const platform::Charset& charset)
    : in_(in), charset_(charset), decoder_(charset.newDecoder()) {}

CharsetEncoder& StreamDecoder::encoder() {
  std::lock_guard guard(lock_);
  if (!encoder_) encoder_ = CharsetEncoder::apply(charset_);
  return *encoder_;
}

std::int32_t StreamDecoder::decode() {
  if (haveLeftoverChar_) {
    haveLeftoverChar_ = false;
    return leftoverChar_;
  }
  // Room for two, because a character beyond U+FFFF becomes a surrogate pair: U+1F600 comes out as
  // D83D and DE00, the first returned now and the second by the next call.
  char16_t chars[2];
  const std::int32_t n = read(chars);
  if (n == 2) {
    leftoverChar_ = chars[1];
    haveLeftoverChar_ = true;
    return chars[0];
  }
  return n == 1 ? chars[0] : -1;
}

std::int32_t StreamDecoder::read(std::span<char16_t> into) {
  if (into.empty()) return 0;
  return implRead(into.data(), into.size());
}

// Decodes until at least one character is out, the range is full or the input ends. The stream is
// read again only while nothing has come out, as when the buffer ends inside a sequence, so a
// short result does not mean the end.
std::int32_t StreamDecoder::implRead(char16_t* out, std::size_t count) {
  {
    std::lock_guard guard(lock_);
    if (bb_.empty()) bb_.resize(kBufferSize);
  }
  char16_t* cursor = out;
  char16_t* const end = out + count;
  if (position_ == limit_) readBytes();
  bool eof = false;
  for (;;) {
    const std::uint8_t* in = bb_.data() + position_;
    const platform::CoderResult result = decoder_->decode(in, bb_.data() + limit_, cursor, end, eof);
    position_ = static_cast<std::size_t>(in - bb_.data());
    if (result == platform::CoderResult::Overflow) break;
    // Underflow: return what there is rather than read more.
    if (eof || cursor == end || cursor > out) break;
    if (readBytes() < 0) {
      eof = true;
      // With nothing undecoded in the buffer or in the decoder the end is reached; otherwise one
      // more round, with eof set, lets the decoder finish the sequence that was cut off.
      if (position_ == limit_ && decoder_->pendingBytes() == 0) break;
    }
  }
  // Leaves no state of the finished input behind for a later call.
  if (eof) decoder_->reset();
  const auto produced = static_cast<std::int32_t>(cursor - out);
  if (produced > 0) return produced;
  return eof ? -1 : 0;
}

std::int32_t StreamDecoder::readBytes() {
  if (position_ > 0) {
    // The ranges can overlap, hence memmove. The undecoded bytes must stay directly before the new
    // ones, since a sequence may span both reads.
    std::memmove(bb_.data(), bb_.data() + position_, limit_ - position_);
    limit_ -= position_;
    position_ = 0;
  }
  const std::int64_t n = in_.read(std::span<std::uint8_t>(bb_.data() + limit_, bb_.size() - limit_));
  if (n < 0) return -1;
  // The callers loop until bytes or the end arrive, so a stream that gives neither would keep them
  // here for ever.
  if (n == 0) throw core::IOException("Underlying input stream returned zero bytes");
  limit_ += static_cast<std::size_t>(n);
  return static_cast<std::int32_t>(limit_ - position_);
}

void StreamDecoder::clear() {
  position_ = limit_ = 0;
  haveLeftoverChar_ = false;
  decoder_->reset();
}

// After "abc" is read from the stream and decode() has returned 'a', 'b' is parked and 'c' is
// undecoded: 1 + 1 = 2 bytes, so the next character stands at stream position 3 - 2 = 1.
std::int32_t StreamDecoder::remainingBytesInCache() {
  std::int32_t remaining = static_cast<std::int32_t>(limit_ - position_) + decoder_->pendingBytes();
  if (haveLeftoverChar_) remaining += bytesLength(leftoverChar_);
  return remaining;
}

// ---- BOMInputStream ----

BOMInputStream::BOMInputStream(Ref<core::InputStream> source, std::span<const std::uint8_t> mark)
    : source_(std::move(source)), mark_(mark.begin(), mark.end()) {}

// Runs ahead of every read and skip and does its work once. It collects as many bytes as the mark
// has, over several reads if need be.
void BOMInputStream::handleMark() {
  if (handled_) return;
  handled_ = true;
  std::vector<std::uint8_t> first(mark_.size());
  std::size_t got = 0;
  while (got < first.size()) {
    const std::int64_t n = source_->read(std::span<std::uint8_t>(first.data() + got, first.size() - got));
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  first.resize(got);
  // A source shorter than the mark lands here too: "ab" against the three-byte UTF-8 mark differs
  // in size, so both bytes are kept as content.
  if (first != mark_) prefix_ = std::move(first);
}

int BOMInputStream::read() {
  handleMark();
  if (prefixPosition_ < prefix_.size()) return prefix_[prefixPosition_++];
  return source_->read();
}

std::int64_t BOMInputStream::read(std::span<std::uint8_t> into) {
  handleMark();
  if (into.empty()) return 0;
  if (prefixPosition_ < prefix_.size()) {
    // Only kept bytes are delivered in this call, even when more would fit; the source is asked by
    // the next one.
    const std::size_t n = std::min(into.size(), prefix_.size() - prefixPosition_);
    std::memcpy(into.data(), prefix_.data() + prefixPosition_, n);
    prefixPosition_ += n;
    return static_cast<std::int64_t>(n);
  }
  return source_->read(into);
}

std::int64_t BOMInputStream::skip(std::int64_t count) {
  handleMark();
  std::int64_t skipped = 0;
  if (count > 0 && prefixPosition_ < prefix_.size()) {
    const auto n = std::min<std::int64_t>(count, static_cast<std::int64_t>(prefix_.size() - prefixPosition_));
    prefixPosition_ += static_cast<std::size_t>(n);
    skipped = n;
  }
  // Kept bytes count as skipped: with 3 of them left, a skip of 10 asks the source for 7.
  if (skipped < count) skipped += source_->skip(count - skipped);
  return skipped;
}

}  // namespace corvane::module
