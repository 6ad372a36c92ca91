#include "model/EvaluationContext.h"
#include "module/DataFormatFactories.h"
#include "module/DataFormats.h"
#include "module/core/properties/PropertiesFileReader.h"
#include "module/core/properties/PropertiesFileWriter.h"
#include "module/core/text/TextWriterSettings.h"

namespace corvane::module {

namespace {
constexpr std::string_view kPropertiesMimeTypes[] = {"*/x-host-properties", "*/properties"};
constexpr std::string_view kPropertiesExtensions[] = {".properties"};
}  // namespace

// Properties files. Its reader gives an object of strings in file order; its writer writes an
// object's members as sorted key=value lines after a comment line with the date.
constinit const DataFormatDescriptor kPropertiesDataFormat{
    .name = "properties",
    .defaultMimeType = "text/x-host-properties",
    .acceptedMimeTypes = kPropertiesMimeTypes,
    .fileExtensions = kPropertiesExtensions,
    .reader = readerOf<PropertiesFileReader>,
    .readerSettings = emptySettings,
    .writer = deferredWriter<PropertiesFileWriter, TextWriterSettings>,
    .writerSettings = settingsOf<TextWriterSettings>,
};

}  // namespace corvane::module
