/*
 * Builds the text of an XML position and the error for a namespace id that was not found, which
 * has no place in an input because the id comes from a writer option.
 */
#include "module/core/xml/exception/XmlExceptions.h"

namespace corvane::module {

std::string XmlLocation::locationString() const {
  return "[row,col]: [" + std::to_string(line_) + "," + std::to_string(column_) + "]";
}

XmlInvalidPrefixIdException::XmlInvalidPrefixIdException(std::string id)
    : core::LocatedExecutionException(parser::UnknownLocation::ref()), id_(std::move(id)) {}

std::string XmlInvalidPrefixIdException::message() const {
  return "Unable to find declared namespace with id `" + id_ +
         "`, required by the Xml writer property `writeDeclaredNamespaces`.";
}

}  // namespace corvane::module
