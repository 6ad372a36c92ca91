#pragma once

#include "model/values/Value.h"
#include "module/core/common/WholeInputReader.h"

namespace corvane::module {

// Reads a properties file into an object of strings, one member per distinct key in the order
// the keys first appear; a key given again takes the later value. Every read parses the input again.
class PropertiesFileReader final : public WholeInputReader {
 public:
  using WholeInputReader::WholeInputReader;

  const DataFormat& dataFormat() const override;
  model::ValueRef doRead(const std::string& name, model::EvaluationContext& ctx) override;
};

}  // namespace corvane::module
