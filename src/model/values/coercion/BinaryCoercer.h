#pragma once

#include "model/values/coercion/ValueCoercer.h"

namespace corvane::model {

// Converts to Binary: a binary shares its stream, a number becomes its low-order byte, a text
// becomes bytes by the target schema: "base" 64 (Base64, decoded as a stream when the text is a
// buffered sequence and base64ChunksEnabled is on), "base" 16 (hexadecimal), otherwise encoded
// in the "encoding" character set or the context's default one. Results carry the caller's
// location and the target schema. One shared, stateless instance.
class BinaryCoercer final : public ConvertingCoercer {
 public:
  static const Ref<const BinaryCoercer>& instance();

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                  Refusal refusal) const override;
};

}  // namespace corvane::model
