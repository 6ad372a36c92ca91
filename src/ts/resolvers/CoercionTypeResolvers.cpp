/*
 * Computes the result types of coercions, default values, and null-safe and strict selections.
 * Each rule is a shared instance that reads the types on its node's incoming edges and answers
 * null when an edge it needs is missing. New types are made in the context's arena. Assignability
 * trials write their messages to a scratch collector, so a failed trial reports nothing by itself.
 */
#include "ts/resolvers/CoercionTypeResolvers.h"

#include <unordered_set>

#include "ts/ReferenceTypes.h"
#include "ts/TypeCoercer.h"
#include "ts/TypeDiagnostics.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/graph/TypeNode.h"

namespace corvane::ts {

namespace {

// A copy of the type carrying the target's metadata and constraints.
const CorvType* withTargetMetadata(const CorvType& type, const CorvType& target, TypeArena& arena) {
  CorvType* copy = CorvTypeCloneHelper::copy(arena, type);
  // An unchanged pointer means that no copy was made, and writing the metadata would then alter
  // the given type itself.
  if (copy == &type) return copy;  // a type parameter keeps its identity, unmarked
  target.copyMetadataConstraintsTo(*copy);
  target.copyMetadataTo(*copy);
  return copy;
}

}  // namespace

const AsTypeResolver& AsTypeResolver::instance() {
  static const AsTypeResolver rule;
  return rule;
}

const CorvType* AsTypeResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  const auto& edges = node.incomingEdges();
  // Edge 0 carries the value and edge 1 the target. Without a target type there is no answer,
  // while an untyped value still lets the target through.
  if (edges.size() < 2 || !edges[1]->incomingTypeDefined()) return nullptr;
  const auto* targetType = edges[1]->incomingType()->as<TypeType>();
  if (!targetType) return nullptr;
  const CorvType* target = targetType->denotedType();
  if (!edges[0]->incomingTypeDefined()) return target;
  const CorvType* value = edges[0]->incomingType();
  const TypeHelper& helper = context.typeHelper();
  parser::MessageCollector scratch;
  // The assignability test comes before coercion so that a fitting value keeps its own, possibly
  // narrower, type.
  if (helper.canBeAssignedTo(*value, *target, &scratch, &context)) {
    return withTargetMetadata(*value, *target, context.arena());
  }
  if (const CorvType* coerced = TypeCoercer::coerce(helper, *target, *value, &context)) {
    return withTargetMetadata(*coerced, *target, context.arena());
  }
  // A value that still contains type parameters gets no warning, as its final type is not settled.
  // The result is the target in both cases.
  if (TypeHelper::collectTypeParameters(*value).empty()) {
    context.warning(NoCoercionAvailableMessage::make(value, target), node);
  }
  return target;
}

const DefaultTypeResolver& DefaultTypeResolver::instance() {
  static const DefaultTypeResolver rule;
  return rule;
}

const CorvType* DefaultTypeResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  const auto& edges = node.incomingEdges();
  if (edges.empty()) return nullptr;
  const CorvType* value = edges.front()->incomingType();
  const CorvType* fallback = edges.back()->incomingType();
  const TypeHelper& helper = context.typeHelper();
  if (const auto* members = value->as<UnionType>()) {
    // This local Null is only something to compare with; no pointer to it enters the kept list, so
    // it may end with the call.
    NullType null;
    Types kept;
    for (const CorvType* member : members->of()) {
      parser::MessageCollector scratch;
      // For String | Null with a Number fallback, Null is dropped and String and Number are
      // joined. If no member is kept, the fallback stands alone.
      if (!helper.canBeAssignedTo(*member, null, &scratch, &context)) kept.push_back(member);
    }
    kept.push_back(fallback);
    return helper.unify(kept);
  }
  if (value->is<NullType>()) return fallback;
  return helper.unify({value, fallback});
}

const NullSafeTypeResolver& NullSafeTypeResolver::instance() {
  static const NullSafeTypeResolver rule;
  return rule;
}

// Looks at the direct members only; a union or reference inside a member is not opened.
bool NullSafeTypeResolver::isUnionOfOptional(const CorvType& type) {
  const auto* members = type.as<UnionType>();
  if (!members) return false;
  for (const CorvType* member : members->of()) {
    if (member->isOptional()) return true;
  }
  return false;
}

const CorvType* NullSafeTypeResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  if (node.incomingEdges().empty()) return nullptr;
  const CorvType* selected = node.incomingEdges().front()->incomingType();
  if (selected->isOptional() || isUnionOfOptional(*selected)) {
    return context.typeHelper().unify({selected, context.arena().make<NullType>()});
  }
  return selected;
}

const NullUnSafeTypeResolver& NullUnSafeTypeResolver::instance() {
  static const NullUnSafeTypeResolver rule;
  return rule;
}

const CorvType* NullUnSafeTypeResolver::doResolve(const CorvType& type, CorvTypeResolutionContext& context) {
  const CorvType* current = &type;
  std::unordered_set<const CorvType*> followed;
  // Each reference's address is remembered, so a chain that returns to an earlier one stops at the
  // second visit instead of looping forever.
  while (current->isReference()) {
    // A cycle of references resolves to nothing new: the type stays as it was given.
    if (!followed.insert(current).second) return &type;
    const CorvType* target = static_cast<const ReferenceType*>(current)->resolveType();
    if (!target) return &type;
    current = target;
  }
  const auto* members = current->as<UnionType>();
  // A type that is no union comes back as the end of its reference chain, even if it is a marked
  // Null.
  if (!members) return current;
  Types kept;
  for (const CorvType* member : members->of()) {
    const auto* null = member->as<NullType>();
    // An unmarked Null is a real value and stays: String, a marked Null and a plain Null leave
    // String and the plain Null.
    if (!null || !null->selectionMiss()) kept.push_back(member);
  }
  if (kept.empty()) return context.arena().make<NothingType>();
  return context.typeHelper().unify(kept);
}

const CorvType* NullUnSafeTypeResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  if (node.incomingEdges().empty()) return nullptr;
  return doResolve(*node.incomingEdges().front()->incomingType(), context);
}

}  // namespace corvane::ts
