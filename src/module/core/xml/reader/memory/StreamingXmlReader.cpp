#include "module/core/xml/reader/memory/StreamingXmlReader.h"

#include "module/core/xml/reader/memory/LazyXmlIterators.h"

namespace corvane::module {

model::ValueRef StreamingXmlReader::doRead(const std::string&, model::EvaluationContext& ctx) {
  auto document = makeRef<StreamedXmlDocument>(source_->asInputStream(ctx), settings_, source_->charset(), ctx);
  return document->parseContent(std::nullopt, false, true);
}

}  // namespace corvane::module
