/*
 * Connects each coercer kind listed here to a function that supplies its coercer for a given
 * target type. Stateless coercers come back as shared instances; those that depend on the target's
 * literal, members or base are built from it when asked for.
 */
#include "model/values/coercion/CoercerRegistration.h"

#include "core/Casting.h"
#include "core/Immortal.h"
#include "model/types/ExtendedType.h"
#include "model/types/SimpleTypes.h"
#include "model/types/TypeCoercers.h"
#include "model/types/UnionType.h"
#include "model/values/coercion/CompositeCoercers.h"
#include "model/values/coercion/NumberCoercer.h"
#include "model/values/coercion/SimpleCoercers.h"
#include "model/values/coercion/StringCoercer.h"

namespace corvane::model {

namespace {

// Both arguments go unused; they are there so that the function has the same signature as the
// factories that do read the target.
template <class C>
ValueCoercerRef singleton(const Type&, EvaluationContext&) {
  return C::instance();
}

// The coercer of a literal-capable type with the target's literal (none for another type). The
// plain type's coercer holds nothing and is shared, so that asking for it allocates nothing.
template <class Target, class Coercer>
ValueCoercerRef withLiteral(const Type& target, EvaluationContext&) {
  const auto* typed = core::dynCast<Target>(&target);
  // A target with a literal gets a new coercer on each call, since the literal is part of the
  // coercer's state.
  if (typed && typed->literal()) return makeRef<const Coercer>(typed->literal());
  // Each pairing of Target and Coercer has its own static, made on the first call that needs it;
  // the language makes that initialization thread-safe.
  static const ValueCoercerRef plain = core::immortal(new const Coercer(std::nullopt));
  return plain;
}

template <class Coercer>
ValueCoercerRef overMembers(const Type& target, EvaluationContext&) {
  const auto* compound = core::dynCast<CompoundType>(&target);
  TypeMembers members;
  // For a target that is not a CompoundType the members stay empty, and the coercer is still made.
  if (compound) members = TypeMembers{compound->members(), compound->memberNames()};
  return makeRef<const Coercer>(std::move(members));
}

ValueCoercerRef extended(const Type& target, EvaluationContext& ctx) {
  const auto* type = core::dynCast<ExtendedType>(&target);
  // An ExtendedType gives its own base; another target falls back to its base type under the
  // context. The coercer made here wraps the one that base supplies.
  const TypeRef base = type ? type->base() : target.baseType(ctx);
  return makeRef<const ExtendedTypeCoercer>(base->coercer(ctx));
}

}  // namespace

void registerValueCoercers() {
  TypeCoercers::install(CoercerKind::Any, &singleton<AnyValueCoercer>);
  TypeCoercers::install(CoercerKind::Nothing, &singleton<NothingValueCoercer>);
  TypeCoercers::install(CoercerKind::Null, &singleton<NullValueCoercer>);
  TypeCoercers::install(CoercerKind::Type, &singleton<TypeCoercer>);
  TypeCoercers::install(CoercerKind::Schema, &singleton<SchemaCoercer>);
  TypeCoercers::install(CoercerKind::SchemaProperty, &singleton<SchemaPropertyCoercer>);
  TypeCoercers::install(CoercerKind::Function, &singleton<FunctionValueCoercer>);
  TypeCoercers::install(CoercerKind::Extended, &extended);
  // The type class must belong to the kind: with a wrong one the cast in withLiteral would give
  // null, and literals would be silently ignored.
  TypeCoercers::install(CoercerKind::Boolean, &withLiteral<BooleanType, BooleanCoercer>);
  TypeCoercers::install(CoercerKind::Number, &withLiteral<NumberType, NumberCoercer>);
  TypeCoercers::install(CoercerKind::String, &withLiteral<StringType, StringCoercer>);
  TypeCoercers::install(CoercerKind::Union, &overMembers<UnionValueCoercer>);
  TypeCoercers::install(CoercerKind::Intersection, &overMembers<IntersectionValueCoercer>);
}

}  // namespace corvane::model
