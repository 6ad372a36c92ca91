#pragma once

// The selector result-type rules as classes, for callers that use more than their call entry (the
// narrowing of selections, the typing of update paths). Each is a stateless singleton (`instance`,
// the same object as the accessor of SelectorTypeRules.h gives); none writes a type it did not
// make: a mark goes on a copy.

#include <cstdint>
#include <optional>
#include <span>

#include "ts/resolvers/BaseValueSelectorCustomTypeResolver.h"

namespace corvane::ts {

// `.name`: the value of the first property of the name, else of a property that takes any name.
// A miss on a closed object warns PropertyNotDefined. From language 2.11 an optional object makes
// the selected value optional.
class ValueSelectorCustomTypeResolver final : public BaseValueSelectorCustomTypeResolver {
 public:
  static const ValueSelectorCustomTypeResolver& instance();
  // The name a property is selected by (its key's literal name, else the name its key stands for;
  // null when it has none), and whether its key stands for any name.
  static const parser::QName* selectedName(const KeyValuePairType& property, TypeArena& arena);
  static bool takesAnyName(const KeyValuePairType& property, TypeArena& arena);
  SelectionResult select(const CorvType& lhs, const CorvType& selector, CorvTypeResolutionContext& context,
                         TypeNode& node) const override;
};

// `.*name`: the array of the values of the first key the name accepts; flat over arrays.
class MultiValueSelectorCustomTypeResolver final : public BaseValueSelectorCustomTypeResolver {
 public:
  static const MultiValueSelectorCustomTypeResolver& instance();
  SelectionResult select(const CorvType& lhs, const CorvType& selector, CorvTypeResolutionContext& context,
                         TypeNode& node) const override;
  SelectionResult resolveSelectionOverArray(const CorvType& selector, CorvTypeResolutionContext& context,
                                            TypeNode& node, const CorvType& itemType,
                                            SelectionGuard& guard) const override;
};

// `.@name`: an attribute of the key the left-hand type was found under (its parent key).
class AttributeSelectorCustomTypeResolver final : public BaseValueSelectorCustomTypeResolver {
 public:
  static const AttributeSelectorCustomTypeResolver& instance();
  SelectionResult select(const CorvType& lhs, const CorvType& selector, CorvTypeResolutionContext& context,
                         TypeNode& node) const override;
};

// `.*@name`: the array of the values of every attribute of the name; flat over arrays.
class MultiAttributeSelectorCustomTypeResolver final : public BaseValueSelectorCustomTypeResolver {
 public:
  static const MultiAttributeSelectorCustomTypeResolver& instance();
  SelectionResult select(const CorvType& lhs, const CorvType& selector, CorvTypeResolutionContext& context,
                         TypeNode& node) const override;
  SelectionResult resolveSelectionOverArray(const CorvType& selector, CorvTypeResolutionContext& context,
                                            TypeNode& node, const CorvType& itemType,
                                            SelectionGuard& guard) const override;
};

// `.&name`: an open object of the pairs whose key the name accepts; a miss on a closed object warns
// PropertyNotDefined.
class ObjectKeyValueSelectorTypeResolver final : public BaseValueSelectorCustomTypeResolver {
 public:
  static const ObjectKeyValueSelectorTypeResolver& instance();
  SelectionResult select(const CorvType& lhs, const CorvType& selector, CorvTypeResolutionContext& context,
                         TypeNode& node) const override;
};

// `obj[n]`: the values of a closed object (or one with a property of any name) unified, optional;
// Any when they differ.
class ObjectIndexSelectorCustomTypeResolver final : public BaseValueSelectorCustomTypeResolver {
 public:
  static const ObjectIndexSelectorCustomTypeResolver& instance();
  SelectionResult select(const CorvType& lhs, const CorvType& selector, CorvTypeResolutionContext& context,
                         TypeNode& node) const override;
};

// `.@`: an open object of the parent key's attributes (required properties); `Object | Null` when
// there are none; one level into arrays.
class AllAttributesSelectorCustomTypeResolver final : public CustomTypeResolver {
 public:
  static const AllAttributesSelectorCustomTypeResolver& instance();
  bool appliesTo(std::span<const FunctionTypeParameter> parameters, CorvTypeResolutionContext& context) const override;
  const CorvType* resolve(std::span<const CorvType* const> argumentTypes, CorvTypeResolutionContext& context,
                          TypeNode& node, const CorvType* declaredReturn) const override;
};

// `..`: the array of the union of every type below the operand (property values, items, union
// and intersection members), references expanded once per path.
class DescendantsSelectorTypeResolver final : public CustomTypeResolver {
 public:
  static const DescendantsSelectorTypeResolver& instance();
  bool appliesTo(std::span<const FunctionTypeParameter> parameters, CorvTypeResolutionContext& context) const override;
  const CorvType* resolve(std::span<const CorvType* const> argumentTypes, CorvTypeResolutionContext& context,
                          TypeNode& node, const CorvType* declaredReturn) const override;
  // The types below `type`, in walk order, repeats kept.
  static Types descendants(const CorvType& type, const TypeHelper& helper);
};

// `.&n` with a number: the pair at that position (negative: from the end) as a closed object of
// one pair; `Object` where there is none. Without a literal index, the only pair of a one-pair
// object.
class ObjectKeyValuePairIndexSelector final : public CustomTypeResolver {
 public:
  static const ObjectKeyValuePairIndexSelector& instance();
  bool appliesTo(std::span<const FunctionTypeParameter> parameters, CorvTypeResolutionContext& context) const override;
  const CorvType* resolve(std::span<const CorvType* const> argumentTypes, CorvTypeResolutionContext& context,
                          TypeNode& node, const CorvType* declaredReturn) const override;
  // The index a Number literal of the form [+-]digits gives within 32 bits; none otherwise.
  static std::optional<std::int32_t> literalIndex(const CorvType& index);
  static const CorvType* resolveSelection(const CorvType& type, std::int32_t index, const TypeHelper& helper);
  static const CorvType* resolveOnePropertySelection(const CorvType& type, const TypeHelper& helper);
};

// A field of a DateTime or Time: `timezone` is a TimeZone, any other name a Number.
class ZonedInstantValueSelectorTypeResolver final : public CustomTypeResolver {
 public:
  static const ZonedInstantValueSelectorTypeResolver& instance();
  bool appliesTo(std::span<const FunctionTypeParameter> parameters, CorvTypeResolutionContext& context) const override;
  const CorvType* resolve(std::span<const CorvType* const> argumentTypes, CorvTypeResolutionContext& context,
                          TypeNode& node, const CorvType* declaredReturn) const override;
};

}  // namespace corvane::ts
