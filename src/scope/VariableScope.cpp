/*
 * Finds the declaration a name refers to and, in reverse, the uses that refer to a declaration. A
 * name is looked for from its own scope outwards, then in the scope's imports, then in the root's
 * imports, and last as a name qualified by its module. The reverse question runs that same search
 * over each scope's listed uses and joins the results down the tree, so children must be set
 * before it is first asked. Indexes, module scopes and lists of uses are made on first demand and
 * then kept, under locks or compute-once cells.
 */
#include "scope/VariableScope.h"

#include <algorithm>
#include <functional>

#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/exception/CorvRuntimeException.h"
#include "parser/location/CorvLocation.h"
#include "parser/phase/ParsingContext.h"
#include "parser/phase/ParsingResults.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"
#include "utils/StringHelper.h"

namespace corvane::scope {

using parser::ImportDirective;
using parser::NameIdentifier;
using parser::ResourceIdentifier;

namespace {

// Allocated once and never freed, so the reference stays good even while other static objects are
// being destroyed at exit.
const ResourceIdentifier& wildcard() {
  static const auto* star = new ResourceIdentifier("*");
  return *star;
}

}  // namespace

// The module's scope graph is asked for on the first call only, so an import costs nothing until a
// lookup reaches it. Null when the phase gives no result or the result has no scope; that answer
// is kept too.
VariableScope* DeferredModuleScope::get() const {
  return answer_
      .get([this] {
        parser::PhaseResult<parser::ScopeGraphResult> scoped = context_->getScopeGraphForModule(module_);
        Answer answer;
        if (scoped.hasResult()) {
          // The root is a plain pointer into the graph, so it is read from the copy stored beside
          // it in the answer; the phase result itself ends with this lambda.
          answer.result = std::make_shared<const parser::ScopeGraphResult>(*scoped.mayBeResult());
          if (const auto& navigator = answer.result->scope()) answer.root = &navigator->rootScope();
        }
        return answer;
      })
      .root;
}

VariableScope::VariableScope(parser::ParsingContext& context, VariableScope* parentScope,
                             std::optional<std::string> name, parser::AstNode* astNode, NameList references,
                             NameList declarations, std::vector<ImportedModule> importedModules)
    : context_(&context),
      parent_(parentScope),
      root_(parentScope ? parentScope->root_ : this),
      name_(std::move(name)),
      astNode_(astNode),
      references_(references),
      declarations_(declarations),
      importedModules_(std::move(importedModules)) {}

VariableScope::~VariableScope() = default;

const ResourceIdentifier& VariableScope::moduleName() const { return context_->nameIdentifier(); }

// One navigator serves the whole scope tree: it is made over the root's node and kept in the root
// under the root's lock, whichever scope is asked.
AstNavigator& VariableScope::astNavigator() {
  VariableScope& root = rootScope();
  return *root.navigator_.get(root.lock_, [&root] { return AstNavigator::apply(root.astNode_); });
}

// Unlike the tree navigator, this one is kept per scope, with this scope as its root.
ScopesNavigator& VariableScope::scopesNavigator() {
  return *scopesNavigator_.get(lock_, [this] { return std::make_unique<ScopesNavigator>(*this); });
}

// The first call fixes the children; a call that starts after that returns at once and ignores its
// argument.
VariableScope& VariableScope::withChildren(ScopeList children) {
  if (childrenSet_.load(std::memory_order_acquire)) return *this;
  std::lock_guard guard(lock_);
  // Reached with the flag set only when another thread stored its children between the unlocked
  // check above and the lock.
  if (childrenSet_.load(std::memory_order_relaxed)) {
    throw parser::CorvRuntimeException("Children already set, it can not be modified", parser::UnknownLocation::ref());
  }
  children_ = children;
  // Stored after the list: the release pairs with the acquire above, so a thread that sees the
  // flag also sees the children.
  childrenSet_.store(true, std::memory_order_release);
  return *this;
}

VariableScope::Names VariableScope::declarationsAt(Visibility visibility) const {
  if (visibility == Visibility::Any) return Names(declarations_.begin(), declarations_.end());
  Names matching;
  for (NameIdentifier* declaration : declarations_)
    if (visibilityOf(*declaration) == visibility) matching.push_back(declaration);
  return matching;
}

std::optional<Reference> VariableScope::resolveVariable(const NameIdentifier& name) {
  return resolveVariable(name.identifier());
}

std::optional<Reference> VariableScope::resolveVariable(const ResourceIdentifier& name) {
  // One answer object, returned as it is: a local name's (most) is made in place, never moved.
  std::optional<Reference> found = resolveContextLocalVariable(name);
  if (found) return found;
  // Asked only after the enclosing scopes have failed, so a local declaration hides an imported
  // one of the same name.
  found = resolveBeyondContext(name);
  return found;
}

std::optional<Reference> VariableScope::resolveBeyondContext(const ResourceIdentifier& name) {
  std::optional<Reference> found = resolveImportedVariable(name);
  if (found) return found;
  VariableScope& root = rootScope();
  // At the root its imports have just been searched; the test avoids a second pass over them.
  if (&root != this) {
    found = root.resolveImportedVariable(name);
    if (found) return found;
  }
  found = resolveFQNVariable(name);
  return found;
}

// The nearest scope wins, and the reference carries the scope that declares the name, not the one
// that was asked.
std::optional<Reference> VariableScope::resolveContextLocalVariable(const ResourceIdentifier& name) {
  for (VariableScope* scope = this; scope; scope = scope->parent_) {
    if (NameIdentifier* found = scope->localDeclarationOf(name)) return std::optional<Reference>(std::in_place, found, scope);
  }
  return std::nullopt;
}

// The same walk as resolveContextLocalVariable without building a Reference; both pointers are
// null when no scope declares the name.
std::pair<NameIdentifier*, VariableScope*> VariableScope::contextLocalDeclarationOf(const ResourceIdentifier& name) {
  for (VariableScope* scope = this; scope; scope = scope->parent_) {
    if (NameIdentifier* found = scope->localDeclarationOf(name)) return {found, scope};
  }
  return {nullptr, nullptr};
}

std::optional<Reference> VariableScope::resolveLocalVariableAt(const ResourceIdentifier& name, Visibility visibility) {
  if (visibility == Visibility::Any) {
    if (NameIdentifier* found = localDeclarationOf(name)) return std::optional<Reference>(std::in_place, found, this);
    return std::nullopt;
  }
  for (NameIdentifier* declaration : declarationsAt(visibility))
    if (declaration->name() == name.name()) return Reference(declaration, this);
  return std::nullopt;
}

NameIdentifier* VariableScope::localDeclarationOf(const ResourceIdentifier& name) {
  // The list never changes after construction: a short one is searched in place, cheaper than
  // the lock and the index of the long ones (a search per name would read the list for each).
  if (declarations_.size() <= kSearchedInPlace) {
    const std::string& text = name.name();
    for (NameIdentifier* declaration : declarations_)
      if (utils::StringHelper::sameName(declaration->name(), text)) return declaration;
    return nullptr;
  }
  const std::string_view text(name.name());
  const std::size_t hash = std::hash<std::string_view>()(text);
  const auto found = [&]() -> NameIdentifier* {
    const std::size_t mask = localDeclarations_.size() - 1;
    // Linear probing: the slot count is a power of two, so the mask wraps the position, with 64
    // slots from 63 back to 0. The loop needs at least one free slot to end on a missing name.
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const auto& [key, declaration] = localDeclarations_[at];
      if (!declaration) return nullptr;
      if (key == text) return declaration;
    }
  };
  {
    std::shared_lock read(localLock_);
    if (localIndexed_) return found();
  }
  std::unique_lock write(localLock_);
  // Asked again because another thread may have built the index between the release of the shared
  // lock and this one.
  if (!localIndexed_) {
    // At most half full: a probe ends at a free slot soon.
    std::size_t size = 16;
    while (size < declarations_.size() * 2) size *= 2;
    // For 20 declarations the size goes 16, 32, 64, the first that is not below 40. A null
    // declaration marks a free slot.
    localDeclarations_.assign(size, {std::string_view(), nullptr});
    const std::size_t mask = size - 1;
    // Filled in list order, so among duplicates the first is found, just as in the short list's
    // search. The keys are views of the names' own text, which must therefore outlive the index
    // unchanged.
    for (NameIdentifier* declaration : declarations_) {
      const std::string_view key(declaration->name());
      for (std::size_t at = std::hash<std::string_view>()(key) & mask;; at = (at + 1) & mask) {
        auto& slot = localDeclarations_[at];
        if (!slot.second) {
          slot = {key, declaration};
          break;
        }
        if (slot.first == key) break;  // the first of a text wins
      }
    }
    localIndexed_ = true;
  }
  return found();
}

// Imports are tried in their listed order and the first that resolves the name wins; one whose
// module has no scope is passed over.
std::optional<Reference> VariableScope::resolveImportedVariable(const ResourceIdentifier& name) {
  for (const ImportedModule& entry : importedModules_) {
    const auto& elements = entry.directive->subElements()->elements();
    VariableScope* module = entry.moduleScope->get();
    if (!module) continue;
    std::optional<Reference> found;
    // An import that lists elements answers unqualified names only, and one without a list answers
    // qualified names only. A qualified name whose module is imported with a list is thus left to
    // resolveFQNVariable.
    if (name.isLocalReference() && !elements.empty()) {
      found = resolveLocalRefInImports(name, *entry.directive, *module);
    } else if (elements.empty()) {
      found = resolveRefWithModuleName(name, *entry.directive, *module);
    }
    if (found) return found;
  }
  return std::nullopt;
}

std::optional<Reference> VariableScope::resolveLocalRefInImports(const ResourceIdentifier& name,
                                                                 const ImportDirective& directive,
                                                                 VariableScope& module) {
  const ResourceIdentifier& moduleId = directive.importedModule()->elementName()->identifier();
  for (parser::ImportedElement* element : directive.subElements()->elements()) {
    const ResourceIdentifier& elementName = element->elementName()->identifier();
    std::optional<Reference> found;
    if (!element->alias() && elementName == wildcard()) {
      found = module.resolveExportedVariable(name, moduleId);
    } else {
      // An alias replaces the element's name here: with foo imported as bar, bar matches and is
      // looked up in the module as foo, while foo matches nothing.
      const ResourceIdentifier& local = element->alias() ? element->alias()->identifier() : elementName;
      if (local.name() == name.name()) found = module.resolveExportedVariable(elementName, moduleId);
    }
    if (found) return found;
  }
  return std::nullopt;
}

std::optional<Reference> VariableScope::resolveRefWithModuleName(const ResourceIdentifier& name,
                                                                 const ImportDirective& directive,
                                                                 VariableScope& module) {
  std::optional<ResourceIdentifier> qualifier = name.parent();
  // Only a single-part qualifier can name an import; a longer one is left to resolveFQNVariable.
  if (!qualifier || !qualifier->isLocalReference()) return std::nullopt;
  const parser::ImportedElement& imported = *directive.importedModule();
  const ResourceIdentifier aliasOrLocal =
      imported.alias() ? imported.alias()->identifier() : imported.elementName()->identifier().localName();
  // A module whose local name is util answers util's foo by looking up foo; imported under the
  // alias u, it answers to u and no longer to util.
  if (!(*qualifier == aliasOrLocal)) return std::nullopt;
  return module.resolveExportedVariable(name.localName(), imported.elementName()->identifier());
}

std::optional<Reference> VariableScope::resolveExportedVariable(const ResourceIdentifier& name,
                                                                const ResourceIdentifier& module) {
  // Searches this scope's own declarations alone, so a name the module itself imports is not found
  // through it.
  return toAbsoluteReference(resolveLocalVariableAt(name, Visibility::Any), module);
}

std::optional<Reference> VariableScope::resolveFQNVariable(const ResourceIdentifier& name) {
  std::optional<ResourceIdentifier> module = name.parent();
  if (!module) return std::nullopt;
  const ResourceIdentifier local = name.localName();
  // A name qualified with the current module goes back to the enclosing scopes, without asking the
  // context for this module's graph, and its reference gets no module source.
  if (*module == moduleName()) return resolveContextLocalVariable(local);
  parser::PhaseResult<parser::ScopeGraphResult> scoped = context_->getScopeGraphForModule(*module);
  if (!scoped.mayBeResult() || !scoped.mayBeResult()->scope()) return std::nullopt;
  // The module's scopes live as long as the module manager that answered (the cache keeps them).
  return toAbsoluteReference(scoped.mayBeResult()->scope()->rootScope().resolveContextLocalVariable(local), *module);
}

std::optional<Reference> VariableScope::toAbsoluteReference(std::optional<Reference> reference,
                                                            const ResourceIdentifier& module) {
  if (!reference) return std::nullopt;
  return reference->withModuleSource(module);
}

// The references returned hold the uses, not the declaration, each with the scope that lists it.
// The vector is kept in its cell, so later calls return the same one.
const std::vector<Reference>& VariableScope::resolveReferenceTo(const NameIdentifier& declaration) {
  Uses* uses;
  {
    // The lock covers only finding or adding the cell; the search runs outside it, since it
    // descends into children and may load modules. Cells are held by pointer, so their addresses
    // survive growth of the list.
    std::lock_guard guard(referencesToLock_);
    if (Uses* const* kept = referencesToCache_.get(&declaration)) {
      uses = *kept;
    } else {
      uses = usesCells_.emplace_back(std::make_unique<Uses>()).get();
      referencesToCache_.update(&declaration, uses);
    }
  }
  return uses->get([&] {
    std::vector<Reference> found;
    const std::vector<ResolvedUse>& resolved = resolvedUses();
    // Entries are sorted by declaration address, so one declaration's uses lie side by side: from
    // (A, u1), (A, u3), (B, u2), asking for A starts at the first and stops at B.
    auto own = std::lower_bound(resolved.begin(), resolved.end(), &declaration,
                                [](const ResolvedUse& entry, const NameIdentifier* key) { return std::less<>()(entry.first, key); });
    for (; own != resolved.end() && own->first == &declaration; ++own) found.emplace_back(own->second, this);
    for (VariableScope* child : children_) {
      const std::vector<Reference>& below = child->resolveReferenceTo(declaration);
      found.insert(found.end(), below.begin(), below.end());
    }
    return found;
  });
}

// Resolves each listed use once for all declarations asked about later. Uses that resolve nowhere
// are left out.
const std::vector<VariableScope::ResolvedUse>& VariableScope::resolvedUses() {
  return resolvedUses_.get([&] {
    std::vector<ResolvedUse> resolved;
    resolved.reserve(references_.size());
    for (NameIdentifier* use : references_) {
      if (std::optional<Reference> found = resolveVariable(*use)) resolved.emplace_back(found->referencedNode(), use);
    }
    // std::less orders unrelated pointers reliably, and the binary search in resolveReferenceTo
    // must use the same order. The stable sort keeps one declaration's uses in the order they are
    // listed.
    std::stable_sort(resolved.begin(), resolved.end(),
                     [](const ResolvedUse& a, const ResolvedUse& b) { return std::less<>()(a.first, b.first); });
    return resolved;
  });
}

std::vector<Reference> VariableScope::resolveLocalReferenceTo(const NameIdentifier& declaration) {
  std::vector<Reference> found;
  for (NameIdentifier* use : references_) {
    // The text comparison is cheap and spares the walk through the enclosing scopes for unrelated
    // names.
    if (use->name() != declaration.name()) continue;
    std::optional<Reference> resolved = resolveContextLocalVariable(use->identifier());
    if (resolved && resolved->referencedNode() == &declaration) found.emplace_back(use, this);
  }
  for (VariableScope* child : children_) {
    // Only this scope's own uses are limited to the enclosing scopes; the children answer with the
    // full search, imports included, and keep their results.
    const std::vector<Reference>& below = child->resolveReferenceTo(declaration);
    found.insert(found.end(), below.begin(), below.end());
  }
  return found;
}

// Returns the outer declarations that are hidden, not the ones hiding them, and for each own name
// only the nearest.
VariableScope::Names VariableScope::shadowedVariables() {
  Names shadowed;
  for (NameIdentifier* own : declarations_) {
    // By each scope's index of its own names: a block in each of a module's functions would read
    // every name of the module's header otherwise.
    for (VariableScope* outer = parent_; outer; outer = outer->parent_) {
      if (NameIdentifier* namesake = outer->localDeclarationOf(own->identifier())) {
        shadowed.push_back(namesake);
        break;
      }
    }
  }
  return shadowed;
}

std::string VariableScope::toString() const {
  return "VariableScope(" + (name_ ? *name_ + ", " : std::string()) + astNode_->productPrefix() + ")";
}

}  // namespace corvane::scope
