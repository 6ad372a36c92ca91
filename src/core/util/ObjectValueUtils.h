#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/values/Content.h"
#include "model/values/ValueFwd.h"

namespace corvane::model {
class EvaluationContext;
}

namespace corvane::core {

// Reads one field of an options object by its local name (namespaces are not compared; the first
// member of the name wins) and converts it with the language's coercions, reported at the
// field's value. A missing field is absent, never a failure; a field the conversion refuses fails
// with the coercion's own error.
class ObjectValueUtils {
 public:
  using Ctx = model::EvaluationContext;

  // The field's value itself, not evaluated.
  static std::optional<model::ValueRef> select(model::ObjectSeq& object, std::u16string_view field, Ctx& ctx);
  static std::optional<std::u16string> selectString(model::ObjectSeq& object, std::u16string_view field, Ctx& ctx);
  static std::optional<bool> selectBoolean(model::ObjectSeq& object, std::u16string_view field, Ctx& ctx);
  // The number's toInt, unchecked.
  static std::optional<std::int32_t> selectInt(model::ObjectSeq& object, std::u16string_view field, Ctx& ctx);
  static std::optional<model::Number> selectNumber(model::ObjectSeq& object, std::u16string_view field, Ctx& ctx);
  static std::optional<model::ObjectSeqRef> selectObject(model::ObjectSeq& object, std::u16string_view field, Ctx& ctx);
  // The binary's byte stream.
  static std::optional<model::BinaryRef> selectInputStream(model::ObjectSeq& object, std::u16string_view field,
                                                           Ctx& ctx);
  static std::optional<model::FunctionValueRef> selectFunction(model::ObjectSeq& object, std::u16string_view field,
                                                               Ctx& ctx);
  // Each element as text, in order; the first element that cannot be converted fails the read.
  static std::optional<std::vector<std::u16string>> selectStringSeq(model::ObjectSeq& object,
                                                                   std::u16string_view field, Ctx& ctx);
  // Each member's local key name to its evaluated value; a later member replaces an earlier one
  // of the same name.
  static std::optional<std::map<std::u16string, model::Content>> selectStringAnyMap(model::ObjectSeq& object,
                                                                                   std::u16string_view field,
                                                                                   Ctx& ctx);
};

}  // namespace corvane::core
