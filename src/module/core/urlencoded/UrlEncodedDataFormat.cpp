#include "model/EvaluationContext.h"
#include "module/DataFormatFactories.h"
#include "module/DataFormats.h"
#include "module/core/text/TextWriterSettings.h"
#include "module/core/urlencoded/UrlEncodedReader.h"
#include "module/core/urlencoded/UrlEncodedWriter.h"

namespace corvane::module {

namespace {
constexpr std::string_view kUrlEncodedMimeTypes[] = {"application/x-www-form-urlencoded"};
constexpr std::string_view kUrlEncodedExtensions[] = {".urlencoded"};
}  // namespace

// URL-encoded form bodies. Its reader gives an object of strings and nulls in body order; its
// writer writes an object's members as pairs, arrays as repeated pairs.
constinit const DataFormatDescriptor kUrlEncodedDataFormat{
    .name = "urlencoded",
    .defaultMimeType = "application/x-www-form-urlencoded",
    .acceptedMimeTypes = kUrlEncodedMimeTypes,
    .fileExtensions = kUrlEncodedExtensions,
    .reader = readerOf<UrlEncodedReader>,
    .readerSettings = emptySettings,
    .writer = deferredWriter<UrlEncodedWriter, TextWriterSettings>,
    .writerSettings = settingsOf<TextWriterSettings>,
};

}  // namespace corvane::module
