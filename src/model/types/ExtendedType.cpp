/*
 * Implements a named type that adds a schema to a base type. A value must pass both the base type
 * and the combined schema, and equality compares both as well. The combined schema is computed on
 * first use and kept, while a per-thread list of types in progress turns a type that contains
 * itself into an error.
 */
#include "model/types/ExtendedType.h"

#include <algorithm>
#include <vector>

#include "core/ThreadArming.h"
#include "model/structure/Schema.h"
#include "model/types/BasicType.h"
#include "model/types/TypeCoercers.h"
#include "model/values/TypeValue.h"
#include "parser/exception/CorvRuntimeException.h"
#include "parser/location/CorvLocation.h"

namespace corvane::model {

namespace {

// The types whose schema this thread is computing: a type met again is one that contains itself,
// which would wait for its own lock.
thread_local std::vector<const ExtendedType*> computingSchema;
[[maybe_unused]] const bool computingSchemaArmed = core::addThreadArm([]() noexcept { (void)&computingSchema; });

struct ComputingSchemaMark {
  explicit ComputingSchemaMark(const ExtendedType* type) {
    // Throwing before the push keeps the list balanced, since the destructor does not run for a
    // mark that was not fully constructed.
    if (std::find(computingSchema.begin(), computingSchema.end(), type) != computingSchema.end()) {
      throw parser::CorvRuntimeException("The type `" + type->name() + "` refers to itself",
                                         parser::UnknownLocation::ref());
    }
    computingSchema.push_back(type);
  }
  ~ComputingSchemaMark() { computingSchema.pop_back(); }
};

}  // namespace

TypeRef ExtendedType::withOwnSchema(const std::string& name, TypeRef base, SchemaRef schema) {
  ValueRef schemaValue = makeRef<const SchemaValue>(std::move(schema));
  return makeRef<const ExtendedType>(name, std::move(base), [schemaValue] { return schemaValue; });
}

TypeRef ExtendedType::declared(std::string name, TypeRef base) {
  // The supplier yields no value, so schema() falls back to what the base has.
  return makeRef<const ExtendedType>(std::move(name), std::move(base), [] { return ValueRef(); });
}

bool ExtendedType::accepts(const Value& value, EvaluationContext& ctx) const {
  return baseType(ctx)->accepts(value, ctx) && acceptsSchema(value.schema(ctx), ctx);
}

ValueCoercerRef ExtendedType::coercer(EvaluationContext& ctx) const {
  return TypeCoercers::coercerFor(CoercerKind::Extended, *this, ctx);
}

bool ExtendedType::equalsTo(const Type& other, EvaluationContext& ctx) const {
  return other.baseType(ctx)->equalsTo(*baseType(ctx), ctx) && compareSchema(other, ctx);
}

SchemaRef ExtendedType::schema(EvaluationContext& ctx) const {
  // The supplier passed here is not needed, as the value exists; returning early also spares the
  // mark.
  if (combinedSchema_.isComputed()) return combinedSchema_.get(lock_, [] { return SchemaRef(); });
  // Set before the lock is taken, so that meeting this type again on the same thread throws
  // instead of waiting.
  const ComputingSchemaMark mark(this);
  return combinedSchema_.get(lock_, [this, &ctx]() -> SchemaRef {
    SchemaRef own;
    if (const ValueRef ownValue = ownSchema_ ? ownSchema_() : nullptr) own = ownValue->evaluate(ctx).as<SchemaRef>();
    SchemaRef inherited = base_->schema(ctx);
    if (!inherited) return own;
    if (!own) return inherited;
    return makeRef<const CompositeSchema>(std::move(own), [inherited] { return inherited; });
  });
}

std::int32_t ExtendedType::weight(EvaluationContext& ctx) const {
  // Each extension lowers the weight by one step: over a base of 9970 it is 9960, and extending
  // that type again gives 9950.
  return base_->weight(ctx) - TypeWeights::kExtensionStep;
}

}  // namespace corvane::model
