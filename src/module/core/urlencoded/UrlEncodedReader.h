#pragma once

#include "model/values/Value.h"
#include "module/core/common/WholeInputReader.h"

namespace corvane::module {

// Reads a whole form body into one object, read once and kept: every member a string, or null
// for a segment without "=", in body order with repeated names kept; the body's text held, its
// members made as they are visited (FormObjectSeq).
class UrlEncodedReader final : public WholeInputReader {
 public:
  using WholeInputReader::WholeInputReader;

  const DataFormat& dataFormat() const override;
  model::ValueRef doRead(const std::string& name, model::EvaluationContext& ctx) override;
};

}  // namespace corvane::module
