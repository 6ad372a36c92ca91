#include "model/EvaluationContext.h"
#include "module/DataFormatFactories.h"
#include "module/DataFormats.h"
#include "module/core/csv/reader/CSVReader.h"
#include "module/core/csv/writer/CSVWriter.h"

namespace corvane::module {

namespace {
constexpr std::string_view kCsvMimeTypes[] = {"*/csv"};
constexpr std::string_view kCsvExtensions[] = {".csv"};
}  // namespace

// CSV, with no charset of its own. Its reader gives an array of records; its writer is a deferred
// writer around a CSVWriter.
constinit const DataFormatDescriptor kCSVDataFormat{
    .name = "csv",
    .defaultMimeType = "application/csv",
    .acceptedMimeTypes = kCsvMimeTypes,
    .fileExtensions = kCsvExtensions,
    .reader = readerWithSettings<CSVReader, CSVReaderSettings>,
    .readerSettings = settingsOf<CSVReaderSettings>,
    .writer = deferredWriter<CSVWriter, CSVWriterSettings>,
    .writerSettings = settingsOf<CSVWriterSettings>,
};

}  // namespace corvane::module
