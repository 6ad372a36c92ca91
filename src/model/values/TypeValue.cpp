/*
 * Holds the less trivial parts of the type, schema, property, regex and URI values, and the
 * refusal of these and of ranges to be ordered. A type value's schema is resolved on first request
 * and then cached. Materializing returns the same value if its content already has the wanted
 * form, and otherwise wraps the new content in a new value whose location provider is built from
 * the old one.
 */
#include "model/values/TypeValue.h"

#include "core/Utf.h"
#include "model/structure/TextHash.h"
#include "model/types/Type.h"
#include "model/values/RangeValue.h"

namespace corvane::model {

Number RangeValue::compareTo(const Value&, EvaluationContext&) const { throwUnableToCompare(*this, TypeKind::Range); }

SchemaRef DefaultSchemaProvider::schema(EvaluationContext& ctx) const {
  // The lock is held during resolve, so concurrent first calls resolve once. The mutex is not
  // recursive: a resolver must not ask this same provider again.
  std::lock_guard guard(lock_);
  // The optional tells "not asked yet" from a null schema, which is cached like any other answer.
  // If resolve throws, the resolver is kept and the next call tries again.
  if (!cached_) {
    cached_ = resolver_->resolve(ctx);
    resolver_ = nullptr;
  }
  return *cached_;
}

Number TypeValue::compareTo(const Value&, EvaluationContext&) const { throwUnableToCompare(*this, TypeKind::Type); }

bool TypeValue::equals(const Value& other, EvaluationContext& ctx) const {
  const TypeRef theirs = other.valueType(ctx)->baseType(ctx);
  if (theirs.get() != &RuntimeTypes::get(TypeKind::Type)) return false;
  const TypeRef otherType = other.evaluate(ctx).as<TypeRef>();
  return type_->equalsTo(*otherType, ctx);
}

std::int32_t TypeValue::hashCode(EvaluationContext& ctx) const {
  // Different types whose base types share a name also share a hash; equals tells them apart.
  return textHash(core::toUtf16(type_->baseType(ctx)->name()));
}

Number SchemaValue::compareTo(const Value&, EvaluationContext&) const { throwUnableToCompare(*this, TypeKind::Schema); }

ValueRef SchemaValue::materialize(EvaluationContext& ctx) const {
  if (content_->materialized()) return self();
  return makeRef<const SchemaValue>(content_->materialize(ctx), LocationProvider::owning(self()), heldSchema());
}

ValueRef SchemaValue::doEagerMaterialization(EvaluationContext& ctx) const {
  if (content_->eagerMaterialized()) return self();
  return makeRef<const SchemaValue>(content_->eagerMaterialize(ctx), LocationProvider::owning(self()), heldSchema());
}

Number SchemaPropertyValue::compareTo(const Value&, EvaluationContext&) const {
  throwUnableToCompare(*this, TypeKind::SchemaProperty);
}

ValueRef SchemaPropertyValue::materialize(EvaluationContext& ctx) const {
  // The eager form also satisfies a plain request, whereas doEagerMaterialization does not accept
  // the plain form.
  if (property_.materialized() || property_.eagerMaterialized()) return self();
  return makeRef<const SchemaPropertyValue>(property_.materialize(ctx), LocationProvider::owning(self()));
}

ValueRef SchemaPropertyValue::doEagerMaterialization(EvaluationContext& ctx) const {
  if (property_.eagerMaterialized()) return self();
  return makeRef<const SchemaPropertyValue>(property_.eagerMaterialize(ctx), LocationProvider::owning(self()));
}

ValueRef RegexValue::apply(std::u16string_view pattern) { return makeRef<const RegexValue>(platform::Regex::compile(pattern)); }

// Gives the pattern's source text, converted from UTF-16.
std::string RegexValue::toString() const { return core::toUtf8(regex_->pattern()); }

Number RegexValue::compareTo(const Value&, EvaluationContext&) const { throwUnableToCompare(*this, TypeKind::Regex); }

Number UriValue::compareTo(const Value&, EvaluationContext&) const { throwUnableToCompare(*this, TypeKind::Uri); }

}  // namespace corvane::model
