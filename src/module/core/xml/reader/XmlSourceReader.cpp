/*
 * Ties readers derived from XmlSourceReader to the built-in XML data format.
 */
#include "module/core/xml/reader/XmlSourceReader.h"

#include "module/DataFormats.h"

namespace corvane::module {

const DataFormat& XmlSourceReader::dataFormat() const { return builtInFormat<kXmlDataFormat>(); }

}  // namespace corvane::module
