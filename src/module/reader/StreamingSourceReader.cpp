#include "module/reader/StreamingSourceReader.h"

#include <cstring>
#include <stdexcept>

#include "model/EvaluationContext.h"
#include "module/reader/StreamDecoder.h"

namespace corvane::module {

namespace {
[[noreturn]] void noSeek() { throw std::runtime_error("Streaming reader does not support seek operations."); }
}  // namespace

InputStreamCharReader::InputStreamCharReader(Ref<core::InputStream> in, const platform::Charset& charset,
                                             std::size_t bufferSize)
    : in_(std::move(in)), decoder_(charset.newDecoder()), bytes_(bufferSize), chars_(bufferSize) {}

bool InputStreamCharReader::fill() {
  next_ = filled_ = 0;
  char16_t* out = chars_.data();
  char16_t* const outEnd = out + chars_.size();
  for (;;) {
    const std::uint8_t* in = bytes_.data() + bytesStart_;
    const platform::CoderResult result = decoder_->decode(in, bytes_.data() + bytesEnd_, out, outEnd, endOfInput_);
    bytesStart_ = static_cast<std::size_t>(in - bytes_.data());
    if (out > chars_.data()) break;
    if (endOfInput_) {
      if (result == platform::CoderResult::Underflow) break;
      continue;
    }
    // Nothing decoded yet: the undecoded bytes go to the front and more are read after them.
    std::memmove(bytes_.data(), bytes_.data() + bytesStart_, bytesEnd_ - bytesStart_);
    bytesEnd_ -= bytesStart_;
    bytesStart_ = 0;
    const std::int64_t n = in_->read(std::span<std::uint8_t>(bytes_.data() + bytesEnd_, bytes_.size() - bytesEnd_));
    if (n < 0) endOfInput_ = true;
    else bytesEnd_ += static_cast<std::size_t>(n);
  }
  filled_ = static_cast<std::size_t>(out - chars_.data());
  return filled_ > 0;
}

Ref<StreamingSourceReader> StreamingSourceReader::apply(Ref<core::InputStream> stream, const platform::Charset& charset,
                                                        model::EvaluationContext& context) {
  const auto mark = CharsetHelper::getBom(charset);
  if (!mark.empty()) stream = makeRef<BOMInputStream>(std::move(stream), mark);
  return context.registerCloseable(makeRef<StreamingSourceReader>(std::move(stream), charset));
}

StreamingSourceReader::StreamingSourceReader(Ref<core::InputStream> stream, const platform::Charset& charset)
    : charset_(charset), reader_(std::move(stream), charset) {}

void StreamingSourceReader::close() {
  trackClose();
  reader_.close();
}

std::int32_t StreamingSourceReader::readNext() {
  if (hasLookAhead_) {
    hasLookAhead_ = false;
    return lookAhead_;
  }
  assertNotClosed();
  const std::int32_t c = reader_.read();
  if (c < 0) return kEndOfInput;
  ++position_;
  if (c == '\n') {
    ++line_;
    lineStart_ = position_ + 1;
  }
  return c;
}

std::int32_t StreamingSourceReader::lookAheadAsciiNext() {
  if (!hasLookAhead_) {
    const std::int32_t c = readNext();
    if (c == kEndOfInput) return c;
    lookAhead_ = c;
    hasLookAhead_ = true;
  }
  return lookAhead_;
}

std::u16string StreamingSourceReader::readAsciiString(std::int64_t, std::int32_t) { noSeek(); }
std::u16string StreamingSourceReader::readEncodedString(std::int64_t, std::int32_t) { noSeek(); }
EncodedCharSequence StreamingSourceReader::readEncodedCharSequence(std::int64_t, std::int32_t, bool, std::int32_t) {
  noSeek();
}
void StreamingSourceReader::seek(std::int64_t) { noSeek(); }

}  // namespace corvane::module
