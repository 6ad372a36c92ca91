/*
 * Computes the type of an object after properties are removed by key. The key type is coerced to
 * names, and a union of keys is taken apart and applied member by member. The object type is
 * followed through bounds, references and intersections until an ObjectType is found, whose
 * remaining properties form a new object. Both sides recurse through one Removal, made per call,
 * whose depth count bounds the work. Null means that the key gives no name, while an object that
 * cannot be determined answers `Object`.
 */
#include "ts/resolvers/ObjectSubtractionTypeResolver.h"

#include <algorithm>
#include <vector>

#include "ts/ReferenceTypes.h"
#include "ts/TypeCoercer.h"
#include "ts/graph/CorvTypeResolutionContext.h"

namespace corvane::ts {

namespace {

// Bounds, references and merged intersections are followed; a chain that comes back to a type it
// met, or that nests deeper than this, answers `Object`.
constexpr int kMaxDepth = 64;

const CorvType* plainObject(CorvTypeResolutionContext& context) { return context.arena().make<ObjectType>(); }

// False for a property whose key or name is not a literal, so a property with an unknown name
// stays in the result.
bool removes(const KeyValuePairType& property, const parser::QName& name) {
  const auto* key = property.key()->as<KeyType>();
  if (!key) return false;
  const auto* keyName = key->name()->as<NameType>();
  return keyName && keyName->value() && keyName->value()->selectedBy(name);
}

class Removal {
 public:
  explicit Removal(CorvTypeResolutionContext& context) : context_(context) {}

  // The counted entry to the recursion, used again for union members and for merged intersections.
  // Up to 64 calls may be nested; a deeper one answers `Object`.
  const CorvType* resolve(const CorvType& objectType, const CorvType& keyType) {
    if (depth_ >= kMaxDepth) return plainObject(context_);
    ++depth_;
    const CorvType* result = removeCoerced(objectType, keyType);
    --depth_;
    return result;
  }

  // Follows single-target types in a loop and keeps those already met in `seen`. A cycle, a chain
  // of more than 64 types, a reference without target or a type that is no object leaves the loop
  // and gives `Object`.
  const CorvType* doResolve(const CorvType& objectType, const NameType& keyName) {
    std::vector<const CorvType*> seen;
    const CorvType* type = &objectType;
    while (type) {
      if (seen.size() >= static_cast<std::size_t>(kMaxDepth) || std::find(seen.begin(), seen.end(), type) != seen.end())
        break;
      seen.push_back(type);
      if (const auto* parameter = type->as<TypeParameter>()) {
        // The upper bound is preferred and the lower one is used only in its absence.
        type = parameter->top() ? parameter->top() : parameter->bottom();
        if (!type) return plainObject(context_);
      } else if (const auto* intersection = type->as<IntersectionType>()) {
        const CorvType* merged = context_.typeHelper().resolveIntersection(intersection->of());
        if (!merged || merged->is<IntersectionType>()) return plainObject(context_);
        // The merged type goes through resolve and not through this loop, so that the nesting is
        // counted; `seen` starts afresh there.
        return resolve(*merged, keyName);
      } else if (type->isReference()) {
        type = static_cast<const ReferenceType*>(type)->resolveType();
      } else if (const auto* object = type->as<ObjectType>()) {
        return without(*object, keyName);
      } else {
        break;
      }
    }
    return plainObject(context_);
  }

 private:
  const CorvType* removeCoerced(const CorvType& objectType, const CorvType& keyType) {
    const auto* anyName = context_.arena().make<NameType>();
    // Coercing to a NameType without a value accepts whatever can serve as a name, so the code
    // below has to handle just names and unions.
    const CorvType* coerced = TypeCoercer::coerce(context_.typeHelper(), *anyName, keyType, &context_);
    if (!coerced) return nullptr;
    if (const auto* members = coerced->as<UnionType>()) {
      const CorvType* reached = &objectType;
      for (const CorvType* member : members->of()) {
        // Each removal starts from the result of the previous one: removing "a" | "b" from an
        // object with a, b and c leaves b and c first, then c. A member that gives null is skipped
        // and the object reached so far is kept.
        if (const CorvType* removed = resolve(*reached, *member)) reached = removed;
      }
      return reached;
    }
    if (const auto* name = coerced->as<NameType>()) return doResolve(objectType, *name);
    return nullptr;
  }

  const CorvType* without(const ObjectType& object, const NameType& keyName) {
    Properties remaining;
    for (const KeyValuePairType* property : object.properties()) {
      // A key name without a value removes nothing, because it is not known which property it
      // means. The result is a new object even then, and it is closed if the original was.
      if (!keyName.value() || !removes(*property, *keyName.value())) remaining.push_back(property);
    }
    return context_.arena().make<ObjectType>(std::move(remaining), object.close(), false);
  }

  CorvTypeResolutionContext& context_;
  int depth_ = 0;
};

}  // namespace

const ObjectSubtractionTypeResolver& ObjectSubtractionTypeResolver::instance() {
  static const ObjectSubtractionTypeResolver rule;
  return rule;
}

bool ObjectSubtractionTypeResolver::appliesTo(std::span<const FunctionTypeParameter>,
                                              CorvTypeResolutionContext&) const {
  return true;
}

const CorvType* ObjectSubtractionTypeResolver::resolve(std::span<const CorvType* const> argumentTypes,
                                                       CorvTypeResolutionContext& context, TypeNode&,
                                                       const CorvType*) const {
  // The object is the first argument and the key the last one.
  if (argumentTypes.empty() || !argumentTypes.front() || !argumentTypes.back()) return nullptr;
  const CorvType* objectType = argumentTypes.front();
  if (const auto* intersection = objectType->as<IntersectionType>()) {
    // The intersection is merged here before the removal starts. If nothing comes back the answer
    // is null, whereas an intersection met later, inside doResolve, gives `Object`.
    objectType = context.typeHelper().resolveIntersection(intersection->of());
    if (!objectType) return nullptr;
  }
  return resolve(*objectType, *argumentTypes.back(), context);
}

const CorvType* ObjectSubtractionTypeResolver::resolve(const CorvType& objectType, const CorvType& keyType,
                                                       CorvTypeResolutionContext& context) const {
  return Removal(context).resolve(objectType, keyType);
}

const CorvType* ObjectSubtractionTypeResolver::doResolve(const CorvType& objectType, const NameType& keyName,
                                                         CorvTypeResolutionContext& context) const {
  // For a key that is already a name: the coercion and the splitting of unions are bypassed.
  return Removal(context).doResolve(objectType, keyName);
}

}  // namespace corvane::ts
