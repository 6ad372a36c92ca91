/*
 * Gathers encoded bytes in a fixed buffer and hands them to the stream below when the encoder
 * reports no more room, or on a flush or close. The count of used bytes carries over between
 * calls, so small writes share one buffer.
 */
#include "module/writer/SStreamEncoder.h"

#include <algorithm>
#include <stdexcept>

#include "core/exception/IOException.h"

namespace corvane::module {

namespace {
constexpr std::int32_t kMinimumBuffer = 8;

// A request for 3 bytes gives 8, while one for 8192 stays as it is.
std::size_t roomFor(std::int32_t bufferSize) {
  if (bufferSize < 0) throw std::invalid_argument("Negative buffer size: " + std::to_string(bufferSize));
  return static_cast<std::size_t>(std::max(bufferSize, kMinimumBuffer));
}
}  // namespace

std::unique_ptr<SStreamEncoder> SStreamEncoder::forOutputStreamWriter(Ref<core::OutputStream> out,
                                                                      const platform::Charset& charset,
                                                                      std::int32_t bufferSize) {
  return std::make_unique<SStreamEncoder>(std::move(out), charset, bufferSize);
}

// A null stream asks for size 0, so it is reported as missing even when the size is negative too.
// The charset is kept by reference and must outlive the encoder.
SStreamEncoder::SStreamEncoder(Ref<core::OutputStream> out, const platform::Charset& charset, std::int32_t bufferSize)
    : out_(std::move(out)), charset_(charset), encoder_(charset.newEncoder()), bb_(roomFor(out_ ? bufferSize : 0)) {
  if (!out_) throw std::invalid_argument("The output stream is required");
}

void SStreamEncoder::ensureOpen() const {
  if (!isOpen()) throw core::IOException("Stream closed");
}

void SStreamEncoder::writeBytes() {
  if (used_ > 0) {
    const std::size_t n = used_;
    // Reset before the write, so bytes whose write throws are not sent again by a later call.
    used_ = 0;
    out_->write(std::span<const std::uint8_t>(bb_.data(), n));
  }
}

void SStreamEncoder::write(std::u16string_view text) {
  ensureOpen();
  const char16_t* in = text.data();
  const char16_t* end = in + text.size();
  while (in < end) {
    std::uint8_t* cursor = bb_.data() + used_;
    const platform::CoderResult result = encoder_->encode(in, end, cursor, bb_.data() + bb_.size(), false);
    used_ = static_cast<std::size_t>(cursor - bb_.data());
    if (result == platform::CoderResult::Underflow) break;
    // Makes room and goes on where the encoder stopped: with 8 bytes of room and one byte per
    // character, 20 characters go out as 8 and 8, and 4 stay buffered.
    writeBytes();
  }
}

void SStreamEncoder::flushBuffer() {
  ensureOpen();
  writeBytes();
}

void SStreamEncoder::flush() {
  ensureOpen();
  writeBytes();
  out_->flush();
}

void SStreamEncoder::close() {
  if (!isOpen()) return;
  try {
    for (;;) {
      static constexpr char16_t kNothing[1] = {0};
      const char16_t* none = kNothing;
      std::uint8_t* cursor = bb_.data() + used_;
      // Empty input marked as the last lets the encoder finish what it still holds, repeating
      // after each drain until all of it fits.
      const platform::CoderResult result = encoder_->encode(none, kNothing, cursor, bb_.data() + bb_.size(), true);
      used_ = static_cast<std::size_t>(cursor - bb_.data());
      if (result == platform::CoderResult::Underflow) break;
      writeBytes();
    }
    writeBytes();
    out_->close();
  } catch (const core::IOException&) {
    encoder_->reset();
    throw;
  }
  // Reached only once the stream has closed without throwing.
  open_.store(false, std::memory_order_release);
}

}  // namespace corvane::module
