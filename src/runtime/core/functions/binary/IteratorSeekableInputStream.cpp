/*
 * Turns a cursor of lines into a seekable byte stream by encoding all of them into a buffer the
 * first time bytes, a size or a position are needed. Reads, copies and seeks go through
 * buffered(), which makes that buffer under the lock and afterwards just returns it. The cursor,
 * context and encoder live only until the buffer exists, the encoding fails or the stream is
 * closed.
 */
#include "runtime/core/functions/binary/IteratorSeekableInputStream.h"

#include <array>
#include <utility>

#include "core/exception/ExecutionException.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "model/values/Content.h"
#include "model/values/Value.h"

namespace corvane::runtime {

namespace {

// Encodes the text into the output through the encoder; with flush, the encoder's last bytes too.
void encodeInto(platform::TextEncoder& encoder, std::u16string_view text, bool flush, core::OutputStream& out) {
  std::array<std::uint8_t, 8192> buffer;
  const char16_t* in = text.data();
  const char16_t* const end = in + text.size();
  // Each pass refills the buffer from its start while the input pointer moves on, until the
  // encoder reports Underflow, meaning the input is used up. For 10,000 ASCII characters in UTF-8,
  // the first pass writes 8192 bytes and the second 1808.
  for (;;) {
    std::uint8_t* written = buffer.data();
    const platform::CoderResult result = encoder.encode(in, end, written, buffer.data() + buffer.size(), flush);
    if (written != buffer.data()) out.write(std::span<const std::uint8_t>(buffer.data(), written));
    if (result == platform::CoderResult::Underflow) return;
  }
}

}  // namespace

IteratorSeekableInputStream::IteratorSeekableInputStream(model::ValueIteratorRef lines, const platform::Charset& charset,
                                                         model::EvaluationContext& ctx)
    : lines_(std::move(lines)), charset_(charset), context_(std::in_place, ctx) {}

void IteratorSeekableInputStream::encodeLines(model::EvaluationContext& ctx) {
  Encoding& encoding = *encoding_;
  const model::Type& strings = model::RuntimeTypes::get(model::TypeKind::String);
  // A line held over from an interrupted call goes first; asking the cursor for another one would
  // lose it. The line is cleared only after its text and line feed are written.
  while (encoding.line || lines_->hasNext()) {
    if (!encoding.line) encoding.line = lines_->next();
    const model::TextRef text = strings.coerce(encoding.line, *encoding.line, ctx)->evaluate(ctx).asText();
    encodeInto(*encoding.encoder, text->text(), false, *encoding.out);
    encodeInto(*encoding.encoder, u"\n", false, *encoding.out);
    encoding.line = nullptr;
  }
  // Flushing ends the encoder's output, so it comes once, after the last line. The items "a" and
  // "b" in UTF-8 give the bytes 61 0A 62 0A.
  encodeInto(*encoding.encoder, {}, true, *encoding.out);
}

// The lock is held for the whole encoding, so a second caller waits and then gets the finished
// buffer.
core::SeekableStream& IteratorSeekableInputStream::buffered() {
  std::lock_guard guard(lock_);
  if (buffered_) return *buffered_;
  // Comes before the closed check, so a failed stream keeps raising its own failure.
  if (failure_) std::rethrow_exception(failure_);
  assertNotClosed();
  // Set before any line is taken, so that after an interrupted attempt seek(0) no longer takes its
  // shortcut.
  started_.store(true, std::memory_order_release);
  try {
    model::EvaluationContext& ctx = context_->get();
    if (!encoding_) {
      encoding_.emplace(Encoding{makeRef<module::DefaultAutoPersistedOutputStream>(ctx), charset_.newEncoder(), nullptr});
    }
    encodeLines(ctx);
    buffered_ = encoding_->out->toInputStream(ctx);
    encoding_->out->close();
  } catch (const core::InternalExecutionException&) {
    // The run's time limit: what is written and the line in hand wait for the next call.
    throw;
  } catch (...) {
    failure_ = std::current_exception();
    lines_ = nullptr;
    context_.reset();
    encoding_.reset();
    throw;
  }
  lines_ = nullptr;
  context_.reset();
  encoding_.reset();
  return *buffered_;
}

Ref<core::OutputStream> IteratorSeekableInputStream::copyTo(Ref<core::OutputStream> out,
                                                            model::EvaluationContext& context) {
  return buffered().copyTo(std::move(out), context);
}

void IteratorSeekableInputStream::seek(std::int64_t offset) {
  checkOffset(offset);
  // Nothing has moved the position yet, so 0 is already right; seek(5) would encode every line
  // first.
  if (offset == 0 && !started()) return;
  buffered().seek(offset);
}

void IteratorSeekableInputStream::close() {
  if (!claimClose()) return;
  trackClose();
  Ref<core::SeekableStream> made;
  std::optional<Encoding> encoding;
  {
    // The state is detached under the lock, and the streams are closed after it is released.
    // buffered_ is kept, so a later call reaches the closed buffer instead of starting a new
    // encoding.
    std::lock_guard guard(lock_);
    made = buffered_;
    encoding = std::exchange(encoding_, std::nullopt);
    lines_ = nullptr;
    context_.reset();
  }
  if (encoding) encoding->out->close();
  if (made) made->close();
}

}  // namespace corvane::runtime
