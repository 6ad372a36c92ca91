#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/Ref.h"
#include "model/values/ValueFwd.h"
#include "model/types/TypeKind.h"
#include "model/values/ValueKind.h"
#include "parser/location/Location.h"

namespace corvane::model {

class ValueCoercer;
using ValueCoercerRef = Ref<const ValueCoercer>;

// A runtime type: what the interpreter tests values against in type tests, pattern matching,
// overload dispatch and coercion. Types are immutable and shared by every thread and execution;
// the simple types are process-wide singletons. Whether two types are the same type is asked
// only through equalsTo.
//
// The default bodies here are those every class uses unless it replaces them. Type tests over the
// classes are core::isa, cast and dynCast over the kind tag (TypeKind.h).
class Type : public core::TaggedRefCounted {
 public:
  // The kind of the type's class, for a switch or an exact test.
  TypeClassKind classKind() const noexcept { return static_cast<TypeClassKind>(classTag()); }

  // By default the name.
  virtual std::string toString() const;
  // Whether the value belongs to this type.
  virtual bool accepts(const Value& value, EvaluationContext& ctx) const = 0;
  // What accepts answers for every value of the given class, without asking the value; absent
  // where the class alone does not decide (Other always, schemas, literals, object fields).
  virtual std::optional<bool> acceptsClass(ValueKind kind) const noexcept;
  // Whether a value carrying the given schema (null: none) satisfies this type's schema.
  virtual bool acceptsSchema(const SchemaRef& valueSchema, EvaluationContext& ctx) const;
  // The type without schema and indirection.
  virtual TypeRef baseType(EvaluationContext& ctx) const = 0;
  // The value as a value of this type, converted if needed; the value is its own location
  // provider. Raises the coercer's error when it cannot be converted.
  virtual ValueRef coerce(const ValueRef& value, EvaluationContext& ctx) const;
  virtual ValueRef coerce(const ValueRef& value, const parser::LocationCapable& location,
                          EvaluationContext& ctx) const;
  // Like coerce, absent instead of an error.
  virtual std::optional<ValueRef> coerceMaybe(const ValueRef& value, EvaluationContext& ctx) const;
  virtual std::optional<ValueRef> coerceMaybe(const ValueRef& value, const parser::LocationCapable& location,
                                              EvaluationContext& ctx) const;
  // Like coerce, absent instead of a coercion error (the UnsupportedTypeCoercionException
  // family); other errors are raised as coerce raises them. The common refusals throw nothing.
  virtual std::optional<ValueRef> tryCoerce(const ValueRef& value, EvaluationContext& ctx) const;
  virtual std::optional<ValueRef> tryCoerce(const ValueRef& value, const parser::LocationCapable& location,
                                            EvaluationContext& ctx) const;
  virtual ValueCoercerRef coercer(EvaluationContext& ctx) const = 0;
  // Both schemas absent, or both present and equal.
  virtual bool compareSchema(const Type& other, EvaluationContext& ctx) const;
  // The same base type object and equal schemas.
  virtual bool equalsTo(const Type& other, EvaluationContext& ctx) const;
  virtual bool isNullable(EvaluationContext& ctx) const = 0;
  virtual bool isStructuralType(EvaluationContext& ctx) const = 0;
  // The language's type name ("String", "Number", ...).
  virtual std::string name() const = 0;
  // Null when the type carries no schema.
  virtual SchemaRef schema(EvaluationContext& ctx) const = 0;
  // toString, then " { name: value, ... }" when the schema has properties.
  virtual std::string toStringWithSchema(EvaluationContext& ctx) const;
  // The rank of the type class in overload ordering.
  virtual std::int32_t weight(EvaluationContext& ctx) const = 0;
  // This type with the schema attached (the type itself for null): a new extended type of the
  // same name whose own schema is the given one. The type itself is never changed.
  virtual TypeRef withSchema(const SchemaRef& schema) const;

  TypeRef self() const noexcept { return TypeRef(this); }

  // The base type every value of the class has, when the class fixes it: the plain String,
  // Number, Boolean, Array or Object type; null for any other class.
  static const Type* baseTypeOfClass(ValueKind kind) noexcept;

  // The runtime type of the kind of a value's content (what evaluate answered). Unknown content
  // raises CorvRuntimeException "Unable to infer the type of: `...`" at the provider's location.
  static TypeRef typeOf(const Content& content, const parser::LocationCapable& location);

  // The maker of extended types, installed by the runtime types when the engine starts; withSchema
  // with a schema needs it.
  using ExtendedTypeFactory = TypeRef (*)(const std::string& name, TypeRef base, SchemaRef schema);
  static void installExtendedTypeFactory(ExtendedTypeFactory factory) noexcept;
};

}  // namespace corvane::model
