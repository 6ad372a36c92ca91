#include "module/core/csv/reader/parser/StreamingCSVParser.h"

#include "core/exception/ExecutionException.h"
#include "model/values/ObjectValue.h"
#include "module/core/csv/exception/CSVParsingException.h"
#include "module/core/csv/reader/parser/IndexedCSVParser.h"

namespace corvane::module {

StreamingCSVParser::StreamingCSVParser(Ref<SourceReader> reader, Ref<const CSVSettings> settings,
                                       model::EvaluationContext& ctx)
    : CSVParser(std::move(reader), settings, ctx) {
  processHeaderSteps();
  headerHandles_.reset(header_);
}

bool StreamingCSVParser::hasNext() {
  if (pending_) return true;
  ends_.clear();
  if (!parseRecord([&](const Entry& entry) { ends_.push_back(checkedEnd(entry.textEnd)); })) {
    return false;
  }
  pending_ = true;
  return true;
}

model::ValueRef StreamingCSVParser::next() {
  if (!hasNext()) throw CSVParsingException("No more csv items to process.", nullptr);
  pending_ = false;
  const std::u16string_view units = recordUnits();
  auto seq = blocks_.makeWithRoom<StreamedCSVObjectSeq>(StreamedCSVObjectSeq::roomFor(ends_.size(), units.size()),
                                                        headerHandles_.take(), std::span<const std::uint32_t>(ends_), units);
  model::ValueRef record = blocks_.make<const model::ObjectSeqObjectValue>(std::move(seq));
  blocks_.endGroup();
  return record;
}

}  // namespace corvane::module
