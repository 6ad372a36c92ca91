#pragma once

// The XML reader that builds the whole value at once: the document object, whose one member is
// the root element; an element is a member whose key holds its name and attributes and whose
// value is an object of its child elements (with "__text" members for its text), its text, or
// null. This mapping is the one every XML reader gives.

#include "module/core/xml/reader/XmlSourceReader.h"

namespace corvane::module {

class InMemoryXmlReader final : public XmlSourceReader {
 public:
  using XmlSourceReader::XmlSourceReader;
  // Reads the input whole and closes it at once, whatever the outcome.
  model::ValueRef doRead(const std::string& name, model::EvaluationContext& ctx) override;
};

}  // namespace corvane::module
