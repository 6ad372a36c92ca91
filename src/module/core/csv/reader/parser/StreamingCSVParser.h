#pragma once

// The CSV parser of one forward pass: records handed out one at a time, in input order, each one
// object holding its field texts. The header is read when the parser is made.

#include <cstdint>
#include <vector>

#include "core/ObjectBlocks.h"
#include "model/structure/Iterator.h"
#include "model/values/Value.h"
#include "module/core/csv/reader/parser/CSVParser.h"

namespace corvane::module {

class StreamingCSVParser final : public model::Iterator<model::ValueRef>, public CSVParser {
 public:
  StreamingCSVParser(Ref<SourceReader> reader, Ref<const CSVSettings> settings, model::EvaluationContext& ctx);

  bool hasNext() override;
  // The next record; past the last, CSVParsingException "No more csv items to process.".
  model::ValueRef next() override;

 private:
  // Each record and its value in sized blocks of their own, freed with the record's last value.
  core::ObjectBlocks blocks_;
  // The header's handles for the records, taken without a counted step each.
  core::HandleBank<const CsvHeader> headerHandles_;
  // Where each field of the record scanned ahead ends in the parser's record units.
  std::vector<std::uint32_t> ends_;
  bool pending_ = false;
};

}  // namespace corvane::module
