#pragma once

#include <vector>

#include "model/types/BasicType.h"
#include "model/types/KeyType.h"

namespace corvane::model {

class KeyValuePair;

using FieldTypes = std::vector<Ref<const KeyValuePairType>>;

// Objects: a list of declared fields and whether pairs no field claims are allowed (open) or not
// (closed). The plain Object type tests the kind alone without evaluating; a type with fields
// evaluates the object and tests its pairs field by field. A record (equal over the open flag and
// the same field objects).
class ObjectType final : public BasicType {
 public:
  ObjectType(FieldTypes fields, bool open);
  // The plain Object type: open, without fields.
  static const ObjectType& instance();

  const FieldTypes& fields() const noexcept { return fields_; }
  bool open() const noexcept { return open_; }

  // "Object", "{(a: String), ...}" or "{|(a: String), ...|}".
  std::string toString() const override;
  bool accepts(const Value& value, EvaluationContext& ctx) const override;
  // Decides objects only for the plain type and an open one without fields.
  std::optional<bool> acceptsClass(ValueKind kind) const noexcept override;
  // A closed type without fields is structural too: it takes only the empty object.
  bool isStructuralType(EvaluationContext&) const override { return !fields_.empty() || !open_; }

  // The field test over an object's pairs. Fields are checked in order and the first failing
  // field ends the test. A closed type also asks that the pairs the fields claim are all the
  // pairs of the object; a pair claimed by several fields (two fields of one name, two wildcard
  // fields) counts once.
  bool acceptsObjectSeq(ObjectSeq& seq, EvaluationContext& ctx) const;
  // Some pair fails the key type's attribute test or the value type.
  static bool doesntMatchValueOrAttributes(const std::vector<KeyValuePair>& pairs, const KeyType& keyType,
                                           const Type& valueType, EvaluationContext& ctx);

  friend bool operator==(const ObjectType& a, const ObjectType& b) noexcept {
    return a.open_ == b.open_ && a.fields_ == b.fields_;
  }
  std::size_t recordHash() const noexcept;

 private:
  struct Plain {};
  explicit ObjectType(Plain);

  FieldTypes fields_;
  bool open_;
  bool plain_ = false;
  [[no_unique_address]] TypeClassKindStamp<TypeClassKind::ObjectType> kindStamp_{this};
};

}  // namespace corvane::model
