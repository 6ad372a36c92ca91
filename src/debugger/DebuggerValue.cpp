/*
 * Gives each kind of debugger value its text, equality and hash. Text runs down the tree: a
 * container joins the texts of its children, whose toString() comes back to the same helpers.
 * Equality and hash are split the same way: a sequence counts by its address, a single nested
 * value by its content through sameValue() and valueHash(). A field added to one of the two has to
 * be weighed for the other, or equal values could hash apart.
 */
#include "debugger/DebuggerValue.h"

#include <type_traits>

#include "core/ClassIdentity.h"

namespace corvane::debugger {

namespace {

std::string textOf(const DebuggerValue* value) { return value ? value->toString() : "null"; }

// An absent sequence gives the same empty text as one without items.
template <class T>
std::string joined(const Seq<T>& items) {
  std::string text;
  if (!items) return text;
  // A flag rather than a test for empty text, so that an empty first item still gets its
  // separator: "" and "a" give ", a".
  bool first = true;
  for (const auto& item : *items) {
    if (!first) text += ", ";
    first = false;
    // Texts are appended as they are; the other item types are shared pointers, and a null one
    // shows as "null".
    if constexpr (std::is_same_v<T, std::string>) {
      text += item;
    } else {
      text += textOf(item.get());
    }
  }
  return text;
}

std::int32_t valueHash(const DebuggerValueRef& value) { return value ? value->hash() : 0; }

}  // namespace

bool sameValue(const DebuggerValueRef& a, const DebuggerValueRef& b) {
  // Has to come first, as the next line dereferences b.
  if (!a || !b) return !a && !b;
  // The pointer test spares walking a subtree that both sides share.
  return a == b || a->equals(*b);
}

bool SimpleDebuggerValue::equals(const DebuggerValue& other) const {
  const auto* that = core::sameClass<SimpleDebuggerValue>(other);
  // The place counts too: the same text and type from two source places are not equal.
  return that && value_ == that->value_ && typeName_ == that->typeName_ && location() == that->location();
}

std::int32_t SimpleDebuggerValue::hash() const {
  return RecordHash().mix(textHash(value_)).mix(textHash(typeName_)).mix(location().hash()).finish();
}

std::string ObjectDebuggerValue::toString() const { return "{" + joined(fields_) + "}"; }

bool ObjectDebuggerValue::equals(const DebuggerValue& other) const {
  const auto* that = core::sameClass<ObjectDebuggerValue>(other);
  // Compares the sequence pointers, so two objects built separately differ even when their fields
  // match or both are empty.
  return that && fields_ == that->fields_ && typeName_ == that->typeName_ && location() == that->location();
}

std::int32_t ObjectDebuggerValue::hash() const {
  return RecordHash().mix(identityHash(fields_.get())).mix(textHash(typeName_)).mix(location().hash()).finish();
}

// An empty array shows as "[  ]", with both inner spaces.
std::string ArrayDebuggerValue::toString() const { return "[ " + joined(values_) + " ]"; }

bool ArrayDebuggerValue::equals(const DebuggerValue& other) const {
  const auto* that = core::sameClass<ArrayDebuggerValue>(other);
  return that && values_ == that->values_ && typeName_ == that->typeName_ && location() == that->location();
}

std::int32_t ArrayDebuggerValue::hash() const {
  return RecordHash().mix(identityHash(values_.get())).mix(textHash(typeName_)).mix(location().hash()).finish();
}

std::string KeyDebuggerValue::toString() const {
  // A key named id with an attribute a of value 1 shows as "id @('a' : 1)", without attributes as
  // "id".
  if (!attr_ || attr_->empty()) return name_;
  return name_ + " @(" + joined(attr_) + ")";
}

bool KeyDebuggerValue::equals(const DebuggerValue& other) const {
  const auto* that = core::sameClass<KeyDebuggerValue>(other);
  return that && name_ == that->name_ && attr_ == that->attr_ && location() == that->location();
}

std::int32_t KeyDebuggerValue::hash() const {
  return RecordHash().mix(textHash(name_)).mix(identityHash(attr_.get())).mix(location().hash()).finish();
}

// The quotes enclose the key's whole text, attributes included: "'id @('a' : 1)': 1".
std::string FieldDebuggerValue::toString() const { return "'" + textOf(key_.get()) + "': " + textOf(value_.get()); }

bool FieldDebuggerValue::equals(const DebuggerValue& other) const {
  const auto* that = core::sameClass<FieldDebuggerValue>(other);
  // Key and value compare by content, yet the key's own attribute sequence still compares by
  // address.
  return that && sameValue(key_, that->key_) && sameValue(value_, that->value_) && location() == that->location();
}

std::int32_t FieldDebuggerValue::hash() const {
  return RecordHash().mix(valueHash(key_)).mix(valueHash(value_)).mix(location().hash()).finish();
}

std::string AttributeDebuggerValue::toString() const { return "'" + name_ + "' : " + textOf(value_.get()); }

bool AttributeDebuggerValue::equals(const DebuggerValue& other) const {
  const auto* that = core::sameClass<AttributeDebuggerValue>(other);
  return that && name_ == that->name_ && sameValue(value_, that->value_) && location() == that->location();
}

std::int32_t AttributeDebuggerValue::hash() const {
  return RecordHash().mix(textHash(name_)).mix(valueHash(value_)).mix(location().hash()).finish();
}

// Two parameters show as "function(x:Number, y:Any)".
std::string DebuggerFunction::toString() const { return "function(" + joined(parameters_) + ")"; }

bool DebuggerFunction::equals(const DebuggerValue& other) const {
  const auto* that = core::sameClass<DebuggerFunction>(other);
  return that && parameters_ == that->parameters_ && typeName_ == that->typeName_ && location() == that->location();
}

std::int32_t DebuggerFunction::hash() const {
  return RecordHash().mix(identityHash(parameters_.get())).mix(textHash(typeName_)).mix(location().hash()).finish();
}

}  // namespace corvane::debugger
