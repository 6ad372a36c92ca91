/*
 * Writes a value with a data format's writer and turns what the writer produced into a string or
 * binary value. doExecute finds the format, sets the options on a new writer, and then has
 * doWriteValue write the document and fetch the result. Streams that can be read back go through
 * processResult, which decides between text and bytes. The result's variant then selects the kind
 * of value returned, and the schema carries the media type in both cases.
 */
#include "core/functions/WriteFunctionValue.h"

#include <new>

#include "core/Utf.h"
#include "core/io/ByteArraySeekableStream.h"
#include "core/io/FastByteArrayOutputStream.h"
#include "core/io/SeekableStream.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/structure/ObjectSeq.h"
#include "model/structure/Schema.h"
#include "model/values/BinaryValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "module/AutoPersistedOutputStream.h"
#include "module/DataFormatManager.h"
#include "module/ModuleServices.h"
#include "module/option/SharedOptions.h"
#include "module/writer/Writer.h"
#include "parser/exception/CorvException.h"

namespace corvane::core {

using model::RuntimeTypes;
using model::TypeKind;

namespace {

// Whether the text is what the bytes say in the charset: a decoded U+FFFD that does not encode
// back to the same bytes stands for bytes the charset cannot read.
bool decodedFaithfully(const std::u16string& text, const std::vector<std::uint8_t>& bytes,
                       const platform::Charset& charset) {
  // Encoding back is needed only when U+FFFD turns up. In UTF-8, the bytes EF BF BD decode to a
  // real U+FFFD and encode back to themselves, so the text stands; a lone FF also decodes to
  // U+FFFD but encodes back to EF BF BD, so the text is refused.
  if (text.find(u'\uFFFD') == std::u16string::npos) return true;
  return charset.encode(text) == bytes;
}

// Drops a failure of the close, so that it hides neither the error being rethrown nor an answer
// already built. Running out of memory is still passed on.
void closeQuietly(module::Writer& writer) {
  try {
    writer.close();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
  }
}

}  // namespace

WriteFunctionValue::WriteFunctionValue(parser::LocationRef location)
    : location_(std::move(location)),
      secondDefault_(model::ValueProvider::constant(model::StringValue::fromUtf8("application/cv"))),
      thirdDefault_(model::ValueProvider::constant(model::ObjectValues::empty())) {}

const Ref<const WriteFunctionValue>& WriteFunctionValue::instance() {
  static const Ref<const WriteFunctionValue> instance = [] {
    auto made = makeRef<const WriteFunctionValue>();
    made->makeImmortal();
    return made;
  }();
  return instance;
}

TypeRef WriteFunctionValue::First() const { return RuntimeTypes::ref(TypeKind::Any); }
TypeRef WriteFunctionValue::Second() const { return RuntimeTypes::ref(TypeKind::String); }
TypeRef WriteFunctionValue::Third() const { return RuntimeTypes::ref(TypeKind::Object); }

FunctionValueRef WriteFunctionValue::locatedCopy(parser::LocationRef location) const {
  return makeRef<const WriteFunctionValue>(std::move(location));
}

ValueRef WriteFunctionValue::doExecute(const ValueRef& value, const ValueRef& contentType,
                                       const ValueRef& writerProperties, EvaluationContext& ctx) const {
  const std::string text = contentType->evaluate(ctx).toString();
  const module::DataFormat* format;
  std::optional<parser::MimeType> output;
  std::string label;
  // The slash decides the lookup. "application/cv" is looked up as a media type and stays the
  // label exactly as given, parameters included; a text without a slash is looked up as a format
  // name, and the label is that format's default media type without parameters.
  if (text.find('/') != std::string::npos) {
    format = &module::DataFormatManager::byContentTypeValue(*contentType, ctx);
    output = parser::MimeType::fromSimpleString(text);
    label = text;
  } else {
    format = &module::DataFormatManager::byNameValue(*contentType, ctx);
    output = format->defaultMimeType();
    label = output->toStringWithoutParameters();
  }
  const Ref<module::Writer> writer = format->writer(std::monostate{}, output, ctx);
  WriteResult result;
  try {
    // Evaluated inside the try, so that a bad property or a refused option also closes the writer.
    // Options have to be set before doWriteValue starts the document.
    const model::ObjectSeqRef properties = writerProperties->evaluate(ctx).as<model::ObjectSeqRef>();
    for (model::PairIteratorRef it = properties->toIterator(ctx); it->hasNext();) {
      const model::KeyValuePair pair = it->next();
      const std::string name = toUtf8(pair.key()->evaluate(ctx).as<model::QualifiedName>().name());
      // The key's location goes along with the option, so it can be tied to the place where the
      // property was written.
      writer->setOption(pair.key()->location(), name, module::optionValueOf(pair.value()->evaluate(ctx)), ctx);
    }
    result = doWriteValue(value, *writer, *format, *this, ctx);
  } catch (...) {
    closeQuietly(*writer);
    throw;
  }
  const model::SchemaRef schema = makeRef<const model::DefaultSchema>(std::vector<model::SchemaProperty>{
      model::SchemaProperty(model::StringValue::apply(std::u16string(model::SchemaNames::MIME_TYPE_PROPERTY_NAME)),
                            model::StringValue::fromUtf8(label))});
  ValueRef answer;
  if (auto* stream = std::get_if<Ref<SeekableStream>>(&result)) {
    answer = model::BinaryValues::apply(std::move(*stream), model::LocationProvider::from(*this), schema, ctx);
  } else {
    answer = model::StringValue::apply(std::move(std::get<std::u16string>(result)),
                                       model::LocationProvider::from(*this), schema);
  }
  // Closed only now, because the result may be a stream that came from the writer and is handed
  // over while the answer is built.
  closeQuietly(*writer);
  return answer;
}

WriteFunctionValue::WriteResult WriteFunctionValue::doWriteValue(const ValueRef& value, module::Writer& writer,
                                                                 const module::DataFormat& format,
                                                                 const parser::LocationCapable& locationHolder,
                                                                 EvaluationContext& ctx) {
  module::WriterHelper::writeValue(
      writer, [&value] { return value; }, locationHolder, {}, ctx);
  // The writer's own encoding setting comes first, then the format's default charset, then the
  // execution's fallback. The choice matters only where processResult decodes text.
  const platform::Charset* charset;
  // A cross cast: ConfigurableEncoding is an optional interface beside the object's class.
  if (const auto* encoding = dynamic_cast<const module::ConfigurableEncoding*>(&writer.settings())) {
    charset = &encoding->charset(ctx);
  } else if (format.defaultCharset()) {
    charset = format.defaultCharset();
  } else {
    charset = &module::ModuleServices::fallbackCharset(ctx);
  }
  module::WriterResult written = writer.result();
  if (auto* out = std::get_if<Ref<OutputStream>>(&written)) {
    // Output held in memory is answered as bytes straight away, without asking the format or the
    // charset.
    if (const auto* bytes = core::dynCast<FastByteArrayOutputStream>(out->get())) {
      return Ref<SeekableStream>(makeRef<ByteArraySeekableStream>(bytes->toByteArray()));
    }
    // This output is written first and then read back through an input stream, so it takes the
    // same path as a writer that returns an input stream.
    if (auto* persisted = core::dynCast<module::AutoPersistedOutputStream>(out->get())) {
      return processResult(persisted->toInputStream(ctx), *charset, format, ctx);
    }
    const auto& stream = **out;
    // The class's name for a text, not a class test.
    return toUtf16(parser::simpleClassName(typeid(stream)));
  }
  if (auto* in = std::get_if<Ref<InputStream>>(&written)) return processResult(*in, *charset, format, ctx);
  // A result that is neither an output nor an input stream is answered with the text "null".
  return std::u16string(u"null");
}

WriteFunctionValue::WriteResult WriteFunctionValue::processResult(Ref<InputStream> stream,
                                                                  const platform::Charset& charset,
                                                                  const module::DataFormat& format,
                                                                  EvaluationContext& ctx) {
  if (format.binaryFormat()) {
    // A stream that is already seekable is used as it is; any other is converted by
    // SeekableStream::apply, which takes it over.
    if (auto* seekable = stream->asSeekable()) return Ref<SeekableStream>(seekable);
    return SeekableStream::apply(std::move(stream), ctx);
  }
  // The bytes are kept until the text is known to be faithful: a stream read to its end cannot
  // be read again for the binary answer.
  const std::vector<std::uint8_t> bytes =
      model::BinaryValues::getBytesFromInputStream(*stream, *ctx.serviceManager().memoryService(), true);
  std::u16string text = charset.decode(bytes);
  if (decodedFaithfully(text, bytes, charset)) return text;
  // The answer is binary here although the format is a text format, so callers have to handle both
  // alternatives of WriteResult.
  return Ref<SeekableStream>(makeRef<ByteArraySeekableStream>(std::move(bytes)));
}

}  // namespace corvane::core
