#pragma once

#include <mutex>
#include <optional>

#include "model/structure/Schema.h"
#include "model/values/BasicValue.h"
#include "model/values/Content.h"
#include "platform/regex/Regex.h"
#include "platform/uri/Uri.h"

namespace corvane::model {

// Works out the schema of a type value when it is first asked.
class TypeSchemaResolver : public RefCounted {
 public:
  virtual SchemaRef resolve(EvaluationContext& ctx) const = 0;
};

// A resolver that answers one fixed schema (null: none).
class FixedValueTypeSchemaResolver final : public TypeSchemaResolver {
 public:
  explicit FixedValueTypeSchemaResolver(SchemaRef schema) : schema_(std::move(schema)) {}
  SchemaRef resolve(EvaluationContext&) const override { return schema_; }

 private:
  SchemaRef schema_;
};

class SchemaProvider : public RefCounted {
 public:
  virtual SchemaRef schema(EvaluationContext& ctx) const = 0;
};

// Asks its resolver once, keeps the answer and releases the resolver. Safe from several
// threads: the answer is published before the resolver is released.
class DefaultSchemaProvider final : public SchemaProvider {
 public:
  explicit DefaultSchemaProvider(Ref<const TypeSchemaResolver> resolver) : resolver_(std::move(resolver)) {}
  static Ref<const SchemaProvider> fixed(SchemaRef schema) {
    return makeRef<const DefaultSchemaProvider>(makeRef<const FixedValueTypeSchemaResolver>(std::move(schema)));
  }
  SchemaRef schema(EvaluationContext& ctx) const override;

 private:
  mutable std::mutex lock_;
  mutable Ref<const TypeSchemaResolver> resolver_;
  mutable std::optional<SchemaRef> cached_;
};

// A runtime type as a value: equal to a type value whose type is equal under equalsTo; no order.
class TypeValue : public LocatedValue {
 public:
  const TypeRef& type() const noexcept { return type_; }
  std::string toString() const override { return type_->toString(); }
  Content evaluate(EvaluationContext&) const override { return type_; }
  TypeRef valueType(EvaluationContext&) const override { return RuntimeTypes::ref(TypeKind::Type); }
  SchemaRef schema(EvaluationContext& ctx) const override { return schemaProvider_ ? schemaProvider_->schema(ctx) : nullptr; }
  Number compareTo(const Value& other, EvaluationContext& ctx) const override;
  bool equals(const Value& other, EvaluationContext& ctx) const override;
  bool isSimilarValue(const Value& other, EvaluationContext& ctx) const override { return equals(other, ctx); }
  // The hash of the type's name: types equal under equalsTo have equal base types.
  std::int32_t hashCode(EvaluationContext& ctx) const override;

 protected:
  TypeValue(TypeRef type, LocationProvider delegate, Ref<const SchemaProvider> schemaProvider)
      : LocatedValue(std::move(delegate), nullptr), type_(std::move(type)), schemaProvider_(std::move(schemaProvider)) {}

  TypeRef type_;
  Ref<const SchemaProvider> schemaProvider_;
};

class DefaultTypeValue final : public TypeValue {
 public:
  DefaultTypeValue(TypeRef type, LocationProvider delegate = {}, Ref<const SchemaProvider> schemaProvider = nullptr)
      : TypeValue(std::move(type), std::move(delegate), std::move(schemaProvider)) {}
};

// What a reference to a declared type evaluates to; its schema comes from the reference's
// resolver, worked out on the first schema call.
class ReferenceTypeValue final : public TypeValue {
 public:
  ReferenceTypeValue(TypeRef type, LocationProvider delegate, Ref<const SchemaProvider> schemaProvider)
      : TypeValue(std::move(type), std::move(delegate), std::move(schemaProvider)) {}
};

// A schema as a value: equal only to the very same schema; no order.
class SchemaValue final : public LocatedValue {
 public:
  SchemaValue(SchemaRef schemaContent, LocationProvider delegate = {}, SchemaRef schema = nullptr)
      : LocatedValue(std::move(delegate), std::move(schema)), content_(std::move(schemaContent)) {}

  const SchemaRef& content() const noexcept { return content_; }
  Content evaluate(EvaluationContext&) const override { return content_; }
  TypeRef valueType(EvaluationContext&) const override { return RuntimeTypes::ref(TypeKind::Schema); }
  Number compareTo(const Value& other, EvaluationContext& ctx) const override;
  ValueRef materialize(EvaluationContext& ctx) const override;
  ValueRef legacyEagerMaterialization(EvaluationContext& ctx) const override { return materialize(ctx); }
  ValueRef doEagerMaterialization(EvaluationContext& ctx) const override;

 private:
  SchemaRef content_;
};

using DefaultSchemaValue = SchemaValue;

// One schema property as a value; it has no schema and no order.
class SchemaPropertyValue final : public LocatedValue {
 public:
  SchemaPropertyValue(SchemaProperty property, LocationProvider delegate = {})
      : LocatedValue(std::move(delegate), nullptr), property_(std::move(property)) {}

  const SchemaProperty& property() const noexcept { return property_; }
  Content evaluate(EvaluationContext&) const override { return property_; }
  TypeRef valueType(EvaluationContext&) const override { return RuntimeTypes::ref(TypeKind::SchemaProperty); }
  Number compareTo(const Value& other, EvaluationContext& ctx) const override;
  ValueRef materialize(EvaluationContext& ctx) const override;
  ValueRef legacyEagerMaterialization(EvaluationContext& ctx) const override { return materialize(ctx); }
  ValueRef doEagerMaterialization(EvaluationContext& ctx) const override;

 private:
  SchemaProperty property_;
};

using DefaultSchemaPropertyValue = SchemaPropertyValue;

// A compiled regular expression as a value: equal only to a value over the very same compiled
// expression; no order.
class RegexValue final : public LocatedValue {
 public:
  RegexValue(platform::RegexRef regex, LocationProvider delegate = {}, SchemaRef schema = nullptr)
      : LocatedValue(std::move(delegate), std::move(schema)), regex_(std::move(regex)) {}
  // Compiles the pattern (no flags); platform::RegexSyntaxError when it does not compile.
  static ValueRef apply(std::u16string_view pattern);

  const platform::RegexRef& regex() const noexcept { return regex_; }
  std::string toString() const override;
  Content evaluate(EvaluationContext&) const override { return regex_; }
  TypeRef valueType(EvaluationContext&) const override { return RuntimeTypes::ref(TypeKind::Regex); }
  Number compareTo(const Value& other, EvaluationContext& ctx) const override;

 private:
  platform::RegexRef regex_;
};

using DefaultRegexValue = RegexValue;

// A URI as a value: equal to a URI value of an equal URI (RFC 2396); no order.
class UriValue final : public LocatedValue {
 public:
  UriValue(platform::Uri uri, LocationProvider delegate = {}, SchemaRef schema = nullptr)
      : LocatedValue(std::move(delegate), std::move(schema)), uri_(std::move(uri)) {}

  const platform::Uri& uri() const noexcept { return uri_; }
  std::string toString() const override { return uri_.toString(); }
  Content evaluate(EvaluationContext&) const override { return uri_; }
  TypeRef valueType(EvaluationContext&) const override { return RuntimeTypes::ref(TypeKind::Uri); }
  Number compareTo(const Value& other, EvaluationContext& ctx) const override;

 private:
  platform::Uri uri_;
};

using DefaultUriValue = UriValue;

}  // namespace corvane::model
