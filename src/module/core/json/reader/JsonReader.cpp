/*
 * Picks how a JSON input is parsed and hands back its root value. A streaming read gets a parser
 * that runs while the value is consumed. A pipe first becomes a seekable stream and is then parsed
 * in memory or indexed, depending on its size; other inputs go by whether their reader is in
 * memory. A parser streamed by choice is kept from doRead for doReadRest to finish.
 */
#include "module/core/json/reader/JsonReader.h"

#include <atomic>

#include "core/io/DefaultSeekableStream.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "module/DataFormats.h"
#include "module/core/json/reader/held/HeldJson.h"
#include "module/core/json/reader/indexed/IndexedJsonParser.h"
#include "module/core/json/reader/memory/InMemoryJsonParser.h"
#include "module/core/json/reader/memory/ParallelJsonRead.h"
#include "module/core/json/reader/memory/StreamingJsonParser.h"
#include "module/reader/SeekableStreamSourceReader.h"
#include "module/reader/SourceReader.h"
#include "module/reader/StreamingSourceReader.h"

namespace corvane::module {

const DataFormat& JsonReader::dataFormat() const { return builtInFormat<kJsonDataFormat>(); }

model::ValueRef JsonReader::doRead(const std::string& name, model::EvaluationContext& ctx) {
  if (settings_->streaming()) {
    // Registered before anything the read opens, so that the execution's end stops the read-ahead
    // before it closes the input.
    auto ahead = ctx.registerCloseable(makeRef<ValueReadAhead>(StreamingJsonParser::kReadAheadLimits));
    Ref<core::InputStream> stream = source_->asInputStream(ctx);
    // Must come before the next line, which moves the stream away.
    ahead->interrupts(stream);
    Ref<SourceReader> input = StreamingSourceReader::apply(std::move(stream), source_->charset(), ctx);
    auto parser = makeRef<StreamingJsonParser>(name, std::move(input), std::move(ahead));
    parser->failAsRead(getName(), outOfMemoryText(name), settings_->streamedByChoice());
    if (settings_->streamedByChoice()) streamed_ = parser;
    return parser->retrieveRoot();
  }
  if (const Ref<core::InputStream>* pipe = fedByAnotherThread()) return readPiped(name, *pipe, ctx);
  return readValue(name, SourceReader::apply(*source_, nullptr, ctx), ctx);
}

JsonReader::JsonReader(Ref<SourceProvider> source, Ref<JsonSettings> settings)
    : source_(std::move(source)), settings_(std::move(settings)) {}

// Defined here, where StreamingJsonParser is a complete type; the header only declares it, and
// releasing the reference may destroy it.
JsonReader::~JsonReader() = default;

void JsonReader::doReadRest(const std::string&, model::EvaluationContext&) {
  // Does nothing unless doRead kept a parser; moving it out also gives up this reader's hold on
  // it.
  if (Ref<StreamingJsonParser> parser = std::move(streamed_)) parser->readToEnd();
}

namespace {
// Relaxed order is enough, since the bound is a lone number that guards no other data.
std::atomic<std::int64_t> pipeHeldUpTo{JsonReader::kPipeHeldInMemory};
}  // namespace

std::int64_t JsonReader::pipeHeldInMemory() noexcept { return pipeHeldUpTo.load(std::memory_order_relaxed); }
void JsonReader::setPipeHeldInMemory(std::int64_t bytes) noexcept { pipeHeldUpTo.store(bytes, std::memory_order_relaxed); }

const Ref<core::InputStream>* JsonReader::fedByAnotherThread() const {
  const auto* held = core::dynCast<InputStreamSourceProvider>(source_.get());
  return held && held->underling()->isPipeReadingEnd() ? &held->underling() : nullptr;
}

model::ValueRef JsonReader::readPiped(const std::string& name, const Ref<core::InputStream>& pipe, model::EvaluationContext& ctx) {
  // Read once, so that the limit given to the stream and the size comparison agree even if the
  // bound is changed meanwhile.
  const std::int64_t bound = pipeHeldInMemory();
  Ref<core::SeekableStream> stream = core::SeekableStream::apply(pipe, ctx);
  // Stays false for any other kind of stream, which is then indexed. The comparison below is
  // strict: at the default bound an input of exactly 2147483648 bytes is indexed too.
  bool held = false;
  if (auto* deferred = core::dynCast<core::DefaultSeekableStream>(stream.get())) {
    deferred->holdInMemoryUpTo(bound);
    // Taken now, so that the choice depends on the input's size alone (below the memory allotment
    // the stream holds any input, whatever the bound).
    held = deferred->delegate().inMemoryStream() && deferred->size() < bound;
  }
  Ref<SourceReader> input = ctx.registerCloseable(
      SeekableStreamSourceReader::apply(std::move(stream), source_->charset(), *ctx.serviceManager().memoryService()));
  input->limitTimeBy(ctx);
  if (!held) return IndexedJsonParser(name, input, ctx).parser();
  return parseHeld(name, input, ctx);
}

model::ValueRef JsonReader::readValue(const std::string& name, const Ref<SourceReader>& input, model::EvaluationContext& ctx) {
  // This method can be called directly, so a pipe is checked for here too and indexed even when
  // its reader is in memory.
  if (!input->inMemoryReader() || fedByAnotherThread()) return IndexedJsonParser(name, input, ctx).parser();
  return parseHeld(name, input, ctx);
}

model::ValueRef JsonReader::parseHeld(const std::string& name, const Ref<SourceReader>& input, model::EvaluationContext& ctx) {
  if (auto* text = core::dynCast<StringSourceReader>(input.get())) {
    return InMemoryJsonParser<TextCursor>(name, input, TextCursor(text->text())).parse();
  }
  // With the flag off the bytes are null and no document is built; a null document likewise falls
  // through to the parsers below.
  if (HeldJsonDocument::Bytes bytes = jsonHeldDocuments.load(std::memory_order_relaxed) ? HeldJsonDocument::heldBytes(*input) : nullptr) {
    if (Ref<const HeldJsonDocument> document = HeldJsonDocument::build(name, input, std::move(bytes))) return document->root();
  }
  // A null value here leaves the input to the general parser on the next line.
  if (model::ValueRef value = ParallelJsonRead::read(name, input, *ctx.serviceManager().memoryService())) return value;
  return InMemoryJsonParser<ReaderCursor>(name, input, ReaderCursor(*input)).parse();
}

}  // namespace corvane::module
