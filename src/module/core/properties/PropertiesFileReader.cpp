#include "module/core/properties/PropertiesFileReader.h"

#include <vector>

#include "model/values/KeyValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "module/core/properties/PropertiesCodec.h"
#include "module/DataFormats.h"
#include "module/core/text/TextInput.h"

namespace corvane::module {

const DataFormat& PropertiesFileReader::dataFormat() const { return builtInFormat<kPropertiesDataFormat>(); }

model::ValueRef PropertiesFileReader::doRead(const std::string&, model::EvaluationContext& ctx) {
  std::vector<model::KeyValuePair> members;
  TimeLimitPoll timeLimit(ctx);
  for (auto& [key, value] : properties::parse(readWholeText(*source_, false, ctx), &timeLimit)) {
    members.emplace_back(makeRef<const model::MaterializedKeyValue>(model::QualifiedName(std::move(key))),
                         model::StringValue::apply(std::move(value)));
  }
  return model::ObjectValues::of(std::move(members));
}

}  // namespace corvane::module
