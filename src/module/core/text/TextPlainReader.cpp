/*
 * Reads a whole input into one string value and keeps it for later calls. The size of the seekable
 * stream decides the path: an empty text, a refusal, or a read that gives either finished text or
 * text still decoded from the input. Stream and reader are closed together, on failure as well,
 * except when the text still needs them.
 */
#include "module/core/text/TextPlainReader.h"

#include <cstdint>
#include <limits>
#include <variant>

#include "core/exception/IOException.h"
#include "core/io/SeekableStream.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/structure/EncodedCharSequence.h"
#include "model/values/StringValue.h"
#include "module/ResourceManager.h"
#include "module/DataFormats.h"
#include "module/reader/SeekableStreamSourceReader.h"

namespace corvane::module {

const DataFormat& TextPlainReader::dataFormat() const { return builtInFormat<kTextPlainDataFormat>(); }

model::ValueRef TextPlainReader::doRead(const std::string& name, model::EvaluationContext& ctx) {
  if (value_) return value_;
  Ref<core::SeekableStream> stream = core::SeekableStream::apply(source_->asInputStream(ctx), ctx);
  Ref<SourceReader> input =
      SeekableStreamSourceReader::apply(stream, source_->charset(), *ctx.serviceManager().memoryService());
  input->limitTimeBy(ctx);
  // The text is read as it is used: memory running out then names the input.
  input->sayWhenMemoryRunsOut(outOfMemoryText(name));
  const Ref<ResourceManager>& resources = ctx.serviceManager().resourceManager();
  auto closeBoth = [&] {
    resources->closeResourceNow(stream);
    resources->closeResourceNow(input);
  };
  model::TextRef text;
  bool lazy = false;
  try {
    const std::int64_t size = stream->size();
    if (size < 1) {
      text = model::StringValue::empty()->evaluate(ctx).as<model::TextRef>();
    } else {
      // The read below takes a 32-bit size: 2147483647 bytes pass, one more fails here instead of
      // being cut by the cast.
      if (size > std::numeric_limits<std::int32_t>::max()) {
        throw core::IOException("A text input of " + std::to_string(size) + " bytes is larger than a string can be");
      }
      EncodedCharSequence encoded = input->readEncodedCharSequence(0, static_cast<std::int32_t>(size), ctx);
      // Must be asked before the sequence is moved from in the next step.
      lazy = std::holds_alternative<Ref<UTF8BufferedCharSequenceReader>>(encoded);
      text = model::charSequenceOf(std::move(encoded));
    }
  } catch (...) {
    closeBoth();
    throw;
  }
  // A lazy text goes on reading from this input, so closing it here would cut the text off.
  if (!lazy) closeBoth();
  value_ = makeRef<const model::CharSequenceValue>(std::move(text));
  return value_;
}

}  // namespace corvane::module
