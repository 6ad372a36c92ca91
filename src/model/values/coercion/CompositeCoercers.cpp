#include "model/values/coercion/CompositeCoercers.h"

#include "model/values/Value.h"
#include "model/values/coercion/CoercionSupport.h"

namespace corvane::model {

ValueRef UnionValueCoercer::coerce(const ValueRef& value, const SchemaRef& schema,
                                   const parser::LocationCapable& location, EvaluationContext& ctx) const {
  for (std::size_t i = 0; i < members_.members.size(); ++i) {
    const ValueRef& member = members_.members[i];
    std::optional<ValueRef> result = attempt([&] {
      return members_.typeAt(i, ctx)->coercer(ctx)->coerce(value, member->schema(ctx), location, ctx);
    });
    if (result) return *std::move(result);
  }
  refuseCoercion(value, makeRef<const UnionType>(members_)->withSchema(schema), location, ctx);
}

ValueRef IntersectionValueCoercer::coerce(const ValueRef& value, const SchemaRef&,
                                          const parser::LocationCapable& location, EvaluationContext& ctx) const {
  ValueRef current = value;
  for (std::size_t i = 0; i < members_.members.size(); ++i) current = members_.typeAt(i, ctx)->coerce(current, location, ctx);
  return current;
}

}  // namespace corvane::model
