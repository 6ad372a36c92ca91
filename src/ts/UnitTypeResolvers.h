#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "ts/ScopeGraphTypeReferenceResolver.h"

namespace corvane::ts {

// The type-name resolvers of a unit and of the units whose types it reaches (one per scope
// navigator, made on first request and kept as long as this object).
class UnitTypeResolvers {
 public:
  explicit UnitTypeResolvers(const scope::ScopesNavigator& root);
  UnitTypeResolvers(const UnitTypeResolvers&) = delete;
  UnitTypeResolvers& operator=(const UnitTypeResolvers&) = delete;

  ScopeGraphTypeReferenceResolver& root() noexcept { return root_; }
  ScopeGraphTypeReferenceResolver& resolverOf(const scope::ScopesNavigator& scopes);

 private:
  ScopeGraphTypeReferenceResolver root_;
  std::vector<std::pair<const scope::ScopesNavigator*, std::unique_ptr<ScopeGraphTypeReferenceResolver>>> others_;
};

}  // namespace corvane::ts
