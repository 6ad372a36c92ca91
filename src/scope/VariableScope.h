#pragma once

// One lexical scope of a script or module: the names declared and used in it, the modules
// imported in it (each with its root scope, obtained on first use), its parent and children; and
// name resolution through enclosing scopes, imports and module-qualified names.
//
// Scopes of a cached module are read by every compilation that imports it, on any thread. Lists
// never change after the scope is built; the per-name cache, the uses of declarations, the tree
// navigators and the imported modules' scopes are computed once each (see docs/design/scopes.md
// for which lock may wait on which).

#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/OnceValue.h"
#include "parser/location/ResourceIdentifier.h"
#include "scope/Reference.h"
#include "utils/AddressMap.h"
#include "utils/CircleSafeOnce.h"

namespace corvane::parser {
class AstNode;
class ImportDirective;
class NameIdentifier;
class ParsingContext;
class ScopeGraphResult;
}  // namespace corvane::parser

namespace corvane::scope {

class AstNavigator;
class ScopesNavigator;

// The root scope of an imported module, asked of the context on first use and then kept; absent
// when the module has no scope graph. Keeps the module's result (tree and scopes) alive.
class DeferredModuleScope final {
 public:
  DeferredModuleScope(parser::ParsingContext& context, parser::ResourceIdentifier module)
      : context_(&context), module_(std::move(module)) {}

  VariableScope* get() const;
  bool isComputed() const noexcept { return answer_.isComputed(); }
  const parser::ResourceIdentifier& module() const noexcept { return module_; }

 private:
  struct Answer {
    std::shared_ptr<const parser::ScopeGraphResult> result;
    VariableScope* root = nullptr;
  };
  parser::ParsingContext* context_;
  parser::ResourceIdentifier module_;
  mutable utils::CircleSafeOnce<Answer> answer_;
};

class VariableScope final {
 public:
  struct ImportedModule {
    parser::ImportDirective* directive;
    DeferredModuleScope* moduleScope;
  };
  using Names = std::vector<parser::NameIdentifier*>;
  // A scope's own names in walk order, held by the memory the scope is made in.
  using NameList = std::span<parser::NameIdentifier* const>;
  // A scope's children in order, held likewise.
  using ScopeList = std::span<VariableScope* const>;

  VariableScope(parser::ParsingContext& context, VariableScope* parentScope, std::optional<std::string> name,
                parser::AstNode* astNode, NameList references, NameList declarations,
                std::vector<ImportedModule> importedModules);
  ~VariableScope();
  VariableScope(const VariableScope&) = delete;
  VariableScope& operator=(const VariableScope&) = delete;

  parser::ParsingContext& parsingContext() const noexcept { return *context_; }
  VariableScope* parentScope() const noexcept { return parent_; }
  // The module name text for a scope opened by a module node; absent otherwise.
  const std::optional<std::string>& name() const noexcept { return name_; }
  parser::AstNode* astNode() const noexcept { return astNode_; }
  NameList references() const noexcept { return references_; }
  NameList declarations() const noexcept { return declarations_; }
  const std::vector<ImportedModule>& importedModules() const noexcept { return importedModules_; }
  ScopeList children() const noexcept { return children_; }

  // The unit's own module name (the context's name).
  const parser::ResourceIdentifier& moduleName() const;
  VariableScope& rootScope() const noexcept { return *root_; }
  // The tree navigator of the root scope, shared by every scope of the tree.
  AstNavigator& astNavigator();
  // A navigator over this scope as its root, built once.
  ScopesNavigator& scopesNavigator();

  // Sets the children once (a list the memory the scope is made in holds); a second call finding them
  // set returns the scope unchanged, one that finds them set only under the lock fails with
  // CorvRuntimeException.
  VariableScope& withChildren(ScopeList children);

  Names declarationsAt(Visibility visibility) const;

  // Enclosing scopes, this scope's imports, the root's imports, then the module-qualified name.
  std::optional<Reference> resolveVariable(const parser::NameIdentifier& name);
  std::optional<Reference> resolveVariable(const parser::ResourceIdentifier& name);
  // This scope, then its ancestors; imports are not consulted.
  std::optional<Reference> resolveContextLocalVariable(const parser::ResourceIdentifier& name);
  // The same as the declaring name and the scope holding it, no Reference made ({null, null}: none).
  std::pair<parser::NameIdentifier*, VariableScope*> contextLocalDeclarationOf(const parser::ResourceIdentifier& name);
  // resolveVariable past the enclosing scopes: this scope's imports, the root's, the qualified name.
  std::optional<Reference> resolveBeyondContext(const parser::ResourceIdentifier& name);
  // This scope's declarations only, first by text; cached per text for Any.
  std::optional<Reference> resolveLocalVariableAt(const parser::ResourceIdentifier& name, Visibility visibility);
  std::optional<Reference> resolveImportedVariable(const parser::ResourceIdentifier& name);
  std::optional<Reference> resolveLocalRefInImports(const parser::ResourceIdentifier& name,
                                                    const parser::ImportDirective& directive, VariableScope& module);
  std::optional<Reference> resolveRefWithModuleName(const parser::ResourceIdentifier& name,
                                                    const parser::ImportDirective& directive, VariableScope& module);
  // On a module's root scope: its top-level declaration of the name, marked as from the module.
  std::optional<Reference> resolveExportedVariable(const parser::ResourceIdentifier& name,
                                                   const parser::ResourceIdentifier& module);
  std::optional<Reference> resolveFQNVariable(const parser::ResourceIdentifier& name);
  static std::optional<Reference> toAbsoluteReference(std::optional<Reference> reference,
                                                      const parser::ResourceIdentifier& module);

  // The uses in this subtree that resolve to the declaration node itself, own uses first; cached.
  const std::vector<Reference>& resolveReferenceTo(const parser::NameIdentifier& declaration);
  // The same, with this scope's own uses resolved through enclosing scopes only; not cached.
  std::vector<Reference> resolveLocalReferenceTo(const parser::NameIdentifier& declaration);
  // For each own declaration, the nearest outer declaration of the same text.
  Names shadowedVariables();

  std::string toString() const;

 private:
  friend class VariableScopeBuilder;
  // withChildren for a scope its builder has just made, which no other thread sees yet: no lock.
  void adoptChildren(ScopeList children) {
    children_ = children;
    childrenSet_.store(true, std::memory_order_release);
  }

  parser::ParsingContext* context_;
  VariableScope* parent_;
  VariableScope* root_;  // the scope without a parent above this one (itself at the root)
  std::optional<std::string> name_;
  parser::AstNode* astNode_;
  NameList references_;
  NameList declarations_;
  std::vector<ImportedModule> importedModules_;
  ScopeList children_;
  std::atomic<bool> childrenSet_{false};

  std::mutex lock_;  // children and the computed members
  core::OnceValue<std::unique_ptr<AstNavigator>> navigator_;
  core::OnceValue<std::unique_ptr<ScopesNavigator>> scopesNavigator_;

  // Scopes declaring more names than this index their declarations by name at the first local
  // look-up (the first declaration of a name wins, as the search in order finds it).
  static constexpr std::size_t kSearchedInPlace = 8;
  // This scope's first declaration of the name's text (any visibility), or null.
  parser::NameIdentifier* localDeclarationOf(const parser::ResourceIdentifier& name);
  std::shared_mutex localLock_;
  bool localIndexed_ = false;
  // The index: an open-addressed table of a power-of-two size, probed in order from the text's
  // hash (one block, not a node per name); a null declaration marks a free slot.
  std::vector<std::pair<std::string_view, parser::NameIdentifier*>> localDeclarations_;

  using Uses = utils::CircleSafeOnce<std::vector<Reference>>;
  // Each own use with the declaration it resolves to, by declaration and then in the uses' order:
  // resolved once for every declaration's look-up of its uses.
  using ResolvedUse = std::pair<const parser::NameIdentifier*, parser::NameIdentifier*>;
  const std::vector<ResolvedUse>& resolvedUses();
  utils::CircleSafeOnce<std::vector<ResolvedUse>> resolvedUses_;
  std::mutex referencesToLock_;
  // A cell per declaration asked about (held in usesCells_): no table to tear down for the many
  // scopes never asked.
  utils::AddressMap<const parser::NameIdentifier, Uses*> referencesToCache_;
  std::vector<std::unique_ptr<Uses>> usesCells_;
};

}  // namespace corvane::scope
