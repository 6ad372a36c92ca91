/*
 * Hands out one type-name resolver per scope navigator, matched by address; every resolver gets a
 * callback into the same lookup, so they all share one set.
 */
#include "ts/UnitTypeResolvers.h"

namespace corvane::ts {

UnitTypeResolvers::UnitTypeResolvers(std::shared_ptr<const scope::ScopesNavigator> root)
    : navigator_(std::move(root)),
      root_(*navigator_, [this](scope::ScopesNavigator& other) { return &resolverOf(other); }) {}

ScopeGraphTypeReferenceResolver& UnitTypeResolvers::resolverOf(const scope::ScopesNavigator& scopes) {
  if (&scopes == &root_.scopesNavigator()) return root_;
  for (auto& entry : others_) {
    if (entry.first == &scopes) return *entry.second;
  }
  // Held by unique_ptr, so references returned earlier stay valid when the vector grows.
  others_.emplace_back(&scopes, std::make_unique<ScopeGraphTypeReferenceResolver>(
                                    scopes, [this](scope::ScopesNavigator& other) { return &resolverOf(other); }));
  return *others_.back().second;
}

}  // namespace corvane::ts
