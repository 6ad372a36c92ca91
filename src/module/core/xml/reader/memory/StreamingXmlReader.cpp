#include "module/core/xml/reader/memory/StreamingXmlReader.h"

#include "model/EvaluationContext.h"
#include "module/core/xml/reader/memory/LazyXmlIterators.h"

namespace corvane::module {

model::ValueRef StreamingXmlReader::doRead(const std::string&, model::EvaluationContext& ctx) {
  // Registered before anything the read opens, so that the execution's end stops the read-ahead
  // before it closes the input.
  auto ahead = ctx.registerCloseable(makeRef<ValueReadAhead>(StreamedXmlDocument::kReadAheadLimits));
  Ref<core::InputStream> input = source_->asInputStream(ctx);
  ahead->interrupts(input);
  auto document = makeRef<StreamedXmlDocument>(std::move(input), settings_, source_->charset(), ctx, std::move(ahead));
  return document->parseContent(std::nullopt, false, true);
}

}  // namespace corvane::module
