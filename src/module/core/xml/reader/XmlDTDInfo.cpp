/*
 * Carries a document type declaration between three forms: the record, a schema value and the text
 * of the declaration. toSchemaValue and apply use the same member names, so a change to one needs
 * the same change in the other. toDTDRawValue works from the record alone.
 */
#include "module/core/xml/reader/XmlDTDInfo.h"

#include "core/util/BinaryHelper.h"
#include "core/util/ObjectValueUtils.h"
#include "model/structure/Schema.h"
#include "model/values/KeyValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"

namespace corvane::module {

namespace {
model::ValueRef dtdText(std::u16string_view value) { return model::StringValue::apply(std::u16string(value)); }
}  // namespace

model::SchemaRef XmlDTDInfo::toSchemaValue() const {
  std::vector<model::KeyValuePair> members;
  // Appends one String member; the order of the calls below is the order of the members in the
  // object.
  auto add = [&](std::u16string_view name, const std::u16string& value) {
    members.emplace_back(makeRef<const model::MaterializedKeyValue>(model::QualifiedName(std::u16string(name))),
                         dtdText(value));
  };
  add(model::SchemaNames::DTD_ROOT_NAME, rootName);
  if (publicId) add(model::SchemaNames::DTD_PUBLIC_ID, *publicId);
  if (systemId) add(model::SchemaNames::DTD_SYSTEM_ID, *systemId);
  // A subset of white space alone is dropped here, while toDTDRawValue drops just the empty one: a
  // subset of one space prints as "[ ]" but has no member in the schema.
  if (internalSubset && !core::CharSequenceUtils::isBlank(*internalSubset)) {
    add(model::SchemaNames::DTD_INTERNAL_SUBSET, *internalSubset);
  }
  model::ValueRef object = makeRef<const model::MaterializedObjectValue>(
      makeRef<model::SeqObjectSeq>(std::make_shared<const std::vector<model::KeyValuePair>>(std::move(members)), true),
      model::LocationProvider(), nullptr);
  return model::SchemaNames::apply({model::SchemaProperty(dtdText(model::SchemaNames::DTD_DOC_TYPE), std::move(object))});
}

std::u16string XmlDTDInfo::toDTDRawValue() const {
  std::u16string out = u"<!DOCTYPE " + rootName;
  // XML allows a public id only together with a system id, hence the outer test. Root "note",
  // public id "p" and system id "n.dtd" give <!DOCTYPE note PUBLIC "p" "n.dtd">; without the
  // system id the result is <!DOCTYPE note>.
  if (systemId) {
    if (publicId) {
      out += u" PUBLIC \"" + *publicId + u"\" \"" + *systemId + u"\"";
    } else {
      out += u" SYSTEM \"" + *systemId + u"\"";
    }
  }
  if (internalSubset && !internalSubset->empty()) out += u" [" + *internalSubset + u"]";
  out += u">";
  return out;
}

XmlDTDInfo XmlDTDInfo::apply(model::ObjectSeq& object, model::EvaluationContext& ctx) {
  using core::ObjectValueUtils;
  XmlDTDInfo info;
  info.rootName = ObjectValueUtils::selectString(object, model::SchemaNames::DTD_ROOT_NAME, ctx).value_or(u"");
  // The three optional parts stay absent when not found, unlike the root name, because
  // toDTDRawValue decides by their presence what to write.
  info.publicId = ObjectValueUtils::selectString(object, model::SchemaNames::DTD_PUBLIC_ID, ctx);
  info.systemId = ObjectValueUtils::selectString(object, model::SchemaNames::DTD_SYSTEM_ID, ctx);
  info.internalSubset = ObjectValueUtils::selectString(object, model::SchemaNames::DTD_INTERNAL_SUBSET, ctx);
  return info;
}

}  // namespace corvane::module
