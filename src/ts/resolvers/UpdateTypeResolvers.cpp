/*
 * Types an update expression and the steps of its paths. The cases' paths are first merged into
 * one updater tree whose ends carry case numbers; the tree is then run over the target's type, and
 * each end it reaches calls back to type that case's condition and function. Types arrive over the
 * node's labelled edges, and a missing one mostly yields null instead of an error. The two step
 * resolvers at the end type a single step from its value and selector edges.
 */
#include "ts/resolvers/UpdateTypeResolvers.h"

#include "core/Casting.h"
#include "core/ClassIdentity.h"
#include "parser/MessageCollector.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/updates/UpdateNode.h"
#include "ts/CustomTypeResolver.h"
#include "ts/TypeCoercer.h"
#include "ts/TypeDiagnostics.h"
#include "ts/TypeHelper.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/graph/TypeNode.h"
#include "ts/resolvers/FunctionCallNodeResolver.h"
#include "ts/resolvers/SystemFunctionDefinitions.h"
#include "ts/updaters/TypeUpdaters.h"

namespace corvane::ts {

namespace {

// The type the edge of the label carries; null when there is none or it carries nothing yet.
const CorvType* typeOnEdge(const TypeNode& node, const EdgeLabel& label) {
  Edge* edge = node.incomingEdge(label);
  return edge && edge->incomingTypeDefined() ? edge->incomingType() : nullptr;
}

// Accepts null, so the walk in `buildTree` can test a step's child without checking first whether
// there is one.
bool isUpdateStep(const parser::AstNode* node) { return node && core::isa<parser::UpdateSelectorNode>(node); }

}  // namespace

// Two resolvers are equal when they hold the very same update node; nodes that merely look alike
// do not count.
bool UpdateNodeResolver::equals(const CorvTypeResolver& other) const {
  const auto* update = core::sameClass<UpdateNodeResolver>(other);
  return update && &update->update_ == &update_;
}

const CorvType* UpdateNodeResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  auto root = RootFieldUpdater::apply();
  const auto& cases = update_.matchers()->expressions();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const parser::UpdateExpressionNode& updateCase = *cases[i];
    // A skipped case still uses up its number. The number later picks the case's function and
    // condition edges, so counting only the usable cases would pair a path with another case's
    // types.
    if (!isUpdateStep(updateCase.selector())) continue;
    buildTree(*updateCase.selector(), static_cast<std::int32_t>(i), *root, node, updateCase.condition() != nullptr,
              updateCase.forceCreate());
  }
  const CorvType* target = typeOnEdge(node, EdgeLabels::UPDATE_TO);
  if (!target) return nullptr;
  // The callback borrows `node` and `context` by reference, so it must not outlive this call.
  UpdateFunction function = [&](const std::string& caseIndex, const CorvType& value) {
    return resolveUpdateReturnType(caseIndex, value, node, context);
  };
  return UpdaterDispatcher(context.typeHelper()).dispatchUpdate(*target, root->children(), function);
}

std::optional<std::string> UpdateNodeResolver::resolveNamespaceUri(const TypeNode& node,
                                                                   const parser::NamespaceNode* ns) const {
  // No prefix, an edge without a type yet, a type that is no namespace and a namespace without a
  // literal value all give the same empty answer; the name built from it then has no URI.
  if (!ns || !ns->prefix()) return std::nullopt;
  const CorvType* type = typeOnEdge(node, EdgeLabels::NAMESPACE_PREFIX(ns->prefix()->name()));
  const auto* namespaceType = type ? type->as<NamespaceType>() : nullptr;
  if (!namespaceType || !namespaceType->ns()) return std::nullopt;
  return namespaceType->ns()->value();
}

// Walks one path from its first step, reusing a matching updater under the current parent or
// adding one. With cases `a.b` and `a.c`, the first adds `a` and below it `b`; the second finds
// `a` and adds `c` beside `b`, so `a` is rebuilt from both. Returning early adds no terminal for
// this case, while updaters made for its earlier steps stay in the tree.
void UpdateNodeResolver::buildTree(const parser::AstNode& first, std::int32_t caseIndex, TypeUpdater& root,
                                   const TypeNode& node, bool conditional, bool forceCreate) const {
  using K = parser::AstKind;
  const parser::AstNode* step = &first;
  TypeUpdater* parent = &root;
  while (true) {
    // The cast relies on `step` being an update step: the caller tests the first one and the loop
    // tests each child before moving on.
    const auto& selectorStep = *core::cast<parser::UpdateSelectorNode>(step);
    // The step's name: absent for a dynamic name; no name node at all ends the path.
    const auto* name = core::dynCast<parser::NameNode>(selectorStep.selector());
    std::optional<parser::QName> qname;
    if (name) {
      if (const auto* key = core::dynCast<parser::StringNode>(name->keyName())) {
        qname = parser::QName{std::string(key->value()), resolveNamespaceUri(node, name->ns())};
      }
    }
    TypeUpdater* updater = nullptr;
    switch (step->kind()) {
      case K::FieldNameUpdateSelectorNode:
      case K::MultiFieldNameUpdateSelectorNode: {
        if (!name) return;
        for (TypeUpdater* child : parent->children()) {
          if (updater || child->kind() != TypeUpdater::Kind::ObjectField) continue;
          // Both sides may be absent, and two absent names compare equal, so dynamic field steps
          // under one parent share an updater. The test on `updater` keeps the first match.
          if (static_cast<ObjectFieldUpdater*>(child)->name() == qname) updater = child;
        }
        if (!updater) {
          updater = &ObjectFieldUpdater::apply(qname, step->kind() == K::MultiFieldNameUpdateSelectorNode, *parent);
        }
        break;
      }
      case K::AttributeNameUpdateSelectorNode: {
        // Unlike a field, an attribute needs a literal name: a dynamic one ends the path here.
        if (!qname) return;
        // An object field keeps its attributes in a list apart from its child fields; under any
        // other parent they are looked up among the children.
        const Updaters& place = parent->kind() == TypeUpdater::Kind::ObjectField
                                    ? static_cast<ObjectFieldUpdater*>(parent)->attributes()
                                    : parent->children();
        for (TypeUpdater* child : place) {
          if (updater || child->kind() != TypeUpdater::Kind::AttributeField) continue;
          if (static_cast<AttributeFieldUpdater*>(child)->name() == *qname) updater = child;
        }
        if (!updater) updater = &AttributeFieldUpdater::apply(*qname, *parent);
        break;
      }
      case K::ArrayIndexUpdateSelectorNode: {
        // The index itself is not compared: steps `[0]` and `[1]` under one parent share a single
        // updater and differ only in their terminals.
        for (TypeUpdater* child : parent->children()) {
          if (!updater && child->kind() == TypeUpdater::Kind::Index) updater = child;
        }
        if (!updater) updater = &IndexFieldUpdater::apply(*parent);
        break;
      }
      default: return;
    }
    // Set but never cleared here, so once one case forces creation, a shared step keeps the mark
    // when a later case without it passes through.
    if (forceCreate) updater->forceCreate(true);
    if (!isUpdateStep(selectorStep.child())) {
      TerminalNodeUpdater::apply(caseIndex, conditional, forceCreate, *updater);
      return;
    }
    step = selectorStep.child();
    parent = updater;
  }
}

const CorvType* UpdateNodeResolver::resolveUpdateReturnType(const std::string& caseIndex, const CorvType& value,
                                                            TypeNode& node, CorvTypeResolutionContext& context) const {
  // The order matters: the reached value is the first argument and a Number the second, for the
  // condition and the case function alike.
  const Types arguments{&value, context.arena().make<NumberType>()};
  // Kept as a lambda so that the condition is dealt with first; when it is known to be false, the
  // case function is not called at all.
  auto typeCase = [&]() -> const CorvType* {
    const CorvType* function = typeOnEdge(node, EdgeLabels::FUNCTION(caseIndex));
    const auto* caseFunction = function ? function->as<FunctionType>() : nullptr;
    if (!caseFunction) return nullptr;
    return FunctionCallNodeResolver::resolveReturnType(*caseFunction, arguments, {}, node, context);
  };
  // The edge is kept, not just its type, because its source is where a warning or error about the
  // condition is reported.
  Edge* conditionEdge = node.incomingEdge(EdgeLabels::CONDITION(caseIndex));
  const CorvType* condition = conditionEdge && conditionEdge->incomingTypeDefined() ? conditionEdge->incomingType() : nullptr;
  const auto* conditionFunction = condition ? condition->as<FunctionType>() : nullptr;
  // With no condition, or one whose type is not a function or not known yet, the case is typed as
  // if it were unconditional.
  if (!conditionFunction) return typeCase();
  const CorvType* tested = FunctionCallNodeResolver::resolveReturnType(*conditionFunction, arguments, {}, node, context);
  if (!tested) return typeCase();
  if (const auto* boolean = tested->as<BooleanType>()) {
    // A condition that is always false never applies.
    if (boolean->value() == std::optional<bool>(false)) return context.arena().make<NothingType>();
    // A Boolean that is true or of unknown value needs no assignability check.
    return typeCase();
  }
  const TypeHelper& helper = context.typeHelper();
  const CorvType* expected = context.arena().make<BooleanType>();
  // Handed to the check and not read afterwards; the message the user gets is chosen below.
  parser::MessageCollector scratch;
  if (!helper.canBeAssignedTo(*tested, *expected, &scratch, &context, false)) {
    // A condition that can be coerced to Boolean earns a warning, any other an error. Both paths
    // go on to type the case, so a bad condition does not cost the part its new type.
    if (TypeCoercer::coerce(helper, *expected, *tested, &context)) {
      context.warning(TypeCoercedMessage::make(expected, tested), *conditionEdge->source());
    } else {
      context.error(TypeMismatch::make(expected, tested, context.arena().make<ObjectSelectionPath>()),
                    *conditionEdge->source(), tested->location());
    }
  }
  return typeCase();
}

// Gives null until both edges carry a type. The rule receives the value before the selector, with
// Any as the expected type.
const CorvType* FieldBasedUpdateSelectorResolver::doResolveReturnType(TypeNode& node,
                                                                      CorvTypeResolutionContext& context) const {
  const CorvType* selector = typeOnEdge(node, EdgeLabels::PROPERTY_SELECTOR);
  const CorvType* value = typeOnEdge(node, EdgeLabels::VALUE);
  if (!selector || !value) return nullptr;
  const Types arguments{value, selector};
  return rule_.resolve(arguments, context, node, context.arena().make<AnyType>());
}

// Rules are compared by address, so resolvers are equal when they share one rule object.
bool FieldBasedUpdateSelectorResolver::equals(const CorvTypeResolver& other) const {
  const auto* field = core::sameClass<FieldBasedUpdateSelectorResolver>(other);
  return field && &field->rule_ == &rule_;
}

// Created on the first call and shared from then on. As it is never destroyed, references to it
// stay valid even while other statics are torn down at exit.
const ArrayIndexUpdateSelectorResolver& ArrayIndexUpdateSelectorResolver::instance() {
  static const ArrayIndexUpdateSelectorResolver* rule = new ArrayIndexUpdateSelectorResolver();  // never destroyed
  return *rule;
}

const CorvType* ArrayIndexUpdateSelectorResolver::doResolveReturnType(TypeNode& node,
                                                                      CorvTypeResolutionContext& context) const {
  const CorvType* selector = typeOnEdge(node, EdgeLabels::PROPERTY_SELECTOR);
  const CorvType* value = typeOnEdge(node, EdgeLabels::VALUE);
  if (!selector || !value) return nullptr;
  // Value first, then index, the order in which the index selector's overloads take their
  // operands.
  const Types arguments{value, selector};
  return FunctionCallNodeResolver::resolveReturnType(SystemFunctionDefinitions::instance().indexSelectorFunctionDefinition(),
                                                     arguments, {}, node, context);
}

}  // namespace corvane::ts
