#pragma once

// The schemas through which the XML readers and the writer agree on a text's XML form, and the
// string values that carry them: a text read from CDATA, and an xsi:type attribute that names a
// type by a prefixed name bound at its element.

#include <string>

#include "model/values/Content.h"
#include "model/values/StringValue.h"

namespace corvane::module {

struct XmlTypes {
  // The process-wide schema of one property, "cdata" = true.
  static const model::SchemaRef& cdataSchema();
  // A new schema of "nsPrefix" = prefix and "nsUri" = uri, both Strings, in this order.
  static model::SchemaRef qnameRefValueType(const std::u16string& prefix, const std::u16string& uri);
};

// A text that stood in a CDATA section: a plain string that carries the CDATA schema, so that
// the XML writer writes it as CDATA again.
model::ValueRef xmlCDataValue(model::TextRef text);
model::ValueRef xmlCDataValue(std::u16string text);

// The text of an xsi:type attribute whose prefix is bound to a namespace at its element (the
// text as written, "ns0:Order"). A String for everything else; its schema, made anew on every
// call, holds the prefix and the namespace URI.
class XmlQNameRefValue final : public model::TextValue {
 public:
  XmlQNameRefValue(std::u16string text, std::u16string prefix, std::u16string uri);

  const std::u16string& prefix() const noexcept { return prefix_; }
  const std::u16string& uri() const noexcept { return uri_; }
  std::string toString() const override { return text_->toUtf8(); }
  model::Content evaluate(model::EvaluationContext&) const override { return text_; }
  std::int32_t hashCode(model::EvaluationContext&) const override { return text_->hashCode(); }
  model::SchemaRef schema(model::EvaluationContext&) const override { return XmlTypes::qnameRefValueType(prefix_, uri_); }

 protected:
  model::TextRef textOf(model::EvaluationContext&) const override { return text_; }
  const model::CharSequence* heldText() const noexcept override { return text_.get(); }

 private:
  model::TextRef text_;
  std::u16string prefix_;
  std::u16string uri_;
};

}  // namespace corvane::module
