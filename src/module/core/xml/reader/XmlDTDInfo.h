#pragma once

// The document type declaration of an XML input: the readers attach it to the document value as
// the schema property "docType", the writer turns that property back into a declaration.

#include <optional>
#include <string>

#include "model/values/ValueFwd.h"

namespace corvane::module {

struct XmlDTDInfo {
  std::u16string rootName;
  std::optional<std::u16string> systemId;
  std::optional<std::u16string> publicId;
  // The declarations between the brackets, as they stand in the input.
  std::optional<std::u16string> internalSubset;

  // A schema of one property "docType": an object of "rootName", then "publicId" and "systemId"
  // when present, then "internalSubset" when it is not blank.
  model::SchemaRef toSchemaValue() const;
  // "<!DOCTYPE " + root name, " PUBLIC \"p\" \"s\"" or " SYSTEM \"s\"" (a public id without a
  // system id is not written), " [" + internal subset + "]" when it is not empty, ">".
  std::u16string toDTDRawValue() const;
  // The record of a "docType" object: its String members of those names (a missing root name
  // is the empty text).
  static XmlDTDInfo apply(model::ObjectSeq& object, model::EvaluationContext& ctx);

  friend bool operator==(const XmlDTDInfo&, const XmlDTDInfo&) = default;
};

}  // namespace corvane::module
