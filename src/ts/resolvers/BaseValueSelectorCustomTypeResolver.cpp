/*
 * Computes the type of a selection by walking the left-hand type down to the kinds a concrete rule
 * handles and merging the partial outcomes on the way back up. The call entry turns the final
 * outcome into a type. The overload without a guard starts a walk, and the guarded one dispatches
 * on the type's kind and recurses through the array, intersection and union steps. One guard must
 * travel through all nested calls of a walk, because it holds the depth and the references being
 * followed. The overArrayItems flag becomes true at an array and stays true below it.
 */
#include "ts/resolvers/BaseValueSelectorCustomTypeResolver.h"

#include <optional>

#include "ts/TypeHelper.h"
#include "ts/graph/CorvTypeResolutionContext.h"

namespace corvane::ts {
namespace {

// The callback ignores both the name and the deferred value, so a cycle ends in Unknown instead of
// a placeholder type that would have to be completed later.
RecursionDetector<SelectionResult> unknownOnRecursion() {
  return RecursionDetector<SelectionResult>(
      [](const parser::NameIdentifier*, RecursionDetector<SelectionResult>::Deferred) {
        return SelectionResult::unknown();
      });
}

// Kinds without a case, such as arrays and type parameters, count as no object. The guard is
// shared by the whole recursion, so a cycle that runs through several unions or intersections is
// still noticed.
bool mayBeObject(const CorvType& type, const TypeHelper& helper, RecursionDetector<bool>& guard) {
  switch (type.kind()) {
    case TypeKind::Object: return true;
    case TypeKind::Intersection: {
      // The helper may merge the members into one object type. Only when an intersection is left
      // are its members tested one by one, and a single object among them is enough.
      const CorvType* resolved = helper.resolveIntersection(type.as<IntersectionType>()->of());
      if (resolved->is<ObjectType>()) return true;
      if (const auto* still = resolved->as<IntersectionType>()) {
        for (const CorvType* member : still->of()) {
          if (mayBeObject(*member, helper, guard)) return true;
        }
      }
      return false;
    }
    case TypeKind::Union:
      for (const CorvType* member : type.as<UnionType>()->of()) {
        if (mayBeObject(*member, helper, guard)) return true;
      }
      return false;
    case TypeKind::SimpleReference:
    case TypeKind::TypeSelector: {
      const auto& reference = static_cast<const ReferenceType&>(type);
      // An alias that resolves to nothing has no target to test, so it must be turned away before
      // the guard follows it.
      if (!reference.resolveType()) return false;
      // Going through the guard makes recursive aliases end. For an alias A defined as A | String,
      // the inner A answers false and String answers false, so the whole is false.
      return guard.resolve(reference, [&](const CorvType& target) { return mayBeObject(target, helper, guard); });
    }
    default: return false;
  }
}

}  // namespace

// The modes need separate detectors because one reference can have two outcomes: over array items
// a union first loses its non-object members, while on a plain value it keeps them.
SelectionGuard::SelectionGuard() : values_(unknownOnRecursion()), items_(unknownOnRecursion()) {}

// Accepts any parameter list; the number of arguments is checked only in the call entry below.
bool BaseValueSelectorCustomTypeResolver::appliesTo(std::span<const FunctionTypeParameter>,
                                                    CorvTypeResolutionContext&) const {
  return true;
}

const CorvType* BaseValueSelectorCustomTypeResolver::resolve(std::span<const CorvType* const> argumentTypes,
                                                             CorvTypeResolutionContext& context, TypeNode& node,
                                                             const CorvType*) const {
  // Arguments after the second are ignored.
  if (argumentTypes.size() < 2 || !argumentTypes[0] || !argumentTypes[1]) return nullptr;
  // The walk starts in value mode; an array step switches to item mode by itself.
  SelectionResult result = resolve(*argumentTypes[0], *argumentTypes[1], context, node, false);
  switch (result.outcome()) {
    case SelectionResult::Outcome::Matched: return result.maybeResult();
    case SelectionResult::Outcome::NoMatch:
      // The mark sets this Null apart from an ordinary one: NullUnSafeTypeResolver drops only
      // marked Nulls from a union. An uncertain miss becomes Any instead, so that it is not taken
      // for a proven absence.
      if (result.definitelyAbsent()) return context.arena().make<NullType>()->selectionMiss(true);
      return context.arena().make<AnyType>();
    case SelectionResult::Outcome::Unknown: break;
  }
  return nullptr;
}

// A selector that is already a Name is returned as the same object, while a String makes a new
// Name in the arena. Callers must expect null, for example for a type parameter without an upper
// bound.
const NameType* BaseValueSelectorCustomTypeResolver::getSelectorNameType(const CorvType& selector, TypeArena& arena) {
  if (const auto* text = selector.as<StringType>()) {
    if (!text->value()) return arena.make<NameType>();
    return arena.make<NameType>(parser::QName{*text->value()});
  }
  if (const auto* name = selector.as<NameType>()) return name;
  if (const auto* parameter = selector.as<TypeParameter>()) {
    // The bound may itself be a type parameter, so the recursion follows the chain of upper bounds
    // until a String, a Name or an end is reached.
    return parameter->top() ? getSelectorNameType(*parameter->top(), arena) : nullptr;
  }
  return nullptr;
}

SelectionResult BaseValueSelectorCustomTypeResolver::resolve(const CorvType& lhs, const CorvType& selector,
                                                             CorvTypeResolutionContext& context, TypeNode& node,
                                                             bool overArrayItems) const {
  // A new guard starts at depth zero with no references on its path. A step inside a running walk
  // has to call the guarded overload, or cycles begun further out would go unseen.
  SelectionGuard guard;
  return resolve(lhs, selector, context, node, overArrayItems, guard);
}

SelectionResult BaseValueSelectorCustomTypeResolver::resolve(const CorvType& lhs, const CorvType& selector,
                                                             CorvTypeResolutionContext& context, TypeNode& node,
                                                             bool overArrayItems, SelectionGuard& guard) const {
  // The step has to be a named local: its destructor lowers the depth again on each return path,
  // so siblings do not add up. The outermost call has depth 1, so 128 nested calls pass and the
  // 129th answers Unknown.
  SelectionGuard::Step step(guard);
  if (step.exceeded()) return SelectionResult::unknown();
  switch (lhs.kind()) {
    case TypeKind::Array:
      // The current mode is not handed on, since the items of an array are selected in item mode
      // whatever the outer mode was. The call is virtual, so a rule can replace the wrapping.
      return resolveSelectionOverArray(selector, context, node, *lhs.as<ArrayType>()->of(), guard);
    case TypeKind::Intersection:
      return resolveIntersection(*lhs.as<IntersectionType>(), selector, context, node, overArrayItems, guard);
    case TypeKind::Union:
      return resolveUnion(*lhs.as<UnionType>(), selector, context, node, overArrayItems, guard);
    case TypeKind::TypeParameter: {
      const auto* parameter = lhs.as<TypeParameter>();
      // The upper bound wins over the lower one. A parameter with neither is selected on as Any,
      // so the rule's own step decides the outcome.
      if (const CorvType* bound = parameter->top() ? parameter->top() : parameter->bottom()) {
        return resolve(*bound, selector, context, node, overArrayItems, guard);
      }
      return resolve(*context.arena().make<AnyType>(), selector, context, node, overArrayItems, guard);
    }
    case TypeKind::SimpleReference:
    case TypeKind::TypeSelector: {
      const auto& reference = static_cast<const ReferenceType&>(lhs);
      // A cycle of aliases resolves to nothing.
      if (!reference.resolveType()) return SelectionResult::unknown();
      // The detector must match the mode of this step, otherwise its memo could return an outcome
      // computed for the other mode.
      return guard.forMode(overArrayItems).resolve(reference, [&](const CorvType& target) {
        return resolve(target, selector, context, node, overArrayItems, guard);
      });
    }
    // The rule's step receives neither the guard nor the mode.
    default: return select(lhs, selector, context, node);
  }
}

SelectionResult BaseValueSelectorCustomTypeResolver::resolveIntersection(const IntersectionType& lhs,
                                                                         const CorvType& selector,
                                                                         CorvTypeResolutionContext& context,
                                                                         TypeNode& node, bool overArrayItems,
                                                                         SelectionGuard& guard) const {
  const CorvType* resolved = context.typeHelper().resolveIntersection(lhs.of());
  const auto* still = resolved->as<IntersectionType>();
  // The merged type can be of any kind, so it goes through the full dispatch again.
  if (!still) return resolve(*resolved, selector, context, node, overArrayItems, guard);
  // Every member is selected (their warnings count); the first with a result answers.
  std::optional<SelectionResult> first;
  for (const CorvType* member : still->of()) {
    SelectionResult outcome = resolve(*member, selector, context, node, overArrayItems, guard);
    if (!first && outcome.hasResult()) first = outcome;
  }
  // Without a result the answer is an uncertain miss, even if each member reported a definite
  // absence or Unknown.
  return first ? *first : SelectionResult::noMatch(false);
}

SelectionResult BaseValueSelectorCustomTypeResolver::resolveUnion(const UnionType& lhs, const CorvType& selector,
                                                                  CorvTypeResolutionContext& context, TypeNode& node,
                                                                  bool overArrayItems, SelectionGuard& guard) const {
  const TypeHelper& helper = context.typeHelper();
  const CorvType* normalised;
  if (overArrayItems) {
    // Over array items only the members that may be objects count.
    Types retained;
    for (const CorvType* member : lhs.of()) {
      if (isObjectType(*member, helper)) retained.push_back(member);
    }
    // The filtered list is first made into a type again, because simplify takes a type and not a
    // list.
    normalised = helper.resolveUnion(*helper.simplify(*helper.unify(retained)));
  } else {
    normalised = helper.resolveUnion(*helper.simplify(lhs));
  }
  const auto* members = normalised->as<UnionType>();
  // Normalising may leave one type instead of a union, which is then walked like any other
  // left-hand type.
  if (!members) return resolve(*normalised, selector, context, node, overArrayItems, guard);
  Types matched;
  bool allAbsent = true;
  for (const CorvType* member : members->of()) {
    SelectionResult outcome = resolve(*member, selector, context, node, overArrayItems, guard);
    if (outcome.hasResult()) {
      matched.push_back(outcome.maybeResult());
    } else if (!outcome.isNoMatch() || !outcome.definitelyAbsent()) {
      // One member that is Unknown or only possibly absent makes the miss of the whole union
      // uncertain: NoMatch(true) with NoMatch(false) gives NoMatch(false).
      allAbsent = false;
    }
  }
  // A single match is enough, and the misses of other members leave no trace: Matched(String)
  // beside NoMatch(true) gives a match on String alone.
  if (!matched.empty()) return SelectionResult::matched(helper.unify(matched));
  return SelectionResult::noMatch(allAbsent);
}

SelectionResult BaseValueSelectorCustomTypeResolver::resolveSelectionOverArray(const CorvType& selector,
                                                                               CorvTypeResolutionContext& context,
                                                                               TypeNode& node,
                                                                               const CorvType& itemType,
                                                                               SelectionGuard& guard) const {
  SelectionResult items = resolve(itemType, selector, context, node, true, guard);
  TypeArena& arena = context.arena();
  switch (items.outcome()) {
    case SelectionResult::Outcome::Matched: {
      const CorvType* item = items.maybeResult();
      // Optionality is repeated on the array itself: an optional String item gives an optional
      // array of optional String.
      return SelectionResult::matched(arena.make<ArrayType>(item)->withOptional(item->isOptional()));
    }
    case SelectionResult::Outcome::NoMatch:
      // A definite absence is passed on unwrapped, so the call entry can still answer the marked
      // Null; wrapped in an array it would look like a match.
      if (items.definitelyAbsent()) return items;
      return SelectionResult::matched(arena.make<ArrayType>(arena.make<AnyType>())->markOptional());
    case SelectionResult::Outcome::Unknown: break;
  }
  return items;
}

SelectionResult BaseValueSelectorCustomTypeResolver::resolveFlatOverArray(const CorvType& selector,
                                                                          CorvTypeResolutionContext& context,
                                                                          TypeNode& node, const CorvType& itemType,
                                                                          SelectionGuard& guard) const {
  SelectionResult items = resolve(itemType, selector, context, node, true, guard);
  // An uncertain miss has no item type to hand through, so the array is built here. A match on
  // Array<String> stays Array<String> and does not become an array of arrays.
  if (items.isNoMatch() && !items.definitelyAbsent()) {
    TypeArena& arena = context.arena();
    return SelectionResult::matched(arena.make<ArrayType>(arena.make<AnyType>())->markOptional());
  }
  return items;
}

bool BaseValueSelectorCustomTypeResolver::isObjectType(const CorvType& type, const TypeHelper& helper) {
  // The guard lives for one call only, and false is what it answers for a reference met again.
  RecursionDetector<bool> guard = answeringGuard(false);
  return mayBeObject(type, helper, guard);
}

}  // namespace corvane::ts
