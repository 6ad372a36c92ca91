/*
 * Gives binary values their bytes as seekable streams, and equality and hash over those bytes.
 * BinaryValues::apply picks the class: a source that can be read again becomes a materialized
 * value, whose evaluate spins off a separate reader, while a read-once source becomes a streamed
 * value that hands out its one source and refuses once bytes were taken. materialize and eagerCopy
 * both go through reReadableStream, so copies of a streamed value share one kept stream instead of
 * competing for the source. Closing is mostly left to the context, with which readers and sources
 * are registered.
 */
#include "model/values/BinaryValue.h"

#include <atomic>

#include "core/Utf.h"
#include "core/exception/ValueContentExceptions.h"
#include "core/io/BinaryStreams.h"
#include "core/io/ByteArraySeekableStream.h"
#include "core/io/DefaultSeekableStream.h"
#include "core/io/FastByteArrayOutputStream.h"
#include "model/CapturedContext.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/types/Type.h"
#include "module/reader/TimeLimitPoll.h"

namespace corvane::model {

namespace {

// The source of a streamed binary: remembers whether any byte was taken from it.
class TrackedInputStream final : public core::InputStream {
 public:
  explicit TrackedInputStream(Ref<core::InputStream> source) : source_(std::move(source)) {}
  int read() override {
    const int b = source_->read();
    // Only a delivered byte counts: the end of the stream gives a negative result, so an empty
    // source stays unconsumed. Relaxed order is enough, since the flag guards no other data.
    if (b >= 0) consumed_.store(true, std::memory_order_relaxed);
    return b;
  }
  std::int64_t read(std::span<std::uint8_t> into) override {
    const std::int64_t n = source_->read(into);
    if (n > 0) consumed_.store(true, std::memory_order_relaxed);
    return n;
  }
  std::int64_t skip(std::int64_t count) override {
    const std::int64_t n = source_->skip(count);
    // Skipped bytes are gone from the source just as read ones are, so they count as consumed.
    if (n > 0) consumed_.store(true, std::memory_order_relaxed);
    return n;
  }
  std::int64_t available() override { return source_->available(); }
  void close() override { source_->close(); }
  bool isPipeReadingEnd() const override { return source_->isPipeReadingEnd(); }
  std::string_view inputName() const override { return source_->inputName(); }
  bool consumed() const noexcept { return consumed_.load(std::memory_order_relaxed); }

 private:
  Ref<core::InputStream> source_;
  std::atomic<bool> consumed_{false};
};

Ref<core::SeekableStream> asSeekable(const Ref<core::InputStream>& stream) {
  // A cross cast: SeekableStream is an optional capability of an input stream.
  return Ref<core::SeekableStream>(dynamic_cast<core::SeekableStream*>(stream.get()));
}

std::vector<std::uint8_t> transferBuffer(core::MemoryService& memory, const char* owner) {
  std::vector<std::uint8_t> buffer = memory.newByteArray(owner, memory.byteArrayBuffer());
  // A zero-length buffer could take no bytes and consumeAll would stop at its first read, so fall
  // back to 8 KiB.
  if (buffer.empty()) buffer.resize(8192);
  return buffer;
}

}  // namespace

Number BinaryValue::compareTo(const Value&, EvaluationContext&) const { throwUnableToCompare(*this, TypeKind::Binary); }

bool BinaryValue::equals(const Value& other, EvaluationContext& ctx) const {
  if (!RuntimeTypes::get(TypeKind::Binary).accepts(other, ctx)) return false;
  const std::vector<std::uint8_t> theirs = BinaryValues::getBytes(other, false, ctx);
  const std::vector<std::uint8_t> mine = BinaryValues::getBytes(*this, false, ctx);
  return mine == theirs;
}

std::int32_t BinaryValue::hashCode(EvaluationContext& ctx) const {
  std::uint32_t h = 1;
  for (std::uint8_t b : BinaryValues::getBytes(*this, false, ctx)) {
    // Bytes are taken as signed, and the sum wraps in unsigned arithmetic, where overflow is
    // defined. Bytes 01 FF: 31*1+1 = 32, then 31*32-1 = 991. No bytes at all give 1.
    h = 31u * h + static_cast<std::uint32_t>(static_cast<std::int8_t>(b));
  }
  return static_cast<std::int32_t>(h);
}

Ref<core::InputStream> BinaryValue::getStream() const {
  return stream_.get(lock_, [this] { return provider_ ? provider_() : Ref<core::InputStream>(); });
}

Ref<core::SeekableStream> BinaryValue::reReadableStream(EvaluationContext& ctx) const {
  const Ref<core::InputStream> source = getStream();
  // A source that can already be read again is returned as it is, neither wrapped nor registered
  // here.
  if (auto* seekable = source->asSeekable(); seekable && seekable->canBeConsumedMultipleTimes()) {
    return Ref<core::SeekableStream>(seekable);
  }
  const Ref<core::SeekableStream>& made =
      reReadable_.get([&] { return Ref<core::SeekableStream>(core::DefaultSeekableStream::apply(source, ctx)); });
  // Registered once it is kept: the registration asks whether the stream holds its bytes in memory,
  // which reads the source, and a time limit may cut that read; what it took stays with the stream.
  if (!reReadableRegistered_.exchange(true, std::memory_order_acq_rel)) {
    try {
      ctx.registerCloseable(made);
    } catch (...) {
      // Cleared so that the next call tries to register the same kept stream again.
      reReadableRegistered_.store(false, std::memory_order_release);
      throw;
    }
  }
  return made;
}

ValueRef BinaryValue::eagerCopy(const char* owner, EvaluationContext& ctx) const {
  Ref<core::SeekableStream> reReadable = reReadableStream(ctx);
  core::MemoryService& memory = *ctx.serviceManager().memoryService();
  std::vector<std::uint8_t> buffer = transferBuffer(memory, owner);
  // The bytes left in the buffer are not used. Running to the end makes the re-readable stream
  // take in the whole source, and the new value then holds that stream.
  BinaryValues::consumeAll(*reReadable, buffer, ctx);
  return makeRef<const EagerMaterializedBinaryValue>([reReadable] { return Ref<core::InputStream>(reReadable); },
                                                     delegate_, heldSchema());
}

Content MaterializedBinaryValue::evaluate(EvaluationContext& ctx) const {
  return BinaryRef(ctx.registerCloseable(underlyingStream()->spinOff(ctx)));
}

// Null when the provider's stream is not seekable. evaluate dereferences the result, so a
// materialized value must be given a provider of seekable streams.
Ref<core::SeekableStream> MaterializedBinaryValue::underlyingStream() const { return asSeekable(getStream()); }

// The source is wrapped here so that getStream yields a TrackedInputStream, which the static_cast
// in evaluate relies on.
StreamingBinaryValue::StreamingBinaryValue(StreamProvider provider, LocationProvider delegate, SchemaRef schema)
    : BinaryValue(
          [provider = std::move(provider)]() -> Ref<core::InputStream> {
            Ref<core::InputStream> source = provider ? provider() : nullptr;
            if (!source) return nullptr;
            return makeRef<TrackedInputStream>(std::move(source));
          },
          std::move(delegate), std::move(schema)) {}

Content StreamingBinaryValue::evaluate(EvaluationContext& ctx) const {
  Ref<core::InputStream> source = getStream();
  // Bytes taken through reReadableStream count too, as it reads the same tracked source: once a
  // materialized copy has been read, evaluating this value directly throws. Two evaluations before
  // a byte is taken both pass and share the source.
  if (static_cast<TrackedInputStream&>(*source).consumed()) throw core::ConsumedValueException::reread(location(), "binary");
  ctx.registerCloseable(source);
  return BinaryRef(makeRef<core::StreamingSeekableStream>(source, ctx.serviceManager().memoryService()));
}

ValueRef StreamingBinaryValue::materialize(EvaluationContext& ctx) const {
  // The lambda runs on first use, possibly after the caller has dropped this value, so it holds a
  // reference to the value and a captured context instead of ctx itself.
  Ref<const BinaryValue> self(this);
  return makeRef<const MaterializedBinaryValue>(
      [self, context = CapturedContext(ctx)]() -> Ref<core::InputStream> { return self->reReadableStream(context.get()); },
      delegate_, heldSchema());
}

ValueRef BinaryValues::apply(Ref<core::InputStream> stream, LocationProvider delegate, SchemaRef schema, EvaluationContext&) {
  Ref<core::SeekableStream> seekable = asSeekable(stream);
  // Being seekable is not enough: a seekable stream that cannot be consumed repeatedly is treated
  // as read-once.
  if (seekable && seekable->canBeConsumedMultipleTimes()) {
    return makeRef<const MaterializedBinaryValue>([seekable] { return Ref<core::InputStream>(seekable); },
                                                  std::move(delegate), std::move(schema));
  }
  return makeRef<const StreamingBinaryValue>([stream] { return stream; }, std::move(delegate), std::move(schema));
}

ValueRef BinaryValues::apply(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
  return makeRef<const MaterializedBinaryValue>(
      [bytes] { return Ref<core::InputStream>(makeRef<core::ByteArraySeekableStream>(bytes)); });
}

std::vector<std::uint8_t> BinaryValues::getBytes(const Value& binary, bool close, EvaluationContext& ctx) {
  // For a streamed value this uses up the source, so a second call throws if the first took a
  // byte; a materialized value gives a new reader each time.
  const BinaryRef stream = binary.evaluate(ctx).as<BinaryRef>();
  module::TimeLimitPoll timeLimit(ctx);
  return core::getBytesFromSeekableStream(*stream, close, *ctx.serviceManager().memoryService(), &timeLimit);
}

std::vector<std::uint8_t> BinaryValues::getBytesFromInputStream(core::InputStream& input, core::MemoryService& memory,
                                                                bool close) {
  return core::getBytesFromInputStream(input, memory, close);
}

std::u16string BinaryValues::toString(core::SeekableStream& stream, const std::string& charset, core::MemoryService& memory,
                                      bool close) {
  const std::vector<std::uint8_t> bytes = core::getBytesFromSeekableStream(stream, close, memory);
  std::string lower;
  for (char c : charset) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (lower == "iso-8859-1" || lower == "latin1" || lower == "us-ascii" || lower == "ascii") {
    std::u16string text;
    text.reserve(bytes.size());
    // ISO-8859-1 bytes equal their code points, while ASCII has nothing above 0x7F: byte 0xE9
    // becomes U+00E9 under latin1 and the replacement character U+FFFD under us-ascii.
    for (std::uint8_t b : bytes) text += static_cast<char16_t>(lower.find("ascii") != std::string::npos && b > 0x7F ? 0xFFFD : b);
    return text;
  }
  return core::toUtf16(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void BinaryValues::consumeAll(core::SeekableStream& stream, std::vector<std::uint8_t>& buffer, EvaluationContext& ctx) {
  Ref<core::SeekableStream> reader = ctx.registerCloseable(stream.spinOff(ctx));
  module::TimeLimitPoll timeLimit(ctx);
  // Stops on a zero or negative count. Each chunk is reported to the poll, so a long read can be
  // cut by the time limit.
  for (std::int64_t n; (n = reader->read(buffer)) > 0;) timeLimit.count(n);
}

}  // namespace corvane::model
