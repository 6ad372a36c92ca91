#include "module/core/urlencoded/UrlEncodedReader.h"

#include <vector>

#include "model/values/KeyValue.h"
#include "model/values/NullValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "module/core/text/TextInput.h"
#include "module/core/urlencoded/FormCodec.h"
#include "module/DataFormats.h"

namespace corvane::module {

const DataFormat& UrlEncodedReader::dataFormat() const { return builtInFormat<kUrlEncodedDataFormat>(); }

model::ValueRef UrlEncodedReader::doRead(const std::string&, model::EvaluationContext& ctx) {
  if (value_) return value_;
  const std::u16string body = readWholeText(*source_, true, ctx);
  std::vector<model::KeyValuePair> members;
  TimeLimitPoll timeLimit(ctx);
  for (auto& [name, value] : form::parse(body, source_->charset(), &timeLimit)) {
    members.emplace_back(makeRef<const model::MaterializedKeyValue>(model::QualifiedName(std::move(name))),
                         value ? model::StringValue::apply(std::move(*value)) : model::NullValue::instance());
  }
  value_ = model::ObjectValues::of(std::move(members));
  return value_;
}

}  // namespace corvane::module
