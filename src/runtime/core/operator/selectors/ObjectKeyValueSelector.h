#pragma once

// The key filter obj.&name, obj[&"text"], obj[&n] and items.&name: whole members, keys with
// their namespaces and attributes, as new objects.

#include <vector>

#include "runtime/core/operator/selectors/SelectorOperator.h"

namespace corvane::runtime {

// An object of every member whose key the name matches, located at the selector.
class ObjectNameKeyValueOperator final : public BinarySelectorOperator {
 public:
  explicit ObjectNameKeyValueOperator(parser::LocationRef location)
      : BinarySelectorOperator(std::move(location), TypeKind::Object, TypeKind::Name) {}
  Selection select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const override;
};

// The name form for the string taken whole as a local name.
class ObjectStringKeyValueSelectorOperator final : public BinarySelectorOperator {
 public:
  explicit ObjectStringKeyValueSelectorOperator(parser::LocationRef location)
      : BinarySelectorOperator(location, TypeKind::Object, TypeKind::String),
        nameSelector_(makeRef<const ObjectNameKeyValueOperator>(location)) {}
  Selection select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const override;

 private:
  Ref<const ObjectNameKeyValueOperator> nameSelector_;
};

// An object of the one member at the position (Number.toInt, negative from the end), without
// location. Outside the object: the out-of-bounds reason of the index as written and the number
// of members.
class ObjectIndexKeyOperator final : public BinarySelectorOperator {
 public:
  explicit ObjectIndexKeyOperator(parser::LocationRef location)
      : BinarySelectorOperator(std::move(location), TypeKind::Object, TypeKind::Number) {}
  Selection select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const override;
};

// A read-once array of one object per object item that has matching members (views over the
// item's own members, located at the selector); other items are skipped, failures propagate.
class ArrayObjectNameFilterOperator final : public BinarySelectorOperator {
 public:
  explicit ArrayObjectNameFilterOperator(parser::LocationRef location)
      : BinarySelectorOperator(std::move(location), TypeKind::Array, TypeKind::Name) {}
  Selection select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const override;
};

// The overload set of one key filter: string, name and index forms on objects, the array form,
// the null form.
struct ObjectKeyValueSelector {
  static std::vector<Ref<const BinarySelectorOperator>> value(const parser::LocationRef& location);
};

}  // namespace corvane::runtime
