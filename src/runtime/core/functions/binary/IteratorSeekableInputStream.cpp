#include "runtime/core/functions/binary/IteratorSeekableInputStream.h"

#include <array>

#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "model/values/Content.h"
#include "model/values/Value.h"
#include "module/AutoPersistedOutputStream.h"

namespace corvane::runtime {

namespace {

// Encodes the text into the output through the encoder; with flush, the encoder's last bytes too.
void encodeInto(platform::TextEncoder& encoder, std::u16string_view text, bool flush, core::OutputStream& out) {
  std::array<std::uint8_t, 8192> buffer;
  const char16_t* in = text.data();
  const char16_t* const end = in + text.size();
  for (;;) {
    std::uint8_t* written = buffer.data();
    const platform::CoderResult result = encoder.encode(in, end, written, buffer.data() + buffer.size(), flush);
    if (written != buffer.data()) out.write(std::span<const std::uint8_t>(buffer.data(), written));
    if (result == platform::CoderResult::Underflow) return;
  }
}

}  // namespace

void writeEncodedLines(model::Iterator<model::ValueRef>& lines, const platform::Charset& charset,
                       core::OutputStream& out, model::EvaluationContext& ctx) {
  const std::unique_ptr<platform::TextEncoder> encoder = charset.newEncoder();
  const model::Type& strings = model::RuntimeTypes::get(model::TypeKind::String);
  while (lines.hasNext()) {
    const model::ValueRef line = lines.next();
    const model::TextRef text = strings.coerce(line, *line, ctx)->evaluate(ctx).asText();
    encodeInto(*encoder, text->text(), false, out);
    encodeInto(*encoder, u"\n", false, out);
  }
  encodeInto(*encoder, {}, true, out);
}

IteratorSeekableInputStream::IteratorSeekableInputStream(model::ValueIteratorRef lines, const platform::Charset& charset,
                                                         model::EvaluationContext& ctx)
    : lines_(std::move(lines)), charset_(charset), context_(std::in_place, ctx) {}

core::SeekableStream& IteratorSeekableInputStream::buffered() {
  std::lock_guard guard(lock_);
  if (buffered_) return *buffered_;
  if (failure_) std::rethrow_exception(failure_);
  assertNotClosed();
  started_.store(true, std::memory_order_release);
  try {
    model::EvaluationContext& ctx = context_->get();
    const auto out = makeRef<module::DefaultAutoPersistedOutputStream>(ctx);
    writeEncodedLines(*lines_, charset_, *out, ctx);
    buffered_ = out->toInputStream(ctx);
    out->close();
  } catch (...) {
    failure_ = std::current_exception();
    lines_ = nullptr;
    context_.reset();
    throw;
  }
  lines_ = nullptr;
  context_.reset();
  return *buffered_;
}

Ref<core::OutputStream> IteratorSeekableInputStream::copyTo(Ref<core::OutputStream> out,
                                                            model::EvaluationContext& context) {
  return buffered().copyTo(std::move(out), context);
}

void IteratorSeekableInputStream::seek(std::int64_t offset) {
  checkOffset(offset);
  if (offset == 0 && !started()) return;
  buffered().seek(offset);
}

void IteratorSeekableInputStream::close() {
  if (!claimClose()) return;
  trackClose();
  Ref<core::SeekableStream> made;
  {
    std::lock_guard guard(lock_);
    made = buffered_;
    lines_ = nullptr;
    context_.reset();
  }
  if (made) made->close();
}

}  // namespace corvane::runtime
