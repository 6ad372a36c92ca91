#pragma once

#include "model/types/UnionType.h"
#include "model/values/Value.h"
#include "model/values/coercion/ValueCoercer.h"

namespace corvane::model {

// A union's coercer: the members' own coercers are tried in order, each with the member's own
// schema; the first that succeeds wins and later members are not looked at. A failure of any
// member is discarded; when all fail, the refusal names the union with its schema.
class UnionValueCoercer final : public ConvertingCoercer {
 public:
  explicit UnionValueCoercer(TypeMembers members) : members_(std::move(members)) {}

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                  Refusal refusal) const override;

 private:
  TypeMembers members_;
};

// An intersection's coercer: the value is coerced by each member's type in turn (the result of
// one is the input of the next); the first failure propagates. The schema is not used.
class IntersectionValueCoercer final : public ConvertingCoercer {
 public:
  explicit IntersectionValueCoercer(TypeMembers members) : members_(std::move(members)) {}

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                  Refusal refusal) const override;

 private:
  TypeMembers members_;
};

}  // namespace corvane::model
