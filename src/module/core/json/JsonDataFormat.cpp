#include "model/EvaluationContext.h"
#include "module/DataFormatFactories.h"
#include "module/DataFormats.h"
#include "module/core/json/reader/JsonReader.h"
#include "module/core/json/writer/JsonWriter.h"

namespace corvane::module {

namespace {
constexpr std::string_view kJsonMimeTypes[] = {"*/json", "*/*+json"};
constexpr std::string_view kJsonExtensions[] = {".json"};
}  // namespace

// JSON. Its reader chooses the streaming, in-memory or indexed read; its writer is a deferred
// writer around a JsonWriter.
constinit const DataFormatDescriptor kJsonDataFormat{
    .name = "json",
    .defaultMimeType = "application/json",
    .acceptedMimeTypes = kJsonMimeTypes,
    .fileExtensions = kJsonExtensions,
    .defaultCharset = "UTF-8",
    .reader = readerWithSettings<JsonReader, JsonSettings>,
    .readerSettings = settingsOf<JsonSettings>,
    .writer = deferredWriter<JsonWriter, JsonWriterSettings>,
    .writerSettings = settingsOf<JsonWriterSettings>,
};

}  // namespace corvane::module
