#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ts/ReferenceTypes.h"

namespace corvane::parser {
class AstNode;
class TypeParameterNode;
}  // namespace corvane::parser

namespace corvane::scope {
class Reference;
class ScopesNavigator;
}  // namespace corvane::scope

namespace corvane::ts {

// Resolves the type names of one unit over its scope graph: a declared type is converted once
// per declaration and shared (references copy it), generic declarations take their arguments by
// substitution (labelled Pair<String, Number>) once per declaration and arguments, a declared
// type parameter has one abstract and one concrete form per resolver, prefixes resolve to their
// namespace URIs. Its maps and its arena are guarded by one re-entrant lock, so a published unit
// resolves from any thread.
class ScopeGraphTypeReferenceResolver final : public CorvTypeReferenceResolver {
 public:
  // The resolver of another unit's scope graph (types declared in imported modules); absent, such
  // names do not resolve.
  using ModuleResolvers = std::function<ScopeGraphTypeReferenceResolver*(scope::ScopesNavigator&)>;

  explicit ScopeGraphTypeReferenceResolver(const scope::ScopesNavigator& scopesNavigator,
                                           ModuleResolvers moduleResolvers = {});

  const scope::ScopesNavigator& scopesNavigator() const noexcept { return navigator_; }

  const CorvType* resolveType(const parser::NameIdentifier& name, const std::optional<Types>& typeArguments) override;
  std::optional<std::string> resolveNamespace(const parser::NamespaceNode& ns) override;
  TypeArena& typeArena() override { return arena_; }
  std::recursive_mutex& typeLock() override { return lock_; }
  ScopeGraphTypeReferenceResolver* asScopeGraph() noexcept override { return this; }

  const CorvType* resolveReference(const scope::Reference& reference, const std::optional<Types>& typeArguments);
  parser::AstNode* resolveTypeDeclarationNode(const scope::Reference& reference);
  // The type of a type-expression or type-parameter node, converted once per node; null for a
  // node asked for while it converts.
  const CorvType* resolveType(const parser::AstNode& node, const std::optional<std::string>& label,
                              const std::optional<std::string>& documentation);
  const CorvType* resolveAbstractTypeParameter(const parser::TypeParameterNode& node);
  const CorvType* resolveTypeParameter(const parser::TypeParameterNode& node);
  const TypeParameter* getConcreteTypeOf(const TypeParameter& abstract);
  // Concrete parameters replaced by their abstract forms; a parameter of another resolver stays.
  const CorvType* toAbstractType(const CorvType& type);
  const CorvType* toConcreteTypeParam(const CorvType& type);

 private:
  const scope::ScopesNavigator& navigator_;
  ModuleResolvers moduleResolvers_;
  std::recursive_mutex lock_;
  TypeArena arena_;
  // A generic declaration with its arguments, by identity.
  struct Instance {
    const parser::AstNode* declaration;
    Types arguments;
    bool operator==(const Instance&) const = default;
  };
  struct InstanceHash {
    std::size_t operator()(const Instance& instance) const noexcept;
  };
  // Identity tables, looked up by hashing and never iterated: a unit of many declarations and
  // instances finds each in constant time.
  std::unordered_map<const parser::AstNode*, const CorvType*> resolvedTypes_;
  std::unordered_map<const TypeParameter*, const TypeParameter*> concreteOf_;
  std::unordered_map<const TypeParameter*, const TypeParameter*> abstractOf_;
  // One instance per declaration and arguments: a recursive generic type (`type T<X> = {next:
  // T<X> | Null}`) is then a finite graph of types, where a new instance per reference would make
  // every walk over it find new types at every level and never meet one again.
  std::unordered_map<Instance, const CorvType*, InstanceHash> instances_;
  // The nodes being converted on the thread that holds the lock, innermost last.
  std::vector<const parser::AstNode*> converting_;
};

}  // namespace corvane::ts
