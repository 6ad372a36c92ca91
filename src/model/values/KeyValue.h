#pragma once

#include <cstddef>
#include <string>

#include "model/capabilities/AttributesCapable.h"
#include "model/structure/QualifiedName.h"
#include "model/values/BasicValue.h"
#include "model/values/Content.h"

namespace corvane::model {

// The key of an object member: a qualified name that may carry attributes. Keys compare their
// names (local names, then namespaces by URI: QualifiedName::equals) and then their attributes,
// and order by local name.
class KeyValue : public LocatedValue, public AttributesCapable {
 public:
  const QualifiedName& name() const noexcept { return name_; }
  ValueRef attributes(EvaluationContext&) const override { return attributes(); }
  // The attributes value, or null when there is none. A reader's key may make it when first
  // asked (madeOnUse).
  const ValueRef& attributes() const {
    if (attributesOnUse_) [[unlikely]] return attributesMadeOnUse();
    return attributes_;
  }

  // prefix + "#" + local name when a namespace is present, else the local name.
  std::string toString() const override { return name_.toString(); }
  Content evaluate(EvaluationContext&) const override { return name_; }
  TypeRef valueType(EvaluationContext&) const override { return RuntimeTypes::ref(TypeKind::Key); }
  // The other coerced to a key; the local names by code unit.
  Number compareTo(const Value& other, EvaluationContext& ctx) const override;
  // Only keys: equal names, then both without attributes or equal attributes.
  bool equals(const Value& other, EvaluationContext& ctx) const override;
  // The other coerced to a key, then similar attributes; a coercion failure answers false.
  bool isSimilarValue(const Value& other, EvaluationContext& ctx) const override;
  // The hash of the local name: equal keys hash alike.
  std::int32_t hashCode(EvaluationContext&) const override { return name_.hashCode(); }

 protected:
  KeyValue(QualifiedName name, ValueRef attributes, LocationProvider delegate, SchemaRef schema)
      : LocatedValue(std::move(delegate), std::move(schema)), name_(std::move(name)), attributes_(std::move(attributes)) {}
  // A name alone: no attributes, no place, no schema.
  struct NameAlone {};
  KeyValue(NameAlone, QualifiedName name) noexcept : LocatedValue(LocationProvider()), name_(std::move(name)) {}

  // From now on attributes() answers attributesMadeOnUse(): for a key that makes its attributes
  // when first asked, which the subclass then keeps (and hands out from any thread).
  void madeOnUse() noexcept { attributesOnUse_ = true; }
  virtual const ValueRef& attributesMadeOnUse() const { return attributes_; }

  QualifiedName name_;
  ValueRef attributes_;

 private:
  bool attributesOnUse_ = false;
};

// A key made by key expressions, the language's own literal data and the key coercion.
class DefaultKeyValue final : public KeyValue {
 public:
  DefaultKeyValue(QualifiedName name, ValueRef attributes = nullptr, LocationProvider delegate = {},
                  SchemaRef schema = nullptr)
      : KeyValue(std::move(name), std::move(attributes), std::move(delegate), std::move(schema)) {}
 private:
  [[no_unique_address]] ValueKindStamp<ValueKind::DefaultKeyValue> kindStamp_{this};
};

// A key made by readers, the object builder and the map-backed sequences; it has no schema.
// (Readers may place one in a room of their own through a subclass that adds no state.)
class MaterializedKeyValue : public KeyValue {
 public:
  MaterializedKeyValue(QualifiedName name, ValueRef attributes = nullptr, LocationProvider delegate = {})
      : KeyValue(std::move(name), std::move(attributes), std::move(delegate), nullptr) {}
  static ValueRef of(std::string_view localName) { return makeRef<const MaterializedKeyValue>(QualifiedName(localName)); }
  // The key of a plain name for readers. Short names share one key for the whole process, made
  // once and never destroyed (so pairs take and drop it without a counted step, and a selection
  // that remembered it meets the very same key in every input), while such keys are few (at most
  // kSharedKeys names of at most kSharedUnits units); any other name gets a counted key of its own.
  static constexpr std::size_t kSharedKeys = 4096;
  static constexpr std::size_t kSharedUnits = 64;
  static ValueRef shared(const std::u16string& name);

 protected:
  // For a reader's subclass that gives its attributes when asked (madeOnUse).
  MaterializedKeyValue(NameAlone, QualifiedName name) noexcept : KeyValue(NameAlone{}, std::move(name)) {}

 private:
  [[no_unique_address]] ValueKindStamp<ValueKind::MaterializedKeyValue> kindStamp_{this};
};

// The key when the value is exactly one of the two key classes above, recognised by its kind tag
// (no cast walk, no evaluation); null otherwise, also for keys of other classes (those of
// readers), which answer through evaluate and AttributesCapable.
const KeyValue* asModelKey(const Value& value) noexcept;

}  // namespace corvane::model
