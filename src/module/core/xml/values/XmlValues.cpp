/*
 * Builds the values through which a text keeps its XML form until it is written: a string whose
 * schema marks it as CDATA, or a prefixed type name whose schema holds its binding.
 */
#include "module/core/xml/values/XmlValues.h"

#include "core/Immortal.h"
#include "model/structure/Schema.h"
#include "model/values/BooleanValue.h"

namespace corvane::module {

namespace {
model::ValueRef schemaText(std::u16string_view value) { return model::StringValue::apply(std::u16string(value)); }
}  // namespace

const model::SchemaRef& XmlTypes::cdataSchema() {
  // The static makes the schema once, at the first call and guarded by the language against
  // concurrent callers; each CDATA text then shares it.
  static const model::SchemaRef schema = core::immortal(new model::DefaultSchema(
      {model::SchemaProperty(schemaText(model::SchemaNames::CDATA_PROPERTY_NAME), model::BooleanValue::of(true))}));
  return schema;
}

model::SchemaRef XmlTypes::qnameRefValueType(const std::u16string& prefix, const std::u16string& uri) {
  return makeRef<const model::DefaultSchema>(std::vector<model::SchemaProperty>{
      model::SchemaProperty(schemaText(model::SchemaNames::NS_PREFIX_PROPERTY_NAME), schemaText(prefix)),
      model::SchemaProperty(schemaText(model::SchemaNames::NS_URI_PROPERTY_NAME), schemaText(uri))});
}

model::ValueRef xmlCDataValue(model::TextRef text) {
  return makeRef<const model::StringValue>(std::move(text), model::LocationProvider(), XmlTypes::cdataSchema());
}

model::ValueRef xmlCDataValue(std::u16string text) {
  return xmlCDataValue(model::StringCharSequence::make(std::move(text)));
}

// The base gets neither text nor schema, since the overrides answer from text_, prefix_ and uri_.
XmlQNameRefValue::XmlQNameRefValue(std::u16string text, std::u16string prefix, std::u16string uri)
    : model::TextValue({}, nullptr),
      text_(model::StringCharSequence::make(std::move(text))),
      prefix_(std::move(prefix)),
      uri_(std::move(uri)) {}

}  // namespace corvane::module
