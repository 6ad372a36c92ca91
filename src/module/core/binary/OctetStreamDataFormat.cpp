#include "model/EvaluationContext.h"
#include "module/DataFormatFactories.h"
#include "module/DataFormats.h"
#include "module/core/binary/OctetStreamReader.h"
#include "module/core/binary/OctetStreamWriter.h"

namespace corvane::module {

namespace {
constexpr std::string_view kOctetStreamMimeTypes[] = {"application/octet-stream", "application/x-binary"};
constexpr std::string_view kOctetStreamExtensions[] = {".bin"};
}  // namespace

// Binary content. Its reader gives one binary value over the input, not copied; its writer copies
// a value's bytes through one buffer.
constinit const DataFormatDescriptor kOctetStreamDataFormat{
    .name = "binary",
    .defaultMimeType = "application/octet-stream",
    .acceptedMimeTypes = kOctetStreamMimeTypes,
    .fileExtensions = kOctetStreamExtensions,
    .binaryFormat = true,
    .reader = readerOf<OctetStreamReader>,
    .readerSettings = emptySettings,
    .writer = deferredWriter<OctetStreamWriter, OctetStreamWriterSettings>,
    .writerSettings = settingsOf<OctetStreamWriterSettings>,
};

}  // namespace corvane::module
