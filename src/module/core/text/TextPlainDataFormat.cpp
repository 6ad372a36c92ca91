#include "model/EvaluationContext.h"
#include "module/DataFormatFactories.h"
#include "module/DataFormats.h"
#include "module/core/text/TextOutputWriter.h"
#include "module/core/text/TextPlainReader.h"
#include "module/core/text/TextWriterSettings.h"

namespace corvane::module {

namespace {
constexpr std::string_view kTextPlainMimeTypes[] = {"text/plain"};
constexpr std::string_view kTextPlainExtensions[] = {".txt"};
}  // namespace

// Plain text. Its reader gives the whole input as one string; its writer writes a value's String
// coercion, nothing for null.
constinit const DataFormatDescriptor kTextPlainDataFormat{
    .name = "text",
    .defaultMimeType = "text/plain",
    .acceptedMimeTypes = kTextPlainMimeTypes,
    .fileExtensions = kTextPlainExtensions,
    .reader = readerOf<TextPlainReader>,
    .readerSettings = emptySettings,
    .writer = deferredWriter<TextPlainWriter, TextWriterSettings>,
    .writerSettings = settingsOf<TextWriterSettings>,
};

}  // namespace corvane::module
