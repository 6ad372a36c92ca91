/*
 * Compares the values of metadata entries and writes them as record texts. A comparison tests the
 * kind tag first, which is what makes the cast after it valid, then the value's own fields, and
 * goes down into nested values through one helper that copes with nulls. Source locations take no
 * part, so equal values written at different places are equal. Texts are built by the same
 * descent, each value wrapping the texts of its parts, while a whole entry goes to the type
 * emitter.
 */
#include "ts/Metadata.h"

#include "ts/CorvType.h"
#include "ts/printer/CorvTypeEmitter.h"

namespace corvane::ts {

std::string_view toString(SchemaNodeOrigin origin) noexcept {
  return origin == SchemaNodeOrigin::AnnotationSchemaNode ? "AnnotationSchemaNode" : "ExplicitSchemaNode";
}

namespace {
// One pointer on both sides settles it, two nulls included; a null never equals a value.
bool sameValues(const MetadataValue* a, const MetadataValue* b) { return a == b || (a && b && a->equals(*b)); }

template <class Values>
std::string joinedTexts(const Values& values) {
  // Elements a and b give "List(a,b)" and no elements "List()". No element may be null.
  std::string text = "List(";
  bool first = true;
  for (const auto* value : values) {
    if (!first) text += ",";
    first = false;
    text += value->recordText();
  }
  return text + ")";
}
}  // namespace

bool LiteralMetadataValue::equals(const MetadataValue& other) const {
  if (other.valueKind() != MetadataValueKind::Literal) return false;
  const auto& literal = static_cast<const LiteralMetadataValue&>(other);
  // The text alone is not enough: the types must agree too, and a literal without a type equals
  // only another without one.
  return value_ == literal.value_ &&
         (corvType_ == literal.corvType_ || (corvType_ && literal.corvType_ && corvType_->equals(*literal.corvType_)));
}

std::string LiteralMetadataValue::recordText() const {
  return "LiteralMetadataValue(" + value_ + "," + (corvType_ ? corvType_->toString() : std::string("null")) + ")";
}

bool ArrayMetadataValue::equals(const MetadataValue& other) const {
  if (other.valueKind() != MetadataValueKind::Array) return false;
  const auto& array = static_cast<const ArrayMetadataValue&>(other);
  if (array.elements_.size() != elements_.size()) return false;
  // Order counts: [1, 2] does not equal [2, 1]. The size check above keeps the index in range on
  // both sides.
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    if (!sameValues(elements_[i], array.elements_[i])) return false;
  }
  return true;
}

std::string ArrayMetadataValue::recordText() const { return "ArrayMetadataValue(" + joinedTexts(elements_) + ")"; }

bool KeyValuePairMetadataValue::equals(const MetadataValue& other) const {
  if (other.valueKind() != MetadataValueKind::KeyValuePair) return false;
  const auto& pair = static_cast<const KeyValuePairMetadataValue&>(other);
  return key_ == pair.key_ && sameValues(value_, pair.value_);
}

std::string KeyValuePairMetadataValue::recordText() const {
  return "KeyValuePairMetadataValue(" + key_ + "," + value_->recordText() + ")";
}

bool ObjectMetadataValue::equals(const MetadataValue& other) const {
  if (other.valueKind() != MetadataValueKind::Object) return false;
  const auto& object = static_cast<const ObjectMetadataValue&>(other);
  if (object.properties_.size() != properties_.size()) return false;
  // Properties are compared by position, not by key, so {a: 1, b: 2} differs from {b: 2, a: 1}.
  for (std::size_t i = 0; i < properties_.size(); ++i) {
    if (!sameValues(properties_[i], object.properties_[i])) return false;
  }
  return true;
}

std::string ObjectMetadataValue::recordText() const { return "ObjectMetadataValue(" + joinedTexts(properties_) + ")"; }

bool VariableReferenceMetadataValue::equals(const MetadataValue& other) const {
  return other.valueKind() == MetadataValueKind::VariableReference &&
         static_cast<const VariableReferenceMetadataValue&>(other).name_ == name_;
}

std::string VariableReferenceMetadataValue::recordText() const { return "VariableReferenceMetadataValue(" + name_ + ")"; }

std::string UnknownMetadataValue::recordText() const { return "UnknownMetadataValue()"; }

std::string Metadata::recordText() const { return CorvTypeMetadataEmitter(true).toString(*this); }

}  // namespace corvane::ts
