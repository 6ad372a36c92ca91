// The descendants selector `..`.
#include "ts/TypeHelper.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/resolvers/SelectorRules.h"
#include "ts/resolvers/SelectorTypeRules.h"

namespace corvane::ts {
namespace {

void appendAll(Types& to, const Types& from) { to.insert(to.end(), from.begin(), from.end()); }

// A reference's target is expanded once per path (met again: nothing) and its list memoised.
Types collectDescendants(const CorvType& type, const TypeHelper& helper, RecursionDetector<Types>& guard) {
  // Lists what lies below the type, not the type itself, and keeps duplicates: `{a: {b: String}}`
  // gives `{b: String}`, then String.
  Types found;
  switch (type.kind()) {
    case TypeKind::Object: {
      const Properties& properties = type.as<ObjectType>()->properties();
      // Two passes put the direct values before deeper ones: `{a: {b: String}, c: Number}` gives
      // `{b: String}`, Number, String.
      for (const KeyValuePairType* property : properties) found.push_back(property->value());
      for (const KeyValuePairType* property : properties) appendAll(found, collectDescendants(*property->value(), helper, guard));
      break;
    }
    case TypeKind::SimpleReference:
    case TypeKind::TypeSelector: {
      const auto& reference = static_cast<const ReferenceType&>(type);
      if (!reference.resolveType()) break;
      // For `type T = {next: T}` the walk lists T once, meets the reference again, gets an empty
      // list and ends.
      return guard.resolve(reference, [&](const CorvType& target) { return collectDescendants(target, helper, guard); });
    }
    case TypeKind::Intersection: {
      const Types& own = type.as<IntersectionType>()->of();
      const CorvType* resolved = helper.resolveIntersection(own);
      const auto* still = resolved->as<IntersectionType>();
      // Members that merge into one type are walked as that type. Otherwise the resolved members
      // are listed, but the descent goes through the original ones.
      if (!still) return collectDescendants(*resolved, helper, guard);
      found = still->of();
      for (const CorvType* member : own) appendAll(found, collectDescendants(*member, helper, guard));
      break;
    }
    case TypeKind::Array: {
      const CorvType* item = type.as<ArrayType>()->of();
      // The item type itself counts as a descendant: an array of `{a: Number}` gives `{a: Number}`
      // and Number.
      found.push_back(item);
      appendAll(found, collectDescendants(*item, helper, guard));
      break;
    }
    case TypeKind::Union: {
      const Types& members = type.as<UnionType>()->of();
      found = members;
      for (const CorvType* member : members) appendAll(found, collectDescendants(*member, helper, guard));
      break;
    }
    // Every other kind, such as a String or a function, contributes nothing.
    default: break;
  }
  return found;
}

}  // namespace

const DescendantsSelectorTypeResolver& DescendantsSelectorTypeResolver::instance() {
  static const DescendantsSelectorTypeResolver rule;
  return rule;
}

bool DescendantsSelectorTypeResolver::appliesTo(std::span<const FunctionTypeParameter>,
                                                CorvTypeResolutionContext&) const {
  return true;
}

Types DescendantsSelectorTypeResolver::descendants(const CorvType& type, const TypeHelper& helper) {
  // The guard and its memo live for this call only; its handler's empty list is what ends a
  // recursive alias.
  RecursionDetector<Types> guard([](const parser::NameIdentifier*, RecursionDetector<Types>::Deferred) { return Types{}; });
  return collectDescendants(type, helper, guard);
}

// Null when the first argument has no type, else an array of the unified descendants.
const CorvType* DescendantsSelectorTypeResolver::resolve(std::span<const CorvType* const> argumentTypes,
                                                         CorvTypeResolutionContext& context, TypeNode&,
                                                         const CorvType*) const {
  if (argumentTypes.empty() || !argumentTypes[0]) return nullptr;
  TypeArena& arena = context.arena();
  Types found = descendants(*argumentTypes[0], context.typeHelper());
  // With nothing found, as for a plain String, the items are typed Any, and unify is not called on
  // an empty list.
  if (found.empty()) return arena.make<ArrayType>(arena.make<AnyType>());
  return arena.make<ArrayType>(context.typeHelper().unify(found));
}

const CustomTypeResolver& descendantsSelectorTypeResolver() { return DescendantsSelectorTypeResolver::instance(); }

}  // namespace corvane::ts
