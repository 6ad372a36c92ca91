#pragma once

// The uses of a declaration of the unit, found without loading imported modules: only names whose
// last element is the declaration's name can resolve to it, so only those are resolved (the
// scope graph's own query resolves every name of the subtree, imports included).

#include <string_view>
#include <vector>

#include "parser/ast/variables/NameIdentifier.h"
#include "scope/VariableScope.h"

namespace corvane::parser {

// The last element of a canonical name ("c" of "a::b::c").
inline std::string_view lastNameElement(std::string_view name) {
  const std::size_t separator = name.rfind("::");
  return separator == std::string_view::npos ? name : name.substr(separator + 2);
}

// The uses in the scope and the scopes below it, a scope's own before its children's (depth
// first, children in order).
inline std::vector<scope::Reference> localUsesOf(scope::VariableScope& from, const NameIdentifier& declaration) {
  std::vector<scope::Reference> found;
  const std::string_view declared = lastNameElement(declaration.name());
  std::vector<scope::VariableScope*> stack{&from};
  while (!stack.empty()) {
    scope::VariableScope* scope = stack.back();
    stack.pop_back();
    for (NameIdentifier* use : scope->references()) {
      if (lastNameElement(use->name()) != declared) continue;
      std::optional<scope::Reference> resolved = scope->resolveVariable(*use);
      if (resolved && resolved->referencedNode() == &declaration) found.emplace_back(use, scope);
    }
    const auto& children = scope->children();
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  return found;
}

}  // namespace corvane::parser
