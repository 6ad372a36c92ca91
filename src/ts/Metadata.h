#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "parser/location/CorvLocation.h"

namespace corvane::ts {

class CorvType;

// Where a schema node came from: a metadata annotation or a schema written on the type.
enum class SchemaNodeOrigin { AnnotationSchemaNode, ExplicitSchemaNode };
std::string_view toString(SchemaNodeOrigin origin) noexcept;

// The exact class of a metadata value; `as<T>()` tests it. CryptoSink, CryptoTaintError and
// CryptoTaintWarning: the marks of the cryptographic taint analysis (type graph).
enum class MetadataValueKind {
  Literal,
  Array,
  Object,
  KeyValuePair,
  VariableReference,
  Unknown,
  CryptoSink,
  CryptoTaintError,
  CryptoTaintWarning
};

// The located value tree of a metadata entry. Immutable once built; made in a type arena.
class MetadataValue {
 public:
  virtual ~MetadataValue() = default;
  MetadataValueKind valueKind() const noexcept { return kind_; }
  template <class T>
  const T* as() const noexcept {
    return kind_ == T::kKind ? static_cast<const T*>(this) : nullptr;
  }
  const parser::CorvLocationRef& location() const noexcept { return location_; }
  virtual bool equals(const MetadataValue& other) const = 0;
  // The record text, e.g. LiteralMetadataValue(1,Number,...).
  virtual std::string recordText() const = 0;

 protected:
  MetadataValue(MetadataValueKind kind, parser::CorvLocationRef location)
      : kind_(kind), location_(std::move(location)) {}

 private:
  MetadataValueKind kind_;
  parser::CorvLocationRef location_;
};

// A literal: its text (string literals unescaped, without quotes) and the plain type of its kind.
class LiteralMetadataValue final : public MetadataValue {
 public:
  LiteralMetadataValue(std::string value, const CorvType* corvType, parser::CorvLocationRef location)
      : MetadataValue(MetadataValueKind::Literal, std::move(location)), value_(std::move(value)), corvType_(corvType) {}
  const std::string& value() const noexcept { return value_; }
  const CorvType* corvType() const noexcept { return corvType_; }
  bool equals(const MetadataValue& other) const override;
  std::string recordText() const override;

 private:
  std::string value_;
  const CorvType* corvType_;
};

class ArrayMetadataValue final : public MetadataValue {
 public:
  ArrayMetadataValue(std::vector<const MetadataValue*> elements, parser::CorvLocationRef location)
      : MetadataValue(MetadataValueKind::Array, std::move(location)), elements_(std::move(elements)) {}
  const std::vector<const MetadataValue*>& elements() const noexcept { return elements_; }
  bool equals(const MetadataValue& other) const override;
  std::string recordText() const override;

 private:
  std::vector<const MetadataValue*> elements_;
};

class KeyValuePairMetadataValue final : public MetadataValue {
 public:
  KeyValuePairMetadataValue(std::string key, const MetadataValue* value, parser::CorvLocationRef location)
      : MetadataValue(MetadataValueKind::KeyValuePair, std::move(location)), key_(std::move(key)), value_(value) {}
  const std::string& key() const noexcept { return key_; }
  const MetadataValue* value() const noexcept { return value_; }
  bool equals(const MetadataValue& other) const override;
  std::string recordText() const override;

 private:
  std::string key_;
  const MetadataValue* value_;
};

class ObjectMetadataValue final : public MetadataValue {
 public:
  ObjectMetadataValue(std::vector<const KeyValuePairMetadataValue*> properties, parser::CorvLocationRef location)
      : MetadataValue(MetadataValueKind::Object, std::move(location)), properties_(std::move(properties)) {}
  const std::vector<const KeyValuePairMetadataValue*>& properties() const noexcept { return properties_; }
  bool equals(const MetadataValue& other) const override;
  std::string recordText() const override;

 private:
  std::vector<const KeyValuePairMetadataValue*> properties_;
};

// A reference to a variable, by its full name.
class VariableReferenceMetadataValue final : public MetadataValue {
 public:
  VariableReferenceMetadataValue(std::string name, parser::CorvLocationRef location)
      : MetadataValue(MetadataValueKind::VariableReference, std::move(location)), name_(std::move(name)) {}
  const std::string& name() const noexcept { return name_; }
  bool equals(const MetadataValue& other) const override;
  std::string recordText() const override;

 private:
  std::string name_;
};

// An expression without a static value.
class UnknownMetadataValue final : public MetadataValue {
 public:
  explicit UnknownMetadataValue(parser::CorvLocationRef location)
      : MetadataValue(MetadataValueKind::Unknown, std::move(location)) {}
  bool equals(const MetadataValue& other) const override { return other.valueKind() == MetadataValueKind::Unknown; }
  std::string recordText() const override;
};

// One named metadata entry of a type.
struct Metadata {
  std::string name;
  const MetadataValue* value = nullptr;
  SchemaNodeOrigin fromAnnotation = SchemaNodeOrigin::ExplicitSchemaNode;

  friend bool operator==(const Metadata& a, const Metadata& b) {
    return a.name == b.name && a.fromAnnotation == b.fromAnnotation &&
           (a.value == b.value || (a.value && b.value && a.value->equals(*b.value)));
  }
  std::string recordText() const;
};

// One schema property written on a type: its key and the literal's text.
struct MetadataConstraint {
  std::string name;
  std::string value;

  friend bool operator==(const MetadataConstraint&, const MetadataConstraint&) = default;
  std::string recordText() const { return "MetadataConstraint(" + name + "," + value + ")"; }
};

}  // namespace corvane::ts
