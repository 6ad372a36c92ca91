#pragma once

#include "model/values/Value.h"
#include "module/core/common/WholeInputReader.h"

namespace corvane::module {

// Reads a whole input as one string in the source's charset. A large UTF-8 input, with lazily read
// texts on, stays a text decoded as it is read, over an input left open until the execution ends;
// otherwise the input is closed once read. Every read answers the same value.
class TextPlainReader final : public WholeInputReader {
 public:
  using WholeInputReader::WholeInputReader;

  const DataFormat& dataFormat() const override;
  model::ValueRef doRead(const std::string& name, model::EvaluationContext& ctx) override;
};

}  // namespace corvane::module
