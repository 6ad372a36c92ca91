#include "model/EvaluationContext.h"
#include "module/DataFormatFactories.h"
#include "module/DataFormats.h"
#include "module/core/multipart/MultiPartReader.h"
#include "module/core/multipart/MultiPartSettings.h"
#include "module/core/multipart/MultiPartWriter.h"

namespace corvane::module {

namespace {

constexpr std::string_view kMultiPartMimeTypes[] = {"multipart/*"};
constexpr std::string_view kMultiPartExtensions[] = {".multipart"};

// The deferred writer around a MultiPartWriter, which writes the output media type (its boundary
// parameter) or, without one, the format's default.
Ref<Writer> multiPartWriter(const DataFormat& format, const TargetProvider::Target& target,
                            std::optional<parser::MimeType> mimeType, model::EvaluationContext& ctx) {
  Ref<model::EvaluationContext> context(&ctx);
  parser::MimeType output = mimeType.value_or(format.defaultMimeType());
  return DeferredWriter::apply(
      [context, output](const Ref<TargetProvider>& provider, const Ref<Settings>& settings) -> Ref<Writer> {
        return MultiPartWriter::apply(provider, output, staticRefCast<MultiPartWriterSettings>(settings), *context);
      },
      TargetProvider::apply(target), format.createWriterSettings());
}

}  // namespace

// MIME multipart bodies. Its reader gives an object of the preamble and the parts, each with its
// headers and its content read on first use; its writer writes such an object.
constinit const DataFormatDescriptor kMultiPartDataFormat{
    .name = "multipart",
    .defaultMimeType = "multipart/form-data",
    .acceptedMimeTypes = kMultiPartMimeTypes,
    .fileExtensions = kMultiPartExtensions,
    .binaryFormat = true,
    .reader = readerWithSettings<MultiPartReader, MultiPartReaderSettings>,
    .readerSettings = settingsOf<MultiPartReaderSettings>,
    .writer = multiPartWriter,
    .writerSettings = settingsOf<MultiPartWriterSettings>,
};

}  // namespace corvane::module
