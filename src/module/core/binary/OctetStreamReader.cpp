/*
 * Wraps the source's stream in a binary value on the first read and keeps that value for later
 * ones.
 */
#include "module/core/binary/OctetStreamReader.h"

#include "model/structure/Schema.h"
#include "model/values/BinaryValue.h"
#include "model/values/StringValue.h"
#include "module/DataFormats.h"

namespace corvane::module {

const DataFormat& OctetStreamReader::dataFormat() const { return builtInFormat<kOctetStreamDataFormat>(); }

model::ValueRef OctetStreamReader::doRead(const std::string&, model::EvaluationContext& ctx) {
  // Keeps the stream from being requested again, which matters for input that can be read only
  // once. The name argument has no influence.
  if (value_) return value_;
  model::SchemaRef schema = model::SchemaNames::apply({model::SchemaProperty(
      model::StringValue::apply(std::u16string(model::SchemaNames::ENCODING_PROPERTY_NAME)),
      model::StringValue::fromUtf8(source_->charset().name()))});
  value_ = model::BinaryValues::apply(source_->asInputStream(ctx), {}, std::move(schema), ctx);
  return value_;
}

}  // namespace corvane::module
