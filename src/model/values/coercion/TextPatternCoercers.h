#pragma once

#include "core/Ref.h"
#include "model/values/coercion/ValueCoercer.h"

namespace corvane::model {

// To Regex: a regular expression re-wrapped, or the text of a String, Key or Name compiled
// without flags (PatternSyntaxException at the caller's location when it does not compile).
class RegexCoercer final : public ConvertingCoercer {
 public:
  static const Ref<const RegexCoercer>& instance();

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                  Refusal refusal) const override;
};

// To Uri: a URI re-wrapped, or a String parsed as a URI reference (relative ones included). A
// text that is not a URI is refused with the parser's reason as the cause.
class UriCoercer final : public ConvertingCoercer {
 public:
  static const Ref<const UriCoercer>& instance();

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                  Refusal refusal) const override;
};

}  // namespace corvane::model
