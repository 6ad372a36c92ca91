#pragma once

#include "model/values/Value.h"
#include "module/core/common/WholeInputReader.h"

namespace corvane::module {

// Reads an input as one binary value over its stream (re-readable when the stream is, else read
// once), with the schema property "encoding" naming the source's charset. Every read answers
// the same value.
class OctetStreamReader final : public WholeInputReader {
 public:
  using WholeInputReader::WholeInputReader;

  const DataFormat& dataFormat() const override;
  model::ValueRef doRead(const std::string& name, model::EvaluationContext& ctx) override;
};

}  // namespace corvane::module
