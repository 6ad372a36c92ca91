#include "module/core/csv/reader/parser/StreamingCSVParser.h"

#include "core/exception/ExecutionException.h"
#include "model/structure/InlineCharSequence.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "module/core/csv/exception/CSVParsingException.h"

namespace corvane::module {

StreamingCSVParser::StreamingCSVParser(Ref<SourceReader> reader, Ref<const CSVSettings> settings,
                                       model::EvaluationContext& ctx)
    : CSVParser(std::move(reader), settings, ctx) {
  processHeaderSteps();
}

bool StreamingCSVParser::parseNext(std::vector<model::ValueRef>& fields) {
  fields.reserve(static_cast<std::size_t>(header_->size()));
  return parseRecord([&](const Entry&) { fields.push_back(model::StringValue::apply(entryText())); });
}

bool StreamingCSVParser::hasNext() {
  if (pending_) return true;
  std::vector<model::ValueRef> fields;
  if (!parseNext(fields)) return false;
  pending_ = std::move(fields);
  return true;
}

model::ValueRef StreamingCSVParser::next() {
  if (!hasNext()) throw CSVParsingException("No more csv items to process.", nullptr);
  auto seq = blocks_.make<StreamedCSVObjectSeq>(header_, std::move(*pending_));
  pending_.reset();
  model::ValueRef record = blocks_.make<const model::ObjectSeqObjectValue>(std::move(seq));
  blocks_.endGroup();
  return record;
}

}  // namespace corvane::module
