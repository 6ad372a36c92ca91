#pragma once

// The uses of a declaration of the unit, found without loading imported modules: only names whose
// last element is the declaration's name can resolve to it, so only those are resolved (the
// scope graph's own query resolves every name of the subtree, imports included).

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "parser/ast/variables/NameIdentifier.h"
#include "scope/ScopesNavigator.h"
#include "scope/VariableScope.h"
#include "utils/StringHelper.h"

namespace corvane::parser {

// The last element of a canonical name ("c" of "a::b::c").
inline std::string_view lastNameElement(std::string_view name) {
  const std::size_t separator = name.rfind("::");
  return separator == std::string_view::npos ? name : name.substr(separator + 2);
}

inline bool sameNameElement(std::string_view a, std::string_view b) { return utils::StringHelper::sameName(a, b); }

// Visits the scope and the scopes below it, a scope before its children (depth first, children in
// order); `stack` is work room.
template <class VisitScope>
void forEachScopeFrom(scope::VariableScope& from, std::vector<scope::VariableScope*>& stack, VisitScope visit) {
  stack.assign(1, &from);
  while (!stack.empty()) {
    scope::VariableScope* scope = stack.back();
    stack.pop_back();
    visit(scope);
    const auto& children = scope->children();
    for (auto child = children.rbegin(); child != children.rend(); ++child) stack.push_back(*child);
  }
}

// Visits the uses in the scope and the scopes below it with their scope, a scope's own before its
// children's (depth first, children in order); `stack` is work room. `kept`: the navigator of the
// scope graph, or null; a use that its node-to-scope map puts in the scope listing it is resolved
// through the navigator's kept answers (the same resolution, made once for the unit's passes).
template <class Visit>
void forEachLocalUse(scope::VariableScope& from, const NameIdentifier& declaration,
                     std::vector<scope::VariableScope*>& stack, Visit visit, const scope::ScopesNavigator* kept = nullptr) {
  const std::string_view declared = lastNameElement(declaration.name());
  std::optional<scope::Reference> scratch;
  forEachScopeFrom(from, stack, [&](scope::VariableScope* scope) {
    for (NameIdentifier* use : scope->references()) {
      if (!sameNameElement(lastNameElement(use->name()), declared)) continue;
      if (kept) {
        const scope::Reference* resolved = kept->resolveListedUse(*use, *scope, scratch);
        if (resolved && resolved->referencedNode() == &declaration) visit(use, scope);
        continue;
      }
      std::optional<scope::Reference> resolved = scope->resolveVariable(*use);
      if (resolved && resolved->referencedNode() == &declaration) visit(use, scope);
    }
  });
}

// forEachLocalUse for at most Most declarations in one walk: visit(use, the index of the declaration
// it resolves to), each use resolved once, through the navigator's kept answers.
template <std::size_t Most, class Visit>
void forEachLocalUseOfAny(scope::VariableScope& from, std::span<NameIdentifier* const> declarations,
                          std::vector<scope::VariableScope*>& stack, Visit visit, const scope::ScopesNavigator& kept) {
  const std::size_t n = std::min(declarations.size(), Most);
  std::array<std::string_view, Most> declared;
  for (std::size_t i = 0; i < n; ++i) declared[i] = lastNameElement(declarations[i]->name());
  std::optional<scope::Reference> scratch;
  forEachScopeFrom(from, stack, [&](scope::VariableScope* scope) {
    for (NameIdentifier* use : scope->references()) {
      const std::string_view element = lastNameElement(use->name());
      std::size_t i = 0;
      while (i < n && !sameNameElement(element, declared[i])) ++i;
      if (i == n) continue;
      const scope::Reference* resolved = kept.resolveListedUse(*use, *scope, scratch);
      if (!resolved) continue;
      for (; i < n; ++i) {
        if (resolved->referencedNode() == declarations[i]) {
          visit(use, i);
          break;
        }
      }
    }
  });
}

// The uses in the scope and the scopes below it, in forEachLocalUse's order.
inline std::vector<scope::Reference> localUsesOf(scope::VariableScope& from, const NameIdentifier& declaration) {
  std::vector<scope::Reference> found;
  found.reserve(4);
  std::vector<scope::VariableScope*> stack;
  forEachLocalUse(from, declaration, stack,
                  [&found](NameIdentifier* use, scope::VariableScope* scope) { found.emplace_back(use, scope); });
  return found;
}

// The uses' names of localUsesOf, in its order, appended to `into`; `stack` is work room (both
// keep their storage from one call to the next); `kept` as forEachLocalUse takes it.
inline void appendLocalUseNames(scope::VariableScope& from, const NameIdentifier& declaration,
                                std::vector<const NameIdentifier*>& into, std::vector<scope::VariableScope*>& stack,
                                const scope::ScopesNavigator* kept = nullptr) {
  forEachLocalUse(
      from, declaration, stack, [&into](NameIdentifier* use, scope::VariableScope*) { into.push_back(use); }, kept);
}

// What localUsesOf answers, for many declarations over one scope graph (whose lists never change):
// the uses below the scope are filed once by the last element of their name, in localUsesOf's
// order; the first declaration asking for a name resolves that name's uses once, filing them by the
// declaration each resolves to, so that many declarations of one name (the parameters `x` of many
// functions) cost one resolution per use, not one per use and declaration.
class LocalUseIndex {
 public:
  explicit LocalUseIndex(scope::VariableScope& from) : LocalUseIndex(from, [](const NameIdentifier&) { return true; }) {}

  // Files only the uses `keep` accepts: the others are never resolved.
  template <class Keep>
  LocalUseIndex(scope::VariableScope& from, Keep keep) {
    std::vector<scope::VariableScope*> stack;
    forEachScopeFrom(from, stack, [&](scope::VariableScope* scope) {
      for (NameIdentifier* use : scope->references()) {
        if (keep(*use)) byName_[std::string(lastNameElement(use->name()))].uses.emplace_back(use, scope);
      }
    });
  }

  std::vector<scope::Reference> usesOf(const NameIdentifier& declaration) const {
    const auto named = byName_.find(std::string(lastNameElement(declaration.name())));
    if (named == byName_.end()) return {};
    Named& uses = named->second;
    if (!uses.resolved) {
      for (const auto& [use, scope] : uses.uses) {
        std::optional<scope::Reference> resolved = scope->resolveVariable(*use);
        if (resolved) uses.byDeclaration[resolved->referencedNode()].emplace_back(use, scope);
      }
      uses.resolved = true;
    }
    const auto found = uses.byDeclaration.find(&declaration);
    return found == uses.byDeclaration.end() ? std::vector<scope::Reference>{} : found->second;
  }

 private:
  struct Named {
    std::vector<std::pair<NameIdentifier*, scope::VariableScope*>> uses;
    bool resolved = false;
    std::unordered_map<const NameIdentifier*, std::vector<scope::Reference>> byDeclaration;
  };
  mutable std::unordered_map<std::string, Named> byName_;
};

}  // namespace corvane::parser
