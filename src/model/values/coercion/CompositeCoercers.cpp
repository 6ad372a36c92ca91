/*
 * Converts a value to a union or an intersection by handing it to the members' own coercions in
 * member order. The union stops at the first member that succeeds, while the intersection feeds
 * each result into the next member until one fails. The Refusal passed in decides whether a
 * failure is thrown or answered as absent.
 */
#include "model/values/coercion/CompositeCoercers.h"

#include "model/values/Value.h"
#include "model/values/coercion/CoercionSupport.h"

namespace corvane::model {

std::optional<ValueRef> UnionValueCoercer::convert(const ValueRef& value, const SchemaRef& schema,
                                                   const parser::LocationCapable& location, EvaluationContext& ctx,
                                                   Refusal refusal) const {
  for (std::size_t i = 0; i < members_.members.size(); ++i) {
    const ValueRef& member = members_.members[i];
    // Any failure of a member skips it, not only a refusal.
    std::optional<ValueRef> result = attempt([&] {
      return members_.typeAt(i, ctx)->coercer(ctx)->tryCoerce(value, member->schema(ctx), location, ctx);
    });
    if (result) return result;
  }
  // A union without members gets here at once, so it refuses whatever value it is given.
  return refused(refusal, [&] {
    refuseCoercion(value, makeRef<const UnionType>(members_)->withSchema(schema), location, ctx);
  });
}

std::optional<ValueRef> IntersectionValueCoercer::convert(const ValueRef& value, const SchemaRef&,
                                                          const parser::LocationCapable& location,
                                                          EvaluationContext& ctx, Refusal refusal) const {
  // With no members the loop does not run and the value comes back unchanged.
  ValueRef current = value;
  for (std::size_t i = 0; i < members_.members.size(); ++i) {
    const TypeRef member = members_.typeAt(i, ctx);
    // Under Raise the error comes from the failing member's own coerce, so no refusal is built
    // here for the intersection.
    if (refusal == Refusal::Raise) {
      current = member->coerce(current, location, ctx);
      continue;
    }
    std::optional<ValueRef> next = member->tryCoerce(current, location, ctx);
    if (!next) return std::nullopt;
    current = *std::move(next);
  }
  return current;
}

}  // namespace corvane::model
