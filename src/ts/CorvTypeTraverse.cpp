/*
 * Rewrites, visits, searches and compares graphs of types. Mapping and collecting keep to the
 * parts of a type as written and look through a plain reference only to see whether it names a
 * type parameter, while the searches and the comparison follow references to their targets. As
 * types may refer to themselves, those walks need a recursion guard, which decides the answer
 * where a reference recurs. The walks take a type step at each type they enter, and those given a
 * set of kinds use it to skip subtrees that hold none of them.
 */
#include "ts/CorvTypeTraverse.h"

#include <algorithm>
#include <unordered_set>

#include "ts/ReferenceTypes.h"
#include "ts/TypeHelper.h"
#include "ts/TypeSteps.h"
#include "ts/Types.h"

namespace corvane::ts {

namespace {

// The kinds a walk for `kinds` enters: a plain reference may stand for a type parameter.
TypeKinds withParameterReferences(TypeKinds kinds) {
  // Asking for type parameters alone thus also enters simple references; asking for arrays alone
  // stays as it is. Without the added kind, a subtree whose only parameter is named through a
  // reference would be skipped.
  return kinds & kindBit(TypeKind::TypeParameter) ? kinds | kindBit(TypeKind::SimpleReference) : kinds;
}

// Copies a type along the changed paths only. The input is never altered, and an unchanged type
// comes back as the same pointer; the callers detect a change by comparing pointers, so a needless
// copy at one level would force copies of all levels above it.
class TreeMap {
 public:
  // The rule is kept by reference, so the object must not outlive it. The set of replaced kinds
  // has to cover what the rule may replace: where a subtree holds none of them, the rule is not
  // even asked.
  TreeMap(const CorvTypeTraverse::Rule& rule, TypeArena& arena, bool mappedKeysAsKeys, TypeKinds replaced)
      : rule_(rule), arena_(arena), mappedKeysAsKeys_(mappedKeysAsKeys), replaced_(withParameterReferences(replaced)) {}

  const CorvType* map(const CorvType* type) {
    if (!type) return nullptr;
    if (replaced_ != kAllTypeKinds && !type->mayHold(replaced_)) return type;
    enterTypeStep();
    // The rule is asked before the parts are mapped, and its answer is taken as it is, without
    // mapping it again. A rule that replaces T by an array of T therefore ends. Null means that
    // the rule has no answer for this type.
    if (const CorvType* replaced = rule_(*type)) return replaced;
    // A reference that names a type parameter gets a second chance with the parameter itself, so a
    // rule written for TypeParameter alone also replaces mentions of it. The pointer test keeps
    // the rule from being asked twice about the same parameter.
    if (const CorvType* parameter = CorvTypeTraverse::asTypeParameter(*type); parameter && parameter != type) {
      if (const CorvType* replaced = rule_(*parameter)) return replaced;
    }
    CorvType* rebuilt = rebuild(*type);
    if (!rebuilt) return type;
    // A rebuilt type starts bare, so what is stored beside its structure is carried over here.
    // Replacements made by the rule return earlier and keep their own label, location and
    // metadata.
    rebuilt->label(type->storedLabel());
    rebuilt->withLocation(type->location());
    rebuilt->withOptional(type->isOptional());
    rebuilt->parentKey(type->parentKey());
    rebuilt->storedMetadata(type->storedMetadata());
    rebuilt->storedMetadataConstraints(type->storedMetadataConstraints());
    return rebuilt;
  }

 private:
  // The mapped members into `out` when one changed (the list is made only then), in order.
  bool mapAll(const Types& in, Types& out) {
    // For members A, B, C where only B changes, A is compared and passed, then the list becomes A,
    // B', and the inner loop adds the mapped C. Each member is mapped once, and with no change the
    // output list stays untouched.
    for (std::size_t i = 0; i < in.size(); ++i) {
      const CorvType* mapped = map(in[i]);
      if (mapped == in[i]) continue;
      out.reserve(in.size());
      out.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(i));
      out.push_back(mapped);
      for (++i; i < in.size(); ++i) out.push_back(map(in[i]));
      return true;
    }
    return false;
  }

  // A new part when a component changed, else null.
  CorvType* rebuild(const CorvType& type) {
    // Each case maps the components first and makes a new type only if a pointer differs. Mapping
    // a non-null type never gives null, so the results can be used without a check.
    switch (type.kind()) {
      case TypeKind::Array: {
        const auto* of = type.as<ArrayType>()->of();
        const auto* mapped = map(of);
        return mapped == of ? nullptr : arena_.make<ArrayType>(mapped);
      }
      case TypeKind::TypeType: {
        const auto* of = type.as<TypeType>()->denotedType();
        const auto* mapped = map(of);
        return mapped == of ? nullptr : arena_.make<TypeType>(mapped);
      }
      case TypeKind::Union:
      case TypeKind::Intersection: {
        const bool isUnion = type.is<UnionType>();
        const Types& of = isUnion ? type.as<UnionType>()->of() : type.as<IntersectionType>()->of();
        Types mapped;
        // Members that become alike are not merged here: mapping T to String in a union of T and
        // String passes two String members to the new union.
        if (!mapAll(of, mapped)) return nullptr;
        if (isUnion) return arena_.make<UnionType>(std::move(mapped));
        return arena_.make<IntersectionType>(std::move(mapped));
      }
      case TypeKind::Object: {
        const auto& object = *type.as<ObjectType>();
        const Properties& of = object.properties();
        // The new list is made from the first changed property on (the ones before it are kept).
        Properties properties;
        bool changed = false;
        for (std::size_t i = 0; i < of.size(); ++i) {
          const auto* mapped = map(of[i]);
          if (!changed) {
            if (mapped == of[i]) continue;
            changed = true;
            properties.reserve(of.size());
            properties.assign(of.begin(), of.begin() + static_cast<std::ptrdiff_t>(i));
          }
          // A rule can remove a property by answering with something other than a key-value pair:
          // the property is then missing from the new object.
          if (const auto* pair = mapped->as<KeyValuePairType>()) properties.push_back(pair);
        }
        return changed ? arena_.make<ObjectType>(std::move(properties), object.close(), object.ordered()) : nullptr;
      }
      case TypeKind::KeyValuePair: {
        const auto& pair = *type.as<KeyValuePairType>();
        const auto* key = map(pair.key());
        const auto* value = map(pair.value());
        if (key == pair.key() && value == pair.value()) return nullptr;
        // The rule may have put a type that is not a key in the key's place, for instance when a
        // parameter used as key is replaced. If the caller asked for it, such a key goes through
        // ofPattern; an unchanged key is left alone.
        if (mappedKeysAsKeys_ && key != pair.key()) key = KeyType::ofPattern(arena_, key);
        return KeyValuePairType::make(arena_, key, value, pair.optional(), pair.repeated());
      }
      case TypeKind::Key: {
        const auto& key = *type.as<KeyType>();
        const auto* name = map(key.name());
        std::vector<const NameValuePairType*> attrs;
        bool changed = name != key.name();
        // The attributes are walked even if the name has already changed, since the new key needs
        // the complete list. One that is mapped to another kind is dropped.
        for (const auto* attr : key.attrs()) {
          const auto* mapped = map(attr);
          changed |= mapped != attr;
          if (const auto* pair = mapped->as<NameValuePairType>()) attrs.push_back(pair);
        }
        return changed ? arena_.make<KeyType>(name, std::move(attrs)) : nullptr;
      }
      case TypeKind::NameValuePair: {
        const auto& pair = *type.as<NameValuePairType>();
        const auto* name = map(pair.name());
        const auto* value = map(pair.value());
        if (name == pair.name() && value == pair.value()) return nullptr;
        return arena_.make<NameValuePairType>(name, value, pair.optional());
      }
      case TypeKind::Function: {
        const auto& function = *type.as<FunctionType>();
        // The parameters are listed anew from the first changed one on (the ones before it as they
        // are); with none changed, the function's own list is copied if something else changed.
        const auto& of = function.params();
        std::vector<FunctionTypeParameter> params;
        bool paramsChanged = false;
        for (std::size_t i = 0; i < of.size(); ++i) {
          const CorvType* wtype = map(of[i].wtype);
          // A parameter without a default has a null type here; map returns null for it, so it
          // does not count as a change.
          const CorvType* defaultValueType = map(of[i].defaultValueType);
          if (!paramsChanged) {
            if (wtype == of[i].wtype && defaultValueType == of[i].defaultValueType) continue;
            paramsChanged = true;
            params.reserve(of.size());
            params.assign(of.begin(), of.begin() + static_cast<std::ptrdiff_t>(i));
          }
          // Starting from a copy keeps the name and the optional flag of the parameter; only the
          // two types are replaced.
          FunctionTypeParameter mapped = of[i];
          mapped.wtype = wtype;
          mapped.defaultValueType = defaultValueType;
          params.push_back(std::move(mapped));
        }
        bool changed = paramsChanged;
        const auto* returnType = map(function.returnType());
        changed |= returnType != function.returnType();
        // The overloads are collected even without a change, because a change in a parameter or in
        // the return type needs them for the new function.
        std::vector<const FunctionType*> overloads;
        for (const auto* overload : function.overloads()) {
          const auto* mapped = map(overload);
          changed |= mapped != overload;
          if (const auto* f = mapped->as<FunctionType>()) overloads.push_back(f);
        }
        if (!changed) return nullptr;
        if (!paramsChanged) params = of;
        // The type parameters are handed on as they are: neither the rule nor the mapping looks at
        // the function's own list of them.
        return arena_.make<FunctionType>(function.typeParams(), std::move(params), returnType, std::move(overloads),
                                         function.name(), function.customReturnTypeResolver());
      }
      case TypeKind::SimpleReference: {
        const auto& reference = *type.as<SimpleReferenceType>();
        // A reference without arguments has no parts to map. Its target is not opened here; the
        // case of a type parameter was already tried in map.
        if (!reference.typeParams()) return nullptr;
        Types mapped;
        auto* resolver = reference.typeRef()->refResolver();
        // Making a new holder takes a resolver, so a reference whose holder has none stays as it
        // is.
        if (!mapAll(*reference.typeParams(), mapped) || !resolver) return nullptr;
        // The old holder was made for the old arguments, hence the new one. It is given the mapped
        // list before the next line moves that list into the reference.
        const auto* holder = arena_.make<DefaultTypeReference>(reference.refName(), mapped, resolver);
        return arena_.make<SimpleReferenceType>(reference.refName(), std::move(mapped), holder);
      }
      case TypeKind::TypeSelector: {
        const auto& selector = *type.as<TypeSelectorType>();
        const auto* mapped = map(selector.referencedType());
        if (mapped == selector.referencedType()) return nullptr;
        return arena_.make<TypeSelectorType>(selector.namespacePrefix(), selector.keyName(), mapped,
                                             selector.typeRef());
      }
      // Leaf types have nothing to rebuild. Type parameters also end here, so the bounds of a
      // parameter are not mapped.
      default: return nullptr;
    }
  }

  const CorvTypeTraverse::Rule& rule_;
  TypeArena& arena_;
  bool mappedKeysAsKeys_;
  TypeKinds replaced_;
};

}  // namespace

const CorvType* CorvTypeTraverse::asTypeParameter(const CorvType& type) {
  if (type.is<TypeParameter>()) return &type;
  const auto* reference = type.as<SimpleReferenceType>();
  // A reference with an argument list, even an empty one, never stands for a parameter. The test
  // also spares resolving the target in that case.
  if (!reference || reference->typeParams()) return nullptr;
  const CorvType* target = reference->resolveType();
  // Only the direct result of resolving counts, and a reference that resolves to nothing gives
  // null.
  return target && target->is<TypeParameter>() ? target : nullptr;
}

const CorvType* CorvTypeTraverse::treeMap(const CorvType* type, const Rule& rule, TypeArena& arena,
                                          bool mappedKeysAsKeys, TypeKinds replaced) {
  // Results are not remembered between places: a part that occurs twice in the tree is mapped
  // twice, and the rule may be asked about it each time.
  return TreeMap(rule, arena, mappedKeysAsKeys, replaced).map(type);
}

namespace {

// Lives on the stack of shallowCollectAll and reaches the visits as an untyped pointer, so that
// function and the cast in collectFrom must agree on this type.
struct Collection {
  const std::function<void(const CorvType&)>& collect;
  TypeKinds sought;
};

// shallowCollectAll's walk: the children are visited through a plain function, no wrapper per level.
void collectFrom(const CorvType& type, void* state) {
  const auto& [collect, sought] = *static_cast<const Collection*>(state);
  if (sought != kAllTypeKinds && !type.mayHold(sought)) return;
  enterTypeStep();
  // A type is reported before its children. For a reference that names a parameter the callback
  // gets both, first the reference and then the parameter; a parameter mentioned twice is reported
  // twice, so a caller that needs distinct ones must sort that out.
  collect(type);
  if (const CorvType* parameter = CorvTypeTraverse::asTypeParameter(type); parameter && parameter != &type) {
    collect(*parameter);
  }
  forEachChild(type, &collectFrom, state);
}

}  // namespace

void CorvTypeTraverse::shallowCollectAll(const CorvType* type, const std::function<void(const CorvType&)>& collect,
                                         TypeKinds sought) {
  // A null type is accepted and reports nothing.
  if (!type) return;
  Collection state{collect, withParameterReferences(sought)};
  collectFrom(*type, &state);
}

namespace {

// exists and treeExists share the walk over children; they differ in what the predicate
// settles and in a few kinds (see the callers).
enum class Search { Exists, TreeExists };

// Looks only at the parts; testing the type itself is left to the recurse function, which calls
// back into this one. The walk stops at the first part that answers true.
bool searchChildren(const CorvType& type, Search search, const std::function<bool(const CorvType&)>& recurse,
                    RecursionDetector<bool>& guard) {
  auto any = [&](const auto& items) {
    return std::any_of(items.begin(), items.end(), [&](const auto* item) { return recurse(*item); });
  };
  switch (type.kind()) {
    case TypeKind::Object: return any(type.as<ObjectType>()->properties());
    case TypeKind::KeyValuePair:
      return recurse(*type.as<KeyValuePairType>()->key()) || recurse(*type.as<KeyValuePairType>()->value());
    case TypeKind::SimpleReference:
    // References are the one place where a walk can come back to a type it is still inside, so
    // only they go through the guard. The cast holds because both kinds are reference types.
    case TypeKind::TypeSelector: return guard.resolve(static_cast<const ReferenceType&>(type), recurse);
    case TypeKind::Key: return recurse(*type.as<KeyType>()->name()) || any(type.as<KeyType>()->attrs());
    case TypeKind::NameValuePair:
      return recurse(*type.as<NameValuePairType>()->name()) || recurse(*type.as<NameValuePairType>()->value());
    case TypeKind::TypeType: return recurse(*type.as<TypeType>()->denotedType());
    case TypeKind::DynamicReturn:
      // Only Exists looks into a dynamic return, and there only at the parameters that have a
      // type.
      if (search == Search::TreeExists) return false;
      for (const auto& parameter : type.as<DynamicReturnType>()->typeParameters()) {
        if (parameter.wtype && recurse(*parameter.wtype)) return true;
      }
      return false;
    case TypeKind::Array: return recurse(*type.as<ArrayType>()->of());
    case TypeKind::Union: return any(type.as<UnionType>()->of());
    case TypeKind::Intersection: return any(type.as<IntersectionType>()->of());
    case TypeKind::Function: {
      const auto& function = *type.as<FunctionType>();
      // For Exists, the overloads of an overloaded function replace its own parameters and return
      // type. TreeExists ignores the overloads and always takes the function's own signature.
      if (search == Search::Exists && !function.overloads().empty()) return any(function.overloads());
      for (const auto& parameter : function.params()) {
        if (recurse(*parameter.wtype)) return true;
      }
      return recurse(*function.returnType());
    }
    case TypeKind::TypeParameter: {
      // Exists treats a type parameter as a leaf. TreeExists goes into its bounds, but into one at
      // most: the lower bound counts only if there is no upper one.
      if (search == Search::Exists) return false;
      const auto& parameter = *type.as<TypeParameter>();
      if (parameter.top()) return recurse(*parameter.top());
      return parameter.bottom() && recurse(*parameter.bottom());
    }
    default: return false;
  }
}

// Whether searchChildren may enter a part of a type of the kind for Search::Exists.
bool hasPartsToSearch(TypeKind kind) {
  // Must agree with the cases of searchChildren. If a kind with parts were missing, a search
  // starting at such a type would test that type alone. TypeParameter is absent because Exists
  // does not enter its bounds.
  switch (kind) {
    case TypeKind::Object:
    case TypeKind::KeyValuePair:
    case TypeKind::SimpleReference:
    case TypeKind::TypeSelector:
    case TypeKind::Key:
    case TypeKind::NameValuePair:
    case TypeKind::TypeType:
    case TypeKind::DynamicReturn:
    case TypeKind::Array:
    case TypeKind::Union:
    case TypeKind::Intersection:
    case TypeKind::Function: return true;
    default: return false;
  }
}

}  // namespace

bool CorvTypeTraverse::exists(const CorvType& type, const std::function<bool(const CorvType&)>& predicate,
                              RecursionDetector<bool>* guard, TypeKinds sought) {
  // A type without parts for the search (a number, a text, a type parameter, ...) answers by
  // itself, without the guard and the walk (most operands and constraint sides are such).
  if (!hasPartsToSearch(type.kind())) return predicate(type);
  // Used when the caller brings no guard. A reference met again while it is being searched answers
  // false, so a cycle adds no match of its own and the search goes on elsewhere.
  auto fresh = answeringGuard(false);
  // The step captures one pointer, so the function holds it in place (no heap block per search).
  struct Walk {
    const std::function<bool(const CorvType&)>& predicate;
    RecursionDetector<bool>& detector;
    // The sought kinds plus the two reference kinds: a subtree that holds nothing but a reference
    // must still be entered, as the sought type may be behind it.
    TypeKinds entered;
    std::function<bool(const CorvType&)> recurse;
  } walk{predicate, guard ? *guard : fresh,
         sought == kAllTypeKinds ? sought
                                 : sought | kindBit(TypeKind::SimpleReference) | kindBit(TypeKind::TypeSelector),
         {}};
  // Assigned only after the struct exists, because the lambda keeps its address; the struct must
  // stay in place while the search runs.
  walk.recurse = [w = &walk](const CorvType& t) {
    // The predicate is not asked about a skipped type, so a caller that narrows the sought kinds
    // must name each kind its predicate can accept.
    if (w->entered != kAllTypeKinds && !t.mayHold(w->entered)) return false;
    enterTypeStep();
    return w->predicate(t) || searchChildren(t, Search::Exists, w->recurse, w->detector);
  };
  return walk.recurse(type);
}

bool CorvTypeTraverse::treeExists(const CorvType& type, const std::function<std::optional<bool>(const CorvType&)>& rule,
                                  RecursionDetector<bool>& guard) {
  struct Walk {
    const std::function<std::optional<bool>(const CorvType&)>& rule;
    RecursionDetector<bool>& guard;
    std::function<bool(const CorvType&)> recurse;
  } walk{rule, guard, {}};
  walk.recurse = [w = &walk](const CorvType& t) {
    enterTypeStep();
    // The rule has three answers. True ends the whole search, false closes this branch while its
    // siblings are still searched, and no answer means that the parts decide.
    if (auto answer = w->rule(t)) return *answer;
    return searchChildren(t, Search::TreeExists, w->recurse, w->guard);
  };
  // No subtree is skipped by kind here, since the rule may want to settle any type it meets. What
  // a recurring reference answers depends on the guard that the caller passes.
  return walk.recurse(type);
}

bool CorvTypeTraverse::containsTypeParameter(const CorvType& type) {
  // For an array of a reference to T, the array and the reference fail the predicate, the guard
  // resolves the reference, and T itself then answers true.
  return exists(
      type, [](const CorvType& t) { return t.is<TypeParameter>(); }, nullptr, kindBit(TypeKind::TypeParameter));
}

namespace {

// The name and the upper bound of two type parameters agree; the bounds compared as the change
// test compares them (a bound's own parameters by their lower bounds alone), with a guard of their
// own, so a bound that names its parameter ends.
bool sameNameAndUpperBound(const TypeParameter& left, const TypeParameter& right, const TypeHelper& helper) {
  if (left.name() != right.name()) return false;
  // Two missing bounds agree; one missing bound against a present one does not.
  if (!left.top() || !right.top()) return !left.top() && !right.top();
  // Where a bound leads back to itself, the guard answers true: the recurrence shows no
  // difference, so the rest of the bound decides.
  auto guard = answeringGuard(true);
  return CorvTypeTraverse::equalsWith(*left.top(), *right.top(), guard, helper);
}

}  // namespace

bool CorvTypeTraverse::compareSeq(const Types& left, const Types& right, RecursionDetector<bool>& guard,
                                  const TypeHelper& helper, Parameters parameters) {
  // Members are compared by position, so a union of String and Number differs from one of Number
  // and String.
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (!equalsWith(*left[i], *right[i], guard, helper, parameters)) return false;
  }
  return true;
}

bool CorvTypeTraverse::equalsWith(const CorvType& leftType, const CorvType& rightType, RecursionDetector<bool>& guard,
                                  const TypeHelper& helper, Parameters parameters) {
  const CorvType* l = &leftType;
  const CorvType* r = &rightType;
  // References followed on the left in this chain: a chain that closes on itself (type A = B,
  // type B = A) compares as equal where it recurs, as the right side does.
  std::unordered_set<const CorvType*> leftSeen;
  // The last component of a type is compared by moving both pointers and looping, the others by
  // recursion. Deeply nested arrays thus take no extra stack. Each round may also replace a
  // reference or an intersection by what it resolves to, until both sides have a plain kind.
  while (true) {
    enterTypeStep();
    // The same object on both sides is equal without a look inside, which also spares resolving a
    // reference compared with itself.
    if (l == r) return true;
    if (l->isReference()) {
      if (!leftSeen.insert(l).second) return true;
      l = static_cast<const ReferenceType*>(l)->resolveType();
      continue;
    }
    if (const auto* intersection = l->as<IntersectionType>()) {
      // An intersection is first reduced. If something simpler comes out, the comparison starts
      // over with that on the left; only one that remains an intersection is compared member by
      // member.
      const CorvType* resolved = helper.resolveIntersection(intersection->of());
      if (!resolved->is<IntersectionType>()) {
        l = resolved;
        continue;
      }
      const auto* other = r->as<IntersectionType>();
      if (!other) return false;
      const CorvType* right = helper.resolveIntersection(other->of());
      const auto* rightIntersection = right->as<IntersectionType>();
      return rightIntersection &&
             compareSeq(rightIntersection->of(), resolved->as<IntersectionType>()->of(), guard, helper, parameters);
    }
    if (const auto* intersection = r->as<IntersectionType>()) {
      const CorvType* resolved = helper.resolveIntersection(intersection->of());
      // The left side is no intersection at this point, so a right side that stays one cannot be
      // equal.
      if (resolved->is<IntersectionType>()) return false;
      r = resolved;
      continue;
    }
    if (r->isReference()) {
      // By now the left side is neither a reference nor an intersection. It stays fixed while the
      // guard follows the right one, and where that reference recurs the guard supplies the
      // answer, which ends the comparison of recursive types.
      return guard.resolve(static_cast<const ReferenceType&>(*r), [&](const CorvType& target) {
        return equalsWith(*l, target, guard, helper, parameters);
      });
    }
    // From here both sides have the same kind, which is what allows the casts in the cases below
    // to go unchecked on either side.
    if (l->kind() != r->kind()) return false;
    switch (r->kind()) {
      case TypeKind::Object: {
        const auto& a = *l->as<ObjectType>();
        const auto& b = *r->as<ObjectType>();
        // Properties are matched by position, even in objects not marked as ordered: the same two
        // properties in exchanged order make the objects differ.
        if (a.close() != b.close() || a.ordered() != b.ordered() || a.properties().size() != b.properties().size()) {
          return false;
        }
        for (std::size_t i = 0; i < a.properties().size(); ++i) {
          if (!equalsWith(*a.properties()[i], *b.properties()[i], guard, helper, parameters)) return false;
        }
        return true;
      }
      case TypeKind::KeyValuePair: {
        const auto& a = *l->as<KeyValuePairType>();
        const auto& b = *r->as<KeyValuePairType>();
        if (a.optional() != b.optional() || a.repeated() != b.repeated() ||
            !equalsWith(*a.key(), *b.key(), guard, helper, parameters)) {
          return false;
        }
        // Flags and key agree, so the pair is as equal as its values are; the loop goes on with
        // those.
        l = a.value();
        r = b.value();
        continue;
      }
      case TypeKind::Key: {
        const auto& a = *l->as<KeyType>();
        const auto& b = *r->as<KeyType>();
        if (!equalsWith(*a.name(), *b.name(), guard, helper, parameters) || a.attrs().size() != b.attrs().size()) {
          return false;
        }
        for (std::size_t i = 0; i < a.attrs().size(); ++i) {
          if (!equalsWith(*a.attrs()[i], *b.attrs()[i], guard, helper, parameters)) return false;
        }
        return true;
      }
      case TypeKind::NameValuePair: {
        const auto& a = *l->as<NameValuePairType>();
        const auto& b = *r->as<NameValuePairType>();
        if (a.optional() != b.optional() || !equalsWith(*a.name(), *b.name(), guard, helper, parameters)) return false;
        l = a.value();
        r = b.value();
        continue;
      }
      case TypeKind::Name: return l->as<NameType>()->value() == r->as<NameType>()->value();
      case TypeKind::Array:
        l = l->as<ArrayType>()->of();
        r = r->as<ArrayType>()->of();
        continue;
      case TypeKind::Union:
        return compareSeq(l->as<UnionType>()->of(), r->as<UnionType>()->of(), guard, helper, parameters);
      case TypeKind::TypeType:
        l = l->as<TypeType>()->denotedType();
        r = r->as<TypeType>()->denotedType();
        continue;
      case TypeKind::TypeParameter: {
        // Name and upper bound count only if the caller wants parameters compared whole. Otherwise
        // T and S without lower bounds are equal, whatever they are called.
        if (parameters == Parameters::Whole &&
            !sameNameAndUpperBound(*l->as<TypeParameter>(), *r->as<TypeParameter>(), helper)) {
          return false;
        }
        const auto* a = l->as<TypeParameter>()->bottom();
        const auto* b = r->as<TypeParameter>()->bottom();
        // If a lower bound is missing on either side, the parameters are equal only if it is
        // missing on both.
        if (!a || !b) return !a && !b;
        l = a;
        r = b;
        continue;
      }
      case TypeKind::Function: {
        const auto& a = *l->as<FunctionType>();
        const auto& b = *r->as<FunctionType>();
        // As soon as one side has overloads, only the overload lists are compared. A function
        // without overloads then differs from an overloaded one, because the list sizes differ.
        if (!a.overloads().empty() || !b.overloads().empty()) {
          const Types left(a.overloads().begin(), a.overloads().end());
          const Types right(b.overloads().begin(), b.overloads().end());
          return compareSeq(left, right, guard, helper, parameters);
        }
        if (a.params().size() != b.params().size()) return false;
        for (std::size_t i = 0; i < a.params().size(); ++i) {
          // Parameters are compared with the sides exchanged, so here the guard follows the
          // references of the left function. Only the types count: two functions that take a
          // String and return a Number are equal even if their parameters have different names.
          if (!equalsWith(*b.params()[i].wtype, *a.params()[i].wtype, guard, helper, parameters)) return false;
        }
        const CorvType* returned = a.returnType();
        // The return types go on in the loop, with the sides exchanged as for the parameters.
        l = b.returnType();
        r = returned;
        continue;
      }
      case TypeKind::String: return l->as<StringType>()->value() == r->as<StringType>()->value();
      case TypeKind::Number: return l->as<NumberType>()->value() == r->as<NumberType>()->value();
      case TypeKind::Boolean: return l->as<BooleanType>()->value() == r->as<BooleanType>()->value();
      // For the remaining kinds, the same kind is enough to be equal; nothing inside them is
      // looked at.
      default: return true;
    }
  }
}

}  // namespace corvane::ts
