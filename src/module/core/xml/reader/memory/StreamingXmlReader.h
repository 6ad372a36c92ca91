#pragma once

// The XML reader that reads its input once, front to back, while the value is used: its read
// ends at the root element's start tag, and every part of the value is read from the one parser
// when it is asked for. The input stays open until the execution ends.

#include "model/values/Value.h"
#include "module/core/xml/reader/XmlSourceReader.h"

namespace corvane::module {

class StreamingXmlReader final : public XmlSourceReader {
 public:
  using XmlSourceReader::XmlSourceReader;
  model::ValueRef doRead(const std::string& name, model::EvaluationContext& ctx) override;

 protected:
  void doReadRest(const std::string& name, model::EvaluationContext& ctx) override;

 private:
  model::ValueRef streamed_;  // the document of a read streamed by the engine's choice
};

}  // namespace corvane::module
