#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "ts/ScopeGraphTypeReferenceResolver.h"

namespace corvane::ts {

// The type-name resolvers of a unit and of the units whose types it reaches (one per scope
// navigator, made on first request and kept as long as this object). It keeps the unit's scope
// navigator alive: a reference in a message's type may first resolve when the message is printed,
// after the phases that held the navigator are over. The navigators of other units live as long as
// the module cache that made them.
class UnitTypeResolvers {
 public:
  explicit UnitTypeResolvers(std::shared_ptr<const scope::ScopesNavigator> root);
  UnitTypeResolvers(const UnitTypeResolvers&) = delete;
  UnitTypeResolvers& operator=(const UnitTypeResolvers&) = delete;

  ScopeGraphTypeReferenceResolver& root() noexcept { return root_; }
  ScopeGraphTypeReferenceResolver& resolverOf(const scope::ScopesNavigator& scopes);

 private:
  std::shared_ptr<const scope::ScopesNavigator> navigator_;
  ScopeGraphTypeReferenceResolver root_;
  std::vector<std::pair<const scope::ScopesNavigator*, std::unique_ptr<ScopeGraphTypeReferenceResolver>>> others_;
};

}  // namespace corvane::ts
