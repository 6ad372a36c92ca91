#pragma once

#include <string>

#include "ts/graph/CorvTypeResolver.h"

namespace corvane::ts {

// `value as T`: the value's own type where it fits T, else what it coerces to (T's metadata on a
// copy either way); T with a warning when no coercion exists. T alone before the value is typed.
class AsTypeResolver final : public CorvTypeResolver {
 public:
  static const AsTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  bool supportsPartialResolution() const override { return true; }
  std::string toString() const override { return "AsTypeResolver"; }
};

// `value default fallback`: the value's non-null members joined with the fallback.
class DefaultTypeResolver final : public CorvTypeResolver {
 public:
  static const DefaultTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "DefaultTypeResolver"; }
};

// A null-safe selection chain: Null joined in when the selection may be absent.
class NullSafeTypeResolver final : public CorvTypeResolver {
 public:
  static const NullSafeTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "NullSafeTypeResolver"; }
  static bool isUnionOfOptional(const CorvType& type);
};

// A strict selection: the Null of a selection that can miss is dropped (references followed).
class NullUnSafeTypeResolver final : public CorvTypeResolver {
 public:
  static const NullUnSafeTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "NullUnSafeTypeResolver"; }
  static const CorvType* doResolve(const CorvType& type, CorvTypeResolutionContext& context);
};

}  // namespace corvane::ts
