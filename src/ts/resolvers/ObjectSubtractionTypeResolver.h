#pragma once

#include "ts/CustomTypeResolver.h"

namespace corvane::ts {

// The result of `o - k`: o's object type without every property whose key name k selects. Also the
// step by which "--" removes keys. The operand is never changed: the answer is a new object type
// over the remaining property objects. No result when k is no name (or union of names).
class ObjectSubtractionTypeResolver final : public CustomTypeResolver {
 public:
  static const ObjectSubtractionTypeResolver& instance();

  bool appliesTo(std::span<const FunctionTypeParameter> parameters, CorvTypeResolutionContext& context) const override;
  // The object is the first argument, the key the last.
  const CorvType* resolve(std::span<const CorvType* const> argumentTypes, CorvTypeResolutionContext& context,
                          TypeNode& node, const CorvType* declaredReturn) const override;
  // `objectType` without the properties the key type removes (coerced to a name; a union removes
  // each member in turn).
  const CorvType* resolve(const CorvType& objectType, const CorvType& keyType,
                          CorvTypeResolutionContext& context) const;
  // The removal of one coerced key name. Type parameters, intersections and references are followed
  // (bounded: a chain that comes back answers `Object`); anything but an object gives `Object`.
  const CorvType* doResolve(const CorvType& objectType, const NameType& keyName,
                            CorvTypeResolutionContext& context) const;
};

}  // namespace corvane::ts
