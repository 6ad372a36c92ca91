/*
 * Supplies helpers for tests of the type system: a value with a freely chosen runtime type whose
 * content must not be read, and static builders for keys, objects and declared types. TypeBuilders
 * has no state, so a fixture can inherit it and call the builders unqualified. The builders stack
 * on one another: a field given by name goes through name() and keyType() and ends as a pair of
 * type values. A test can then build a type with field() and a matching value with objectOf() and
 * keyOf(), and ask the one to accept the other.
 */
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "model/capabilities/AttributesCapable.h"
#include "model/structure/NameSeq.h"
#include "model/types/KeyType.h"
#include "model/types/ObjectType.h"
#include "model/types/SimpleTypes.h"
#include "model/types/Types.h"
#include "model/values/AttributesValue.h"
#include "model/values/Content.h"
#include "model/values/KeyValue.h"
#include "model/values/NameValue.h"
#include "model/values/ObjectValue.h"
#include "parser/location/CorvLocation.h"
#include "support/ValueFixtures.h"

namespace corvane::testing {

// A value of a chosen runtime type (and schema) that fails when anything reads its content: a
// type test that accepts or refuses it has not evaluated it.
class TypeProbe final : public model::Value, public model::AttributesCapable {
 public:
  // Without a schema argument the probe stands for a value that has none, and schema() answers
  // null.
  explicit TypeProbe(model::TypeRef type, model::SchemaRef schema = nullptr)
      : type_(std::move(type)), schema_(std::move(schema)) {}
  static model::ValueRef of(model::TypeKind kind) { return makeRef<const TypeProbe>(model::RuntimeTypes::ref(kind)); }
  static model::ValueRef of(const model::Type& type) { return makeRef<const TypeProbe>(type.self()); }

  // Throws a plain std::logic_error, which a handler for CorvRuntimeException does not catch. An
  // unwanted read therefore cannot pass for an ordinary engine failure.
  model::Content evaluate(model::EvaluationContext&) const override { throw std::logic_error("evaluated"); }
  model::TypeRef valueType(model::EvaluationContext&) const override { return type_; }
  model::SchemaRef schema(model::EvaluationContext&) const override { return schema_; }
  model::Number compareTo(const model::Value&, model::EvaluationContext&) const override {
    throw std::logic_error("compared");
  }
  // The probe does offer the attributes capability, so code that looks for it finds it, but
  // reading the attributes counts as reading content.
  model::ValueRef attributes(model::EvaluationContext&) const override { throw std::logic_error("attributes read"); }
  // Answers instead of throwing, because asking where a value stands does not read it.
  parser::LocationRef location() const override { return parser::UnknownLocation::ref(); }

 private:
  model::TypeRef type_;
  model::SchemaRef schema_;
};

// Builders of keys, attributes and declared types.
struct TypeBuilders {
  static model::TypeRef any() { return model::AnyType::instance().self(); }
  // Answers the shared instance, so the results of two calls are the same reference and tests can
  // compare them with ==.
  static model::TypeRef string() { return model::StringType::instance().self(); }
  static model::TypeRef number() { return model::NumberType::instance().self(); }
  static model::ValueRef tv(model::TypeRef type) { return model::Types::typeValue(std::move(type)); }

  // The result is an optional so that it can be passed straight to the namespace parameter of
  // keyOf().
  static std::optional<model::Namespace> ns(const char16_t* prefix, const char16_t* uri) {
    return model::Namespace(prefix, uri);
  }
  // A key named `local` (optionally in a namespace) with the given attributes; no attributes
  // collection at all when `attributes` is absent.
  static model::ValueRef keyOf(
      const char16_t* local, std::optional<model::Namespace> ns = std::nullopt,
      std::optional<std::vector<std::pair<const char16_t*, model::ValueRef>>> attributes = std::nullopt) {
    // Stays null when no attributes are given. An empty vector is a different case: it yields a
    // collection without entries.
    model::ValueRef collection;
    if (attributes) {
      std::vector<model::NameValuePair> pairs;
      // Attribute names are built from the local text alone, so they carry no namespace even when
      // the key has one.
      for (auto& [name, value] : *attributes)
        pairs.emplace_back(makeRef<const model::NameValue>(model::QualifiedName(std::u16string(name))), value);
      collection = makeRef<const model::NameSeqAttributesValue>(makeRef<const model::SeqNameSeq>(std::move(pairs)));
    }
    return makeRef<const model::DefaultKeyValue>(model::QualifiedName(std::u16string(local), std::move(ns)),
                                                 collection);
  }
  // Pairs are passed on in the given order and nothing is merged here, so a key listed twice
  // reaches ObjectValues::of twice.
  static model::ValueRef objectOf(std::vector<std::pair<model::ValueRef, model::ValueRef>> members) {
    std::vector<model::KeyValuePair> pairs;
    for (auto& [k, v] : members) pairs.emplace_back(k, v);
    return model::ObjectValues::of(std::move(pairs));
  }

  // Either part may be null on its own: a null `local` leaves the name unset and a null `uri`
  // leaves out the namespace type. name(u"a") therefore sets just the local name.
  static Ref<const model::NameType> name(const char16_t* local = nullptr, const char16_t* uri = nullptr) {
    model::TypeRef nsType = uri ? makeRef<const model::NamespaceType>(std::u16string(uri)) : nullptr;
    return makeRef<const model::NameType>(local ? std::optional<std::u16string>(local) : std::nullopt, nsType);
  }
  static Ref<const model::NameValuePairType> attribute(const char16_t* local, model::TypeRef type,
                                                       bool optional = false) {
    return makeRef<const model::NameValuePairType>(name(local), std::move(type), optional);
  }
  static Ref<const model::KeyType> keyType(Ref<const model::NameType> nameType, model::AttributeTypes attributes = {}) {
    return makeRef<const model::KeyType>(std::move(nameType), std::move(attributes));
  }
  // A field of the key type and value type.
  static Ref<const model::KeyValuePairType> field(model::TypeRef key, model::TypeRef value, bool optional = false,
                                                  bool repeated = false) {
    // KeyValuePairType takes both sides as type values, hence tv() around each.
    return makeRef<const model::KeyValuePairType>(tv(std::move(key)), tv(std::move(value)), optional, repeated);
  }
  // A field named `local`.
  static Ref<const model::KeyValuePairType> field(const char16_t* local, model::TypeRef value, bool optional = false,
                                                  bool repeated = false) {
    // The first argument is now a KeyType reference and no longer a character pointer, so this
    // picks the overload above and does not call itself. The key type has neither a namespace nor
    // attributes.
    return field(keyType(name(local)), std::move(value), optional, repeated);
  }
};

}  // namespace corvane::testing
