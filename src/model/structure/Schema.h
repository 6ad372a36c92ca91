#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/OnceValue.h"
#include "core/Ref.h"
#include "model/values/Value.h"
#include "model/values/ValueFwd.h"

namespace corvane::model {

// One named schema property: the name (a String value, evaluated wherever needed), the value
// (held unevaluated), whether the system attached it for its own use, and the marks of a
// property made by materialization. An immutable record; record equality compares the name and
// value objects and the flags.
class SchemaProperty {
 public:
  SchemaProperty(ValueRef name, ValueRef value, bool internal = false, bool materialized = false,
                 bool eagerMaterialized = false)
      : name_(std::move(name)),
        value_(std::move(value)),
        internal_(internal),
        materialized_(materialized),
        eagerMaterialized_(eagerMaterialized) {}

  const ValueRef& name() const noexcept { return name_; }
  const ValueRef& value() const noexcept { return value_; }
  bool internal() const noexcept { return internal_; }
  bool materialized() const noexcept { return materialized_; }
  bool eagerMaterialized() const noexcept { return eagerMaterialized_; }

  friend bool operator==(const SchemaProperty& a, const SchemaProperty& b) noexcept {
    return a.name_ == b.name_ && a.value_ == b.value_ && a.internal_ == b.internal_ &&
           a.materialized_ == b.materialized_ && a.eagerMaterialized_ == b.eagerMaterialized_;
  }
  std::size_t recordHash() const noexcept;

  // The name's text under the context.
  std::u16string nameText(EvaluationContext& ctx) const;
  SchemaProperty materialize(EvaluationContext& ctx) const;
  SchemaProperty eagerMaterialize(EvaluationContext& ctx) const;
  std::string toString() const;

 private:
  ValueRef name_;
  ValueRef value_;
  bool internal_;
  bool materialized_;
  bool eagerMaterialized_;
};

// The named metadata properties that travel with a value or a type, looked up first match first.
// Schemas are shared between threads: implementations are immutable or fill their caches once,
// thread-safely.
class Schema : public RefCounted {
 public:
  virtual std::optional<std::u16string> base(EvaluationContext& ctx) const;
  virtual std::optional<bool> cdata(EvaluationContext& ctx) const;
  virtual SchemaRef eagerMaterialize(EvaluationContext& ctx) const;
  virtual bool eagerMaterialized() const = 0;
  virtual std::optional<std::u16string> encoding(EvaluationContext& ctx) const;
  // The same distinct names, with equal first values per name; order and flags play no part.
  virtual bool equalsTo(const Schema& other, EvaluationContext& ctx) const;
  virtual std::optional<std::u16string> format(EvaluationContext& ctx) const;
  virtual std::optional<std::u16string> locale(EvaluationContext& ctx) const;
  virtual SchemaRef materialize(EvaluationContext& ctx) const;
  virtual bool materialized() const = 0;
  virtual std::optional<std::u16string> mode(EvaluationContext& ctx) const;
  virtual std::optional<std::u16string> nsPrefix(EvaluationContext& ctx) const;
  virtual std::optional<std::u16string> nsUri(EvaluationContext& ctx) const;
  virtual const std::vector<SchemaProperty>& properties(EvaluationContext& ctx) const = 0;
  virtual std::optional<std::u16string> roundMode(EvaluationContext& ctx) const;
  virtual std::optional<std::u16string> unit(EvaluationContext& ctx) const;
  // The value of the first property of that name, unevaluated; null when there is none.
  virtual ValueRef valueOf(std::u16string_view name, EvaluationContext& ctx) const;

  // A text property through the String type's coercion; InvalidSchemaOptionTypeException when the
  // value does not coerce.
  std::optional<std::u16string> textProperty(std::u16string_view name, EvaluationContext& ctx) const;
};

// A schema over an ordered list of properties (duplicate names kept). Compares by identity; the
// structural comparison is equalsTo.
class DefaultSchema final : public Schema {
 public:
  explicit DefaultSchema(std::vector<SchemaProperty> properties, bool materialized = false,
                         bool eagerMaterialized = false)
      : properties_(std::move(properties)), materialized_(materialized), eagerMaterialized_(eagerMaterialized) {}

  const std::vector<SchemaProperty>& properties(EvaluationContext&) const override { return properties_; }
  const std::vector<SchemaProperty>& properties() const noexcept { return properties_; }
  bool materialized() const override { return materialized_; }
  bool eagerMaterialized() const override { return eagerMaterialized_; }

 private:
  std::vector<SchemaProperty> properties_;
  bool materialized_;
  bool eagerMaterialized_;
};

// A local schema over a parent schema that is provided lazily: where both define a name, the
// local property wins. The parent is asked for once, on first need, under the schema's lock (a
// failing provider is kept and asked again); the merged property list is computed once.
// Materializing flattens it into a DefaultSchema of the merged properties.
class CompositeSchema final : public Schema {
 public:
  using ParentProvider = std::function<SchemaRef()>;
  CompositeSchema(SchemaRef localSchema, ParentProvider parentSchemaProvider)
      : localSchema_(std::move(localSchema)), parentSchemaProvider_(std::move(parentSchemaProvider)) {}

  std::optional<bool> cdata(EvaluationContext& ctx) const override;
  bool eagerMaterialized() const override { return false; }
  std::optional<std::u16string> encoding(EvaluationContext& ctx) const override;
  std::optional<std::u16string> format(EvaluationContext& ctx) const override;
  std::optional<std::u16string> locale(EvaluationContext& ctx) const override;
  bool materialized() const override { return false; }
  std::optional<std::u16string> mode(EvaluationContext& ctx) const override;
  std::optional<std::u16string> nsPrefix(EvaluationContext& ctx) const override;
  std::optional<std::u16string> nsUri(EvaluationContext& ctx) const override;
  // The local properties, then the parent's, keeping the first property of each name.
  const std::vector<SchemaProperty>& properties(EvaluationContext& ctx) const override;
  std::optional<std::u16string> roundMode(EvaluationContext& ctx) const override;
  std::optional<std::u16string> unit(EvaluationContext& ctx) const override;
  // The local value; the parent's only when the local schema has none.
  ValueRef valueOf(std::u16string_view name, EvaluationContext& ctx) const override;

  const SchemaRef& localSchema() const noexcept { return localSchema_; }
  const Schema& parentSchema() const;

 private:
  SchemaRef localSchema_;
  mutable ParentProvider parentSchemaProvider_;
  mutable core::OnceValue<SchemaRef> parentSchema_;
  mutable core::OnceValue<std::vector<SchemaProperty>> mergedProperties_;
};

// The well-known property names, the empty schema and the factory.
struct SchemaNames {
  static constexpr std::u16string_view ROUND_MODE_PROPERTY_NAME = u"roundMode";
  static constexpr std::u16string_view CLASS_PROPERTY_NAME = u"class";
  static constexpr std::u16string_view CDATA_PROPERTY_NAME = u"cdata";
  static constexpr std::u16string_view ITERATOR_PROPERTY_NAME = u"iterator";
  static constexpr std::u16string_view FORMAT_PROPERTY_NAME = u"format";
  static constexpr std::u16string_view UNIT_PROPERTY_NAME = u"unit";
  static constexpr std::u16string_view LOCALE_PROPERTY_NAME = u"locale";
  static constexpr std::u16string_view MODE_PROPERTY_NAME = u"mode";
  static constexpr std::u16string_view ENCODING_PROPERTY_NAME = u"encoding";
  static constexpr std::u16string_view BASE_PROPERTY_NAME = u"base";
  static constexpr std::u16string_view MIME_TYPE_PROPERTY_NAME = u"mimeType";
  static constexpr std::u16string_view CONTENT_LENGTH_PROPERTY_NAME = u"contentLength";
  static constexpr std::u16string_view MEDIA_TYPE_PROPERTY_NAME = u"mediaType";
  static constexpr std::u16string_view RAW_PROPERTY_NAME = u"raw";
  static constexpr std::u16string_view NS_URI_PROPERTY_NAME = u"nsUri";
  static constexpr std::u16string_view NS_PREFIX_PROPERTY_NAME = u"nsPrefix";
  static constexpr std::u16string_view DTD_DOC_TYPE = u"docType";
  static constexpr std::u16string_view DTD_ROOT_NAME = u"rootName";
  static constexpr std::u16string_view DTD_PUBLIC_ID = u"publicId";
  static constexpr std::u16string_view DTD_SYSTEM_ID = u"systemId";
  static constexpr std::u16string_view DTD_INTERNAL_SUBSET = u"internalSubset";

  static const SchemaRef& EMPTY_SCHEMA();
  static SchemaRef apply(std::vector<SchemaProperty> properties, bool materialized = false,
                         bool eagerMaterialized = false);
};

}  // namespace corvane::model
