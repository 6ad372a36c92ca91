/*
 * Each read decodes the whole input to UTF-16, has the properties codec split it into entries, and
 * turns those into an object value. Order and repeated keys are settled by the codec, so members
 * are built one for one.
 */
#include "module/core/properties/PropertiesFileReader.h"

#include <string>
#include <vector>

#include "core/ObjectBlocks.h"
#include "model/values/InlineStringValue.h"
#include "model/values/KeyValue.h"
#include "model/values/ObjectValue.h"
#include "module/core/properties/PropertiesCodec.h"
#include "module/DataFormats.h"
#include "module/core/text/TextInput.h"

namespace corvane::module {

const DataFormat& PropertiesFileReader::dataFormat() const { return builtInFormat<kPropertiesDataFormat>(); }

model::ValueRef PropertiesFileReader::doRead(const std::string&, model::EvaluationContext& ctx) {
  TimeLimitPoll timeLimit(ctx);
  const std::u16string text = readWholeText(*source_, false, ctx);
  // The entries are views into text or into their own texts, so both locals must stay alive until
  // the loop below has built the last member.
  const properties::Entries entries = properties::parse(text, &timeLimit);
  std::vector<model::KeyValuePair> members;
  members.reserve(entries.list.size());
  // Keys and strings side by side in blocks, a string's text in its value's room.
  core::ObjectBlocks blocks;
  for (const auto& [key, value] : entries.list) {
    members.emplace_back(blocks.make<const model::MaterializedKeyValue>(model::QualifiedName(std::u16string(key))),
                         model::inlineStringValue(blocks, value.data(), value.size()));
  }
  return model::ObjectValues::of(std::move(members));
}

}  // namespace corvane::module
