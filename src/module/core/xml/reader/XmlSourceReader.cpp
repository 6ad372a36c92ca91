#include "module/core/xml/reader/XmlSourceReader.h"

#include "module/core/xml/XmlDataFormat.h"

namespace corvane::module {

const DataFormat& XmlSourceReader::dataFormat() const { return XmlDataFormat::instance(); }

}  // namespace corvane::module
