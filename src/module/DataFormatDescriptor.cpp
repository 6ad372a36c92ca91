/*
 * Turns a descriptor into a working format. Construction checks and converts the descriptive
 * values, so a bad media type or charset fails there and not at first use; the factories are
 * merely stored, and are called with this format object when a reader, writer or settings object
 * is wanted.
 */
#include "module/DataFormatDescriptor.h"

#include <stdexcept>

#include "module/reader/Reader.h"
#include "module/reader/SourceProvider.h"
#include "module/writer/Writer.h"

namespace corvane::module {

namespace {

std::vector<parser::MimeType> parsedAll(std::span<const std::string_view> texts) {
  std::vector<parser::MimeType> parsed;
  parsed.reserve(texts.size());
  for (std::string_view text : texts) parsed.push_back(parser::MimeType::fromSimpleString(text));
  return parsed;
}

// Returns its argument so that the check can sit inside the first member initialiser. As name_ is
// declared first, it runs before any media type is parsed or the charset is looked up.
const DataFormatDescriptor& checked(const DataFormatDescriptor& descriptor) {
  if (descriptor.acceptedMimeTypes.empty()) {
    throw std::invalid_argument("The data format `" + std::string(descriptor.name) +
                                "` declares no accepted media type");
  }
  return descriptor;
}

const platform::Charset* charsetOf(const DataFormatDescriptor& descriptor) {
  // No charset name is a valid choice and gives null, whereas a name that does not resolve is an
  // error.
  if (descriptor.defaultCharset.empty()) return nullptr;
  if (const platform::Charset* charset = platform::Charset::forName(descriptor.defaultCharset)) return charset;
  throw std::invalid_argument("Unsupported charset `" + std::string(descriptor.defaultCharset) +
                              "` of the data format `" + std::string(descriptor.name) + "`");
}

}  // namespace

DescribedDataFormat::DescribedDataFormat(const DataFormatDescriptor& descriptor)
    : name_(checked(descriptor).name),
      defaultMimeType_(parser::MimeType::fromSimpleString(descriptor.defaultMimeType)),
      accepted_(parsedAll(descriptor.acceptedMimeTypes)),
      fileExtensions_(descriptor.fileExtensions.begin(), descriptor.fileExtensions.end()),
      binaryFormat_(descriptor.binaryFormat),
      defaultCharset_(charsetOf(descriptor)),
      reader_(descriptor.reader),
      readerSettings_(descriptor.readerSettings),
      writer_(descriptor.writer),
      writerSettings_(descriptor.writerSettings) {}

Ref<Reader> DescribedDataFormat::reader(Ref<SourceProvider> source, model::EvaluationContext& ctx) const {
  // The factory gets this object so that it can call createReaderSettings on it, as
  // readerWithSettings does.
  return reader_(*this, std::move(source), ctx);
}

Ref<Writer> DescribedDataFormat::writer(const TargetProvider::Target& target, std::optional<parser::MimeType> mimeType,
                                        model::EvaluationContext& ctx) const {
  // The media type is passed on as received, even when absent; what it means is up to the factory,
  // and deferredWriter ignores it.
  return writer_(*this, target, std::move(mimeType), ctx);
}

}  // namespace corvane::module
