#pragma once

// The CSV parser of one forward pass: records handed out one at a time, in input order, each
// field a string made when it is read. The header is read when the parser is made.

#include <optional>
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
  // The field texts of the next record, or none at the end of input.
  bool parseNext(std::vector<model::ValueRef>& fields);

  // Each record's values in sized blocks of their own, freed with the record's last value.
  core::ObjectBlocks blocks_;
  std::optional<std::vector<model::ValueRef>> pending_;
};

}  // namespace corvane::module
