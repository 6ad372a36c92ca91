#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/types/BasicType.h"

namespace corvane::model {

class QualifiedName;

// A namespace, optionally with a required URI. Its own test is the kind alone: a namespace type
// with a URI accepts every namespace. A record (equal over the URI). A URI that is empty counts
// as none, as it does for names.
class NamespaceType final : public BasicType {
 public:
  explicit NamespaceType(std::optional<std::u16string> uri = std::nullopt);
  static const NamespaceType& instance();

  const std::optional<std::u16string>& uri() const noexcept { return uri_; }
  // The URI that constrains names: present and not empty.
  const std::u16string* requiredUri() const noexcept { return uri_ && !uri_->empty() ? &*uri_ : nullptr; }
  bool accepts(const Value& value, EvaluationContext& ctx) const override;

  friend bool operator==(const NamespaceType& a, const NamespaceType& b) noexcept { return a.uri_ == b.uri_; }
  std::size_t recordHash() const noexcept;

 private:
  std::optional<std::u16string> uri_;
};

// A name, optionally with a required local name and namespace. Its own test is the kind alone:
// it accepts every name and every key. The constraint tests are the statics acceptsName and
// acceptsNamespace, which object and key types use. A record (equal over its fields).
class NameType final : public BasicType {
 public:
  NameType(std::optional<std::u16string> localName = std::nullopt, TypeRef namespaceType = nullptr);
  static const NameType& instance();

  const std::optional<std::u16string>& localName() const noexcept { return localName_; }
  // Null when absent; constrains only when it is a NamespaceType with a URI.
  const TypeRef& namespaceType() const noexcept { return namespaceType_; }
  // The URI names must be in, or null.
  const std::u16string* requiredUri() const noexcept;

  std::string toString() const override;
  bool accepts(const Value& value, EvaluationContext& ctx) const override;
  std::optional<bool> acceptsClass(ValueKind kind) const noexcept override;

  // The name (a key or attribute name value) satisfies the name type: any name when it has no
  // local name; else the same local name (exactly) and the namespace rule.
  static bool acceptsName(const NameType& nameType, const Value& name, EvaluationContext& ctx);
  // Without a required URI every name passes; with one, the name must be in a namespace of that
  // URI (prefixes ignored). A namespace whose URI is empty counts as none.
  static bool acceptsNamespace(const NameType& nameType, const QualifiedName& name);

  friend bool operator==(const NameType& a, const NameType& b) noexcept;
  std::size_t recordHash() const noexcept;

 private:
  std::optional<std::u16string> localName_;
  TypeRef namespaceType_;
};

// An attribute: its name type, the type of its value and whether it may be missing. Its own test
// is the kind alone. Compares by identity.
class NameValuePairType final : public BasicType {
 public:
  NameValuePairType(Ref<const NameType> nameType, TypeRef attributeValueType, bool optional);
  static const NameValuePairType& instance();

  const Ref<const NameType>& nameType() const noexcept { return nameType_; }
  const TypeRef& attributeValueType() const noexcept { return attributeValueType_; }
  bool optional() const noexcept { return optional_; }

  // "(name: value type)".
  std::string toString() const override;
  bool accepts(const Value& value, EvaluationContext& ctx) const override;

 private:
  Ref<const NameType> nameType_;
  TypeRef attributeValueType_;
  bool optional_;
};

using AttributeTypes = std::vector<Ref<const NameValuePairType>>;

// A key, optionally with a required name and declared attributes. A record (equal over its
// fields; attribute types by identity).
class KeyType final : public BasicType {
 public:
  KeyType(Ref<const NameType> nameType = nullptr, AttributeTypes attributeTypes = {});
  static const KeyType& instance();

  const Ref<const NameType>& nameType() const noexcept { return nameType_; }
  const AttributeTypes& attributeTypes() const noexcept { return attributeTypes_; }
  bool hasConstraints() const noexcept { return nameType_ || !attributeTypes_.empty(); }

  // The name type's text, else "Key".
  std::string toString() const override;
  // A key value satisfying the constraints. A key type without constraints tests the kind alone
  // and does not evaluate the value.
  bool accepts(const Value& value, EvaluationContext& ctx) const override;
  std::optional<bool> acceptsClass(ValueKind kind) const noexcept override;

  // The key satisfies the key type's name and attribute constraints.
  static bool acceptsKey(const KeyType& keyType, const Value& key, EvaluationContext& ctx);
  // The key's attributes satisfy the declared attribute types: each declared attribute that is
  // not optional is paired with an attribute of its own that fits it (name, then value), no
  // attribute serving two declarations; a pairing is found whenever one exists. Extra
  // attributes are allowed, and a key without attributes satisfies declarations that are all
  // optional.
  static bool acceptsAttributes(const KeyType& keyType, const Value& key, EvaluationContext& ctx);

  friend bool operator==(const KeyType& a, const KeyType& b) noexcept {
    const bool sameName = a.nameType_ == b.nameType_ || (a.nameType_ && b.nameType_ && *a.nameType_ == *b.nameType_);
    return sameName && a.attributeTypes_ == b.attributeTypes_;
  }
  std::size_t recordHash() const noexcept;

 private:
  Ref<const NameType> nameType_;
  AttributeTypes attributeTypes_;
};

// An object field: key and value types (type values, evaluated when needed), whether the field
// may be missing and whether it may match several pairs. Its own test is the kind alone.
// Compares by identity.
class KeyValuePairType final : public BasicType {
 public:
  KeyValuePairType(ValueRef key, ValueRef value, bool optional, bool repeated);
  static const KeyValuePairType& instance();

  const ValueRef& key() const noexcept { return key_; }
  const ValueRef& value() const noexcept { return value_; }
  bool optional() const noexcept { return optional_; }
  bool repeated() const noexcept { return repeated_; }
  TypeRef keyType(EvaluationContext& ctx) const;
  TypeRef valueType(EvaluationContext& ctx) const;

  // "(key: value)", the two types evaluated under the stand-alone context.
  std::string toString() const override;
  bool accepts(const Value& value, EvaluationContext& ctx) const override;

 private:
  ValueRef key_;
  ValueRef value_;
  bool optional_;
  bool repeated_;
};

}  // namespace corvane::model
