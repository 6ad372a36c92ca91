#include "module/core/xml/reader/memory/StreamingXmlReader.h"

#include "model/EvaluationContext.h"
#include "model/structure/ObjectSeq.h"
#include "module/core/xml/reader/memory/LazyXmlIterators.h"

namespace corvane::module {

model::ValueRef StreamingXmlReader::doRead(const std::string& name, model::EvaluationContext& ctx) {
  // Registered before anything the read opens, so that the execution's end stops the read-ahead
  // before it closes the input. None for a document runs read on several threads at once: its
  // thread would read the parser while they hold no lock.
  Ref<ValueReadAhead> ahead;
  if (!xmlReadShared(ctx)) ahead = ctx.registerCloseable(makeRef<ValueReadAhead>(StreamedXmlDocument::kReadAheadLimits));
  Ref<core::InputStream> input = source_->asInputStream(ctx);
  if (ahead) ahead->interrupts(input);
  auto document = makeRef<StreamedXmlDocument>(std::move(input), settings_, source_->charset(), ctx, std::move(ahead));
  document->failAsRead(getName(), name, outOfMemoryText(name), settings_->streamedByChoice());
  if (!settings_->streamedByChoice()) return document->parseContent(std::nullopt, false, true);
  streamed_ = document->parseContent(std::nullopt, false, true);
  return streamed_;
}

void StreamingXmlReader::doReadRest(const std::string&, model::EvaluationContext& ctx) {
  const model::ValueRef document = std::move(streamed_);
  if (!document) return;
  // The document's members (the root element, then nothing): taking each reads the one before to
  // its end, and the last, the end of the document.
  const model::Content content = document->evaluate(ctx);
  if (const auto* members = content.getIf<model::ObjectSeqRef>()) {
    for (auto it = (*members)->toIterator(ctx); it->hasNext();) it->next();
  }
}

}  // namespace corvane::module
