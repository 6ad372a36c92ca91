#pragma once

#include <span>
#include <string_view>

#include "ts/CustomTypeResolver.h"

namespace corvane::ts {

// The registry of the result-type rules declared functions get by name: "mapObject", "reduce"
// and "--", in that order, each asked whether it fits the function's parameters.
class CustomFunctionTypeResolver {
 public:
  static const CustomTypeResolver* findRegisteredCustomTypeResolver(std::string_view name,
                                                                    std::span<const FunctionTypeParameter> parameters,
                                                                    CorvTypeResolutionContext& context);
  // Whether some registered rule has the name (findRegisteredCustomTypeResolver answers null for
  // any other name without reading the parameters).
  static bool hasRuleNamed(std::string_view name);
};

// mapObject: the object of the callback's results per property.
class MapObjectCustomTypeResolver final : public CustomTypeResolver {
 public:
  static const MapObjectCustomTypeResolver& instance();
  bool appliesTo(std::span<const FunctionTypeParameter>, CorvTypeResolutionContext&) const override { return true; }
  const CorvType* resolve(std::span<const CorvType* const> argumentTypes, CorvTypeResolutionContext& context,
                          TypeNode& node, const CorvType* declaredReturn) const override;
};

// reduce: the accumulator's initial type or the callback's result.
class ReduceCustomTypeResolver final : public CustomTypeResolver {
 public:
  static const ReduceCustomTypeResolver& instance();
  bool appliesTo(std::span<const FunctionTypeParameter>, CorvTypeResolutionContext&) const override { return true; }
  const CorvType* resolve(std::span<const CorvType* const> argumentTypes, CorvTypeResolutionContext& context,
                          TypeNode& node, const CorvType* declaredReturn) const override;
};

// `--` of an object and keys: the object without those keys.
class RemoveKeysObjectCustomTypeResolver final : public CustomTypeResolver {
 public:
  static const RemoveKeysObjectCustomTypeResolver& instance();
  bool appliesTo(std::span<const FunctionTypeParameter> parameters, CorvTypeResolutionContext& context) const override;
  const CorvType* resolve(std::span<const CorvType* const> argumentTypes, CorvTypeResolutionContext& context,
                          TypeNode& node, const CorvType* declaredReturn) const override;
};

}  // namespace corvane::ts
