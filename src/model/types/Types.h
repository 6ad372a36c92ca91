#pragma once

#include <optional>
#include <vector>

#include "model/types/KeyType.h"
#include "model/types/ObjectType.h"
#include "utils/SeqUtils.h"

namespace corvane::model {

// One alternative of a normal form: base types read as their intersection.
using Alternative = std::vector<TypeRef>;

// A union of intersections of base types (never unions, intersections, extensions or
// references). The normal form of an intersection is produced one alternative at a time, so that
// a consumer that stops early does not build the rest of the product.
class NormalForm {
 public:
  explicit NormalForm(std::vector<Alternative> alternatives) : eager_(std::move(alternatives)) {}
  explicit NormalForm(utils::Combinations<Alternative> product) : product_(std::move(product)) {}

  // Calls test on the alternatives in order until one answers true; answers whether one did.
  template <class Test>
  bool anyOf(Test&& test) const {
    if (!product_) {
      for (const Alternative& alternative : eager_)
        if (test(alternative)) return true;
      return false;
    }
    for (const std::vector<Alternative>& combination : *product_)
      if (test(joined(combination))) return true;
    return false;
  }
  // Every alternative, in order.
  std::vector<Alternative> alternatives() const;

  static Alternative joined(const std::vector<Alternative>& parts);

 private:
  std::vector<Alternative> eager_;
  std::optional<utils::Combinations<Alternative>> product_;
};

// Operations over runtime types.
struct Types {
  // Type nesting deeper than this (a type that contains itself) fails with CorvRuntimeException.
  static constexpr int kMaxNesting = 512;

  // The type's base type, with intersections expanded into every combination of their members'
  // alternatives (in member order) and unions into their members' alternatives.
  static NormalForm normalizeType(const Type& type, EvaluationContext& ctx);

  // Every combination taking one element of each list, in order, lazily.
  template <class T>
  static utils::Combinations<T> combine(std::vector<std::vector<T>> lists) {
    return utils::SeqUtils::combine(std::move(lists));
  }

  // The fields of the intersection of two object types: fields of one key (by name type for key
  // types, else by key type) merged into one repeated field whose value is the union of their
  // value types, optional only when all are, and whose key joins their attribute declarations.
  // Keys in order of first occurrence; a key that occurs once keeps its field object.
  static FieldTypes intersectProperties(const FieldTypes& left, const FieldTypes& right, EvaluationContext& ctx);
  // The same fusion over one list of fields (of any number of object types).
  static FieldTypes fusedByKey(const FieldTypes& fields, EvaluationContext& ctx);

  // The object type of an alternative's object types, their fields fused at once (open when any
  // of them is).
  static Ref<const ObjectType> mergeObjectTypes(const std::vector<const ObjectType*>& types, EvaluationContext& ctx);

  // Each type accepts the value at its index; values beyond the types are not looked at.
  static bool validate(const std::vector<TypeRef>& types, const std::vector<ValueRef>& values, EvaluationContext& ctx);

  // A type value holding the type, without location or schema.
  static ValueRef typeValue(TypeRef type);
  // The type a type value holds.
  static TypeRef typeIn(const Value& typeValue, EvaluationContext& ctx);
};

}  // namespace corvane::model
