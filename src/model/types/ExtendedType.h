#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "core/OnceValue.h"
#include "model/structure/Schema.h"
#include "model/types/Type.h"

namespace corvane::model {

// A type with a name and a schema of its own over a base type: what a type declaration makes,
// and what withSchema makes to attach a schema to any type. Its schema is its own schema layered
// over the base type's, computed once (under the type's lock; a failure is not kept); a base that
// leads back to this type while its schema is computed fails with CorvRuntimeException "The type
// `A` refers to itself". Compares by identity.
class ExtendedType final : public Type {
 public:
  // Answers the type's own schema as a schema value, or null for none.
  using OwnSchema = std::function<ValueRef()>;

  ExtendedType(std::string name, TypeRef base, OwnSchema ownSchema)
      : name_(std::move(name)), base_(std::move(base)), ownSchema_(std::move(ownSchema)) {}

  // withSchema's extension: the given schema, held as a schema value, over the base.
  static TypeRef withOwnSchema(const std::string& name, TypeRef base, SchemaRef schema);
  // A declared type: the declared name over the declared type, without a schema of its own.
  static TypeRef declared(std::string name, TypeRef base);

  const TypeRef& base() const noexcept { return base_; }

  std::string toString() const override { return name_; }
  // The base type accepts the value, then the value's own schema satisfies this type's schema.
  bool accepts(const Value& value, EvaluationContext& ctx) const override;
  // The innermost type that is not an extension.
  TypeRef baseType(EvaluationContext& ctx) const override { return base_->baseType(ctx); }
  ValueCoercerRef coercer(EvaluationContext& ctx) const override;
  bool equalsTo(const Type& other, EvaluationContext& ctx) const override;
  bool isNullable(EvaluationContext& ctx) const override { return baseType(ctx)->isNullable(ctx); }
  bool isStructuralType(EvaluationContext& ctx) const override { return base_->isStructuralType(ctx); }
  std::string name() const override { return name_; }
  SchemaRef schema(EvaluationContext& ctx) const override;
  std::int32_t weight(EvaluationContext& ctx) const override;

 private:
  std::string name_;
  TypeRef base_;
  OwnSchema ownSchema_;
  mutable std::mutex lock_;
  mutable core::OnceValue<SchemaRef> combinedSchema_;
  [[no_unique_address]] TypeClassKindStamp<TypeClassKind::ExtendedType> kindStamp_{this};
};

}  // namespace corvane::model
