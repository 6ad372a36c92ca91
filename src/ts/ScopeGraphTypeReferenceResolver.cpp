/*
 * Finds the type a written name stands for: the scope graph gives the reference, the reference
 * leads to its declaring node, and that node is converted once and kept in a table keyed by its
 * address. A type directive may then need its type arguments substituted, while a type parameter
 * is answered in its concrete form. Conversion calls back into this resolver for the names it
 * meets, so the lock is re-entrant and the nodes under conversion are tracked. Null means that no
 * type was found, and it is not stored.
 */
#include "ts/ScopeGraphTypeReferenceResolver.h"

#include <algorithm>

#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/CommentNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/header/directives/NamespaceDirective.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/types/TypeParameterNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "scope/AstNavigator.h"
#include "scope/Reference.h"
#include "scope/ScopesNavigator.h"
#include "scope/VariableScope.h"
#include "ts/CorvTypeTraverse.h"
#include "ts/TypeSteps.h"

namespace corvane::ts {

namespace {

// Deeper type arguments than code writes: a generic type that refers to itself with growing
// arguments (`type T<X> = {next: T<Array<X>> | Null}`) makes a new instance at every level, and the
// walks over it would meet new types for ever. Such an instance is not made (its holder answers Any).
constexpr std::size_t kMaxArgumentDepth = 32;

// Counts the type itself as one level: a type without children is not deeper than 1, and a type
// with one childless child is deeper than 1 but not than 2. The countdown also ends the recursion
// on a graph of types that loops.
bool deeperThan(const CorvType& type, std::size_t depth) {
  if (depth == 0) return true;
  bool deeper = false;
  forEachChild(type, [&](const CorvType& child) { deeper = deeper || deeperThan(child, depth - 1); });
  return deeper;
}

}  // namespace

// Hashes addresses, so equal-looking arguments at different addresses make separate instances. The
// multiplication brings in the position, so that Pair<A, B> and Pair<B, A> usually get different
// hashes.
std::size_t ScopeGraphTypeReferenceResolver::InstanceHash::operator()(const Instance& instance) const noexcept {
  std::size_t hash = std::hash<const void*>()(instance.declaration);
  for (const CorvType* argument : instance.arguments) hash = hash * 31 + std::hash<const void*>()(argument);
  return hash;
}

ScopeGraphTypeReferenceResolver::ScopeGraphTypeReferenceResolver(const scope::ScopesNavigator& scopesNavigator,
                                                                 ModuleResolvers moduleResolvers)
    : navigator_(scopesNavigator), moduleResolvers_(std::move(moduleResolvers)), arena_(16 * 1024) {}

const CorvType* ScopeGraphTypeReferenceResolver::resolveType(const parser::NameIdentifier& name,
                                                             const std::optional<Types>& typeArguments) {
  auto reference = navigator_.resolveVariable(name);
  return reference ? resolveReference(*reference, typeArguments) : nullptr;
}

namespace {

// Compares the name nodes by address and not by text, so a parameter of the same name in another
// list is no match. A missing list counts as an empty one.
parser::TypeParameterNode* parameterNamed(const parser::TypeParametersListNode* list, const parser::NameIdentifier* name) {
  if (!list) return nullptr;
  for (parser::TypeParameterNode* parameter : list->typeParameters())
    if (parameter->name() == name) return parameter;
  return nullptr;
}

}  // namespace

parser::AstNode* ScopeGraphTypeReferenceResolver::resolveTypeDeclarationNode(const scope::Reference& reference) {
  // A type parameter is found in the list of the function or type directive that declares it: a
  // library's signatures name theirs often, and the parent of every node of the module is not
  // needed for that.
  const scope::AstNavigator& tree = reference.scope()->rootScope().astNavigator();
  parser::AstNode* declaring = reference.scope()->astNode();
  if (auto* function = core::dynCast<parser::FunctionNode>(declaring)) {
    if (parser::TypeParameterNode* parameter = parameterNamed(function->typeParameterList(), reference.referencedNode()))
      return parameter;
  } else if (core::dynCast<parser::CorvTypeNode>(declaring)) {
    if (auto* directive = core::dynCast<parser::TypeDirective>(tree.parentOf(declaring))) {
      if (parser::TypeParameterNode* parameter = parameterNamed(directive->typeParametersListNode(), reference.referencedNode()))
        return parameter;
    }
  }
  // For the remaining names the parent of the declaring name is taken as the declaration;
  // resolveReference decides by its kind whether it gives a type.
  return tree.parentOf(reference.referencedNode());
}

const CorvType* ScopeGraphTypeReferenceResolver::resolveReference(const scope::Reference& reference,
                                                                  const std::optional<Types>& typeArguments) {
  enterTypeStep();
  std::lock_guard lock(lock_);
  parser::AstNode* declaration = resolveTypeDeclarationNode(reference);
  if (!declaration) return nullptr;
  if (declaration->kind() == parser::AstKind::TypeDirective) {
    const auto& directive = static_cast<const parser::TypeDirective&>(*declaration);
    const std::string& name = directive.variable()->name();
    std::optional<std::string> documentation;
    if (const auto* doc = directive.corvDoc()) documentation = std::string(doc->literalValue());
    ScopeGraphTypeReferenceResolver* converting = this;
    if (reference.isCrossModule()) {
      // A declaration of another module is converted by that module's resolver, so its inner names
      // are looked up in the scope graph they were written in.
      converting = moduleResolvers_ ? moduleResolvers_(reference.scope()->rootScope().scopesNavigator()) : nullptr;
      if (!converting) return nullptr;
    }
    const CorvType* declared = converting->resolveType(*directive.typeExpression(), name, documentation);
    // Without written arguments the shared declared type goes back as it is, even when the
    // directive has parameters, so callers must not change it.
    if (!declared || !typeArguments) return declared;
    const auto* parameters = directive.typeParametersListNode();
    // The counts have to agree exactly: one argument for a directive with two parameters gives
    // null, and so do arguments for a directive without a parameter list.
    if (!parameters || parameters->typeParameters().size() != typeArguments->size()) return nullptr;
    if (auto known = instances_.find(Instance{declaration, *typeArguments}); known != instances_.end()) {
      return known->second;
    }
    for (const CorvType* argument : *typeArguments) {
      if (deeperThan(*argument, kMaxArgumentDepth)) return nullptr;
    }

    std::vector<std::pair<std::string, const CorvType*>> byName;
    for (std::size_t i = 0; i < typeArguments->size(); ++i) {
      const std::string& parameterName = parameters->typeParameters()[i]->name()->name();
      auto known = std::find_if(byName.begin(), byName.end(), [&](const auto& entry) { return entry.first == parameterName; });
      // For a repeated parameter name the last argument wins: X, X with String, Number leaves one
      // entry that maps X to Number.
      if (known != byName.end()) {
        known->second = (*typeArguments)[i];
      } else {
        byName.emplace_back(parameterName, (*typeArguments)[i]);
      }
    }
    std::vector<std::pair<const CorvType*, const CorvType*>> pairs;
    // Names lead from the written list to the parameter objects inside the declared type; the
    // substitution below then compares the objects themselves. Several objects with one name each
    // get a pair with the same argument.
    CorvTypeTraverse::shallowCollectAll(declared, [&](const CorvType& part) {
      const auto* parameter = part.as<TypeParameter>();
      if (!parameter) return;
      for (const auto& [parameterName, argument] : byName) {
        if (parameterName == parameter->name()) pairs.emplace_back(parameter, argument);
      }
    });
    const CorvType* substituted = CorvTypeTraverse::treeMap(
        declared,
        [&](const CorvType& part) -> const CorvType* {
          for (const auto& [parameter, argument] : pairs) {
            if (parameter == &part) return argument;
          }
          return nullptr;
        },
        converting->arena_);
    // The label goes on a copy: the declared type stays as it is.
    CorvType* labelled = CorvTypeCloneHelper::copy(converting->arena_, *substituted);
    std::string label = name + "<";
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      if (i > 0) label += ", ";
      label += pairs[i].second->toString(true, true);
    }
    labelled->label(label + ">");
    instances_.emplace(Instance{declaration, *typeArguments}, labelled);
    return labelled;
  }
  // This test has to come before the one for type nodes: a type parameter node is also converted
  // as a CorvTypeNode, and the general branch would answer its abstract form instead of the
  // concrete one.
  if (declaration->kind() == parser::AstKind::TypeParameterNode) {
    return resolveTypeParameter(static_cast<const parser::TypeParameterNode&>(*declaration));
  }
  if (core::dynCast<parser::CorvTypeNode>(declaration)) return resolveType(*declaration, std::nullopt, std::nullopt);
  return nullptr;
}

// The first call for a node settles its label and documentation; a later call with other values
// gets the stored type unchanged. The node must be a CorvTypeNode, since the cast below does not
// check it.
const CorvType* ScopeGraphTypeReferenceResolver::resolveType(const parser::AstNode& node,
                                                             const std::optional<std::string>& label,
                                                             const std::optional<std::string>& documentation) {
  std::lock_guard lock(lock_);
  if (auto known = resolvedTypes_.find(&node); known != resolvedTypes_.end()) return known->second;
  // A conversion that asks for its own node (a type parameter bounded by a type of itself,
  // `X <: {next?: X}`, whose bound is read for its parameters) has no answer yet: nothing.
  if (std::find(converting_.begin(), converting_.end(), &node) != converting_.end()) return nullptr;
  converting_.push_back(&node);
  // Takes the node off the stack on every way out, an exception included; if it stayed there
  // without a stored type, later calls for it would answer null.
  struct Converted {
    std::vector<const parser::AstNode*>& converting;
    ~Converted() { converting.pop_back(); }
  } converted_{converting_};
  CorvType* converted = CorvType::apply(static_cast<const parser::CorvTypeNode&>(node), *this, arena_);
  const CorvType* entry = converted;
  // Names in a bound resolve to concrete parameters, so the bounds are turned back to abstract
  // ones before the entry is stored; the instance id is kept.
  if (const auto* parameter = converted->as<TypeParameter>()) {
    entry = arena_.make<TypeParameter>(parameter->name(), parameter->top() ? toAbstractType(*parameter->top()) : nullptr,
                                       parameter->bottom() ? toAbstractType(*parameter->bottom()) : nullptr,
                                       parameter->instanceId());
  } else {
    converted->label(label);
    converted->withDocumentation(arena_, documentation, node.location());
  }
  resolvedTypes_.emplace(&node, entry);
  return entry;
}

const CorvType* ScopeGraphTypeReferenceResolver::resolveAbstractTypeParameter(const parser::TypeParameterNode& node) {
  std::optional<std::string> documentation;
  if (const auto* doc = node.corvDoc()) documentation = std::string(doc->literalValue());
  return resolveType(node, node.name()->name(), documentation);
}

const CorvType* ScopeGraphTypeReferenceResolver::resolveTypeParameter(const parser::TypeParameterNode& node) {
  const CorvType* abstract = resolveAbstractTypeParameter(node);
  if (!abstract) return nullptr;
  if (const auto* parameter = abstract->as<TypeParameter>()) return getConcreteTypeOf(*parameter);
  return abstract;
}

// Makes the concrete form once per abstract parameter and records the pair in both directions, so
// that toAbstractType can undo it. Bounds are converted first: for Y <: Array<X>, the bound of the
// concrete Y holds the concrete X.
const TypeParameter* ScopeGraphTypeReferenceResolver::getConcreteTypeOf(const TypeParameter& abstract) {
  std::lock_guard lock(lock_);
  if (auto known = concreteOf_.find(&abstract); known != concreteOf_.end()) return known->second;
  const CorvType* top = abstract.top() ? toConcreteTypeParam(*abstract.top()) : nullptr;
  const CorvType* bottom = abstract.bottom() ? toConcreteTypeParam(*abstract.bottom()) : nullptr;
  auto* concrete = arena_.make<TypeParameter>(abstract.name(), top, bottom, ConcreteTypeParamInstanceCounter::nextId());
  CorvTypeCloneHelper::copyLocation(abstract, *concrete);
  concreteOf_.emplace(&abstract, concrete);
  abstractOf_.emplace(concrete, &abstract);
  return concrete;
}

const CorvType* ScopeGraphTypeReferenceResolver::toAbstractType(const CorvType& type) {
  std::lock_guard lock(lock_);
  return CorvTypeTraverse::treeMap(
      &type,
      [&](const CorvType& part) -> const CorvType* {
        if (!part.is<TypeParameter>()) return nullptr;
        auto abstract = abstractOf_.find(part.as<TypeParameter>());
        // A parameter of another resolver stays as it is.
        return abstract != abstractOf_.end() ? abstract->second : &part;
      },
      arena_);
}

// Unlike toAbstractType, this does not spare parameters of another resolver: they get a concrete
// form here too.
const CorvType* ScopeGraphTypeReferenceResolver::toConcreteTypeParam(const CorvType& type) {
  std::lock_guard lock(lock_);
  return CorvTypeTraverse::treeMap(
      &type,
      [&](const CorvType& part) -> const CorvType* {
        const auto* parameter = part.as<TypeParameter>();
        return parameter ? getConcreteTypeOf(*parameter) : nullptr;
      },
      arena_);
}

// Looks the prefix up in the scope graph, then searches the tree under the scope's node for the
// directive with that prefix. Answers nothing when the name is unknown, no directive matches or
// the directive has no URI.
std::optional<std::string> ScopeGraphTypeReferenceResolver::resolveNamespace(const parser::NamespaceNode& ns) {
  auto reference = navigator_.resolveVariable(*ns.prefix());
  if (!reference) return std::nullopt;
  const std::string& prefix = reference->referencedNode()->name();
  const parser::NamespaceDirective* found = nullptr;
  std::vector<const parser::AstNode*> pending{reference->scope()->astNode()};
  while (!pending.empty() && !found) {
    const parser::AstNode* node = pending.back();
    pending.pop_back();
    if (!node) continue;
    if (node->kind() == parser::AstKind::NamespaceDirective) {
      const auto* directive = static_cast<const parser::NamespaceDirective*>(node);
      if (directive->prefix()->name() == prefix) found = directive;
      continue;
    }
    auto children = node->children();
    // Pushed from last to first, so that the first child is popped first; of several directives
    // with one prefix, the first in child order counts.
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
  }
  if (!found || !found->uri()) return std::nullopt;
  return std::string(found->uri()->literalValue());
}

}  // namespace corvane::ts
