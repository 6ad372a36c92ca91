/*
 * Models a shown value as an abstract base holding kind and location, with seven final classes
 * beneath it that receive their data at construction and offer no setters. An object holds fields,
 * a field pairs a key with a value, a key holds attributes, and an attribute holds a value again,
 * so trees nest to any depth. Children hang on shared pointers to const, so one subtree can serve
 * several parents and be read from several threads without a lock. Code that holds only the base
 * can branch on kind() or use the virtual text, equality and hash.
 */
#pragma once

// The values a debugging client is shown: trees of small immutable records detached from the
// engine, built by the value factory. Seven kinds of three fields each; the third is always the
// location. An absent nested value or text renders as "null"; sequences compare by identity.

#include <cstdint>
#include <memory>
#include <string>

#include "debugger/DebuggerRecords.h"

namespace corvane::debugger {

// The numbers are written out, so a kind can be added without shifting the others; 0 names no
// kind.
enum class DebuggerValueKind : std::uint8_t {
  Simple = 1,
  Object = 2,
  Array = 3,
  Field = 4,
  Key = 5,
  Attribute = 6,
  Function = 7,
};

// Objects and keys hold sequences of classes that are defined further down; a shared_ptr may name
// a class that is not complete yet.
class FieldDebuggerValue;
class KeyDebuggerValue;
class AttributeDebuggerValue;

// Each concrete class passes its own constant kind to the protected constructor, so kind() agrees
// with the dynamic class and can guide a downcast.
class DebuggerValue {
 public:
  virtual ~DebuggerValue() = default;

  DebuggerValueKind kind() const noexcept { return kind_; }
  // The reference lives only as long as the value, so keep the DebuggerValueRef while using it.
  const DebuggerLocation& location() const noexcept { return location_; }
  // Returned by value because keys, fields and attributes make theirs from a literal and store no
  // string to refer to.
  virtual std::string typeName() const = 0;
  virtual std::string toString() const = 0;
  // The same kind and equal fields, sequences by identity.
  virtual bool equals(const DebuggerValue& other) const = 0;
  // Must not mix in anything that equals() ignores, or equal values would hash apart.
  virtual std::int32_t hash() const = 0;

 protected:
  DebuggerValue(DebuggerValueKind kind, DebuggerLocation location) : kind_(kind), location_(std::move(location)) {}

 private:
  DebuggerValueKind kind_;
  DebuggerLocation location_;
};

// Absent equals only absent.
bool sameValue(const DebuggerValueRef& a, const DebuggerValueRef& b);

// A value shown as one text.
class SimpleDebuggerValue final : public DebuggerValue {
 public:
  SimpleDebuggerValue(std::string value, std::string typeName, DebuggerLocation location)
      : DebuggerValue(DebuggerValueKind::Simple, std::move(location)), value_(std::move(value)), typeName_(std::move(typeName)) {}
  const std::string& value() const noexcept { return value_; }
  std::string typeName() const override { return typeName_; }
  // The text goes out unquoted, so a simple value holding "null" looks just like an absent nested
  // value; only the pointer tells them apart.
  std::string toString() const override { return value_; }
  bool equals(const DebuggerValue& other) const override;
  std::int32_t hash() const override;

 private:
  std::string value_;
  std::string typeName_;
};

// Fields form a sequence, not a map: their order is kept, and a key that occurs twice shows twice.
class ObjectDebuggerValue final : public DebuggerValue {
 public:
  using Fields = Seq<std::shared_ptr<const FieldDebuggerValue>>;
  ObjectDebuggerValue(Fields fields, std::string typeName, DebuggerLocation location)
      : DebuggerValue(DebuggerValueKind::Object, std::move(location)), fields_(std::move(fields)), typeName_(std::move(typeName)) {}
  // Null when the object was built without a sequence, so test it before dereferencing; toString()
  // shows null and empty alike as "{}".
  const Fields& fields() const noexcept { return fields_; }
  std::string typeName() const override { return typeName_; }
  std::string toString() const override;
  bool equals(const DebuggerValue& other) const override;
  std::int32_t hash() const override;

 private:
  Fields fields_;
  std::string typeName_;
};

// Elements may be null references and then show as "null" inside the brackets.
class ArrayDebuggerValue final : public DebuggerValue {
 public:
  ArrayDebuggerValue(Seq<DebuggerValueRef> values, std::string typeName, DebuggerLocation location)
      : DebuggerValue(DebuggerValueKind::Array, std::move(location)), values_(std::move(values)), typeName_(std::move(typeName)) {}
  const Seq<DebuggerValueRef>& values() const noexcept { return values_; }
  std::string typeName() const override { return typeName_; }
  std::string toString() const override;
  bool equals(const DebuggerValue& other) const override;
  std::int32_t hash() const override;

 private:
  Seq<DebuggerValueRef> values_;
  std::string typeName_;
};

// The name of a field together with the attributes attached to it. An absent attribute sequence
// and an empty one give the same text but are not equal.
class KeyDebuggerValue final : public DebuggerValue {
 public:
  using Attributes = Seq<std::shared_ptr<const AttributeDebuggerValue>>;
  KeyDebuggerValue(std::string name, Attributes attr, DebuggerLocation location)
      : DebuggerValue(DebuggerValueKind::Key, std::move(location)), name_(std::move(name)), attr_(std::move(attr)) {}
  const std::string& name() const noexcept { return name_; }
  const Attributes& attr() const noexcept { return attr_; }
  // The same for every key, so equals() and hash() leave it out.
  std::string typeName() const override { return "Key"; }
  std::string toString() const override;
  bool equals(const DebuggerValue& other) const override;
  std::int32_t hash() const override;

 private:
  std::string name_;
  Attributes attr_;
};

// One key-value pair of an object; its location is its key's.
class FieldDebuggerValue final : public DebuggerValue {
 public:
  // The location is taken as given and not checked against the key; the caller has to pass the
  // key's own, as the value factory does.
  FieldDebuggerValue(std::shared_ptr<const KeyDebuggerValue> key, DebuggerValueRef value, DebuggerLocation location)
      : DebuggerValue(DebuggerValueKind::Field, std::move(location)), key_(std::move(key)), value_(std::move(value)) {}
  const std::shared_ptr<const KeyDebuggerValue>& key() const noexcept { return key_; }
  const DebuggerValueRef& value() const noexcept { return value_; }
  std::string typeName() const override { return "KeyValue Pair"; }
  std::string toString() const override;
  bool equals(const DebuggerValue& other) const override;
  std::int32_t hash() const override;

 private:
  std::shared_ptr<const KeyDebuggerValue> key_;
  DebuggerValueRef value_;
};

// Its value may be of any kind, so a whole subtree can hang below a key as well as below a field.
class AttributeDebuggerValue final : public DebuggerValue {
 public:
  AttributeDebuggerValue(std::string name, DebuggerValueRef value, DebuggerLocation location)
      : DebuggerValue(DebuggerValueKind::Attribute, std::move(location)), name_(std::move(name)), value_(std::move(value)) {}
  const std::string& name() const noexcept { return name_; }
  const DebuggerValueRef& value() const noexcept { return value_; }
  std::string typeName() const override { return "Attribute"; }
  std::string toString() const override;
  bool equals(const DebuggerValue& other) const override;
  std::int32_t hash() const override;

 private:
  std::string name_;
  DebuggerValueRef value_;
};

// A function, shown by its parameter texts ("x:Number").
class DebuggerFunction final : public DebuggerValue {
 public:
  // The parameters arrive as finished texts; the class neither splits nor checks them.
  DebuggerFunction(Seq<std::string> parameters, std::string typeName, DebuggerLocation location)
      : DebuggerValue(DebuggerValueKind::Function, std::move(location)),
        parameters_(std::move(parameters)),
        typeName_(std::move(typeName)) {}
  const Seq<std::string>& parameters() const noexcept { return parameters_; }
  std::string typeName() const override { return typeName_; }
  std::string toString() const override;
  bool equals(const DebuggerValue& other) const override;
  std::int32_t hash() const override;

 private:
  Seq<std::string> parameters_;
  std::string typeName_;
};

}  // namespace corvane::debugger
