// Object properties by key: selection, the one-sided matching of assignability, the two-sided
// matching of algebraic intersection, and object subtraction. Results are new types in the
// helper's arena; properties of the arguments are never marked.
#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ts/TypeHelper.h"

namespace corvane::ts {

// True for a default property too, whose name type holds no value; `nameOf` answers null for that
// one. `matchAllProperties` relies on the difference to keep defaults out of its patterns.
bool ObjectTypeHelper::isNameKeyed(const KeyValuePairType& property) {
  const auto* key = property.key()->as<KeyType>();
  return key && key->name()->is<NameType>();
}

// Null when the key is no key type, when its name is no name type, and when the name type has no
// value (a default property). The pointer leads into the property's own key.
const parser::QName* ObjectTypeHelper::nameOf(const KeyValuePairType& property) {
  const auto* key = property.key()->as<KeyType>();
  const auto* name = key ? key->name()->as<NameType>() : nullptr;
  return name && name->value() ? &*name->value() : nullptr;
}

bool ObjectTypeHelper::isDefaultProperty(const KeyValuePairType& property) {
  const auto* key = property.key()->as<KeyType>();
  const auto* name = key ? key->name()->as<NameType>() : nullptr;
  return name && !name->value();
}

namespace {

// The property that selectProperty answers for a property found by the name: the property itself,
// or a copy carrying the name when the found one matches every namespace.
const KeyValuePairType* selectedAs(TypeArena& arena, const parser::QName& name, const KeyValuePairType* property) {
  // The property must have a name, as one that `answersTo` accepted has: the pointer is not
  // checked here.
  if (!ObjectTypeHelper::nameOf(*property)->matchesAllNs) return property;
  const auto* key = property->key()->as<KeyType>();
  const auto* renamed = arena.make<KeyType>(arena.make<NameType>(name), key->attrs());
  return KeyValuePairType::make(arena, renamed, property->value(), property->optional(), property->repeated());
}

// The property's name is the pattern and the searched name is tested against it, so a property of
// every namespace can answer to a name of one namespace.
bool answersTo(const KeyValuePairType& property, const parser::QName& name) {
  const parser::QName* q = ObjectTypeHelper::nameOf(property);
  return q && q->matchesPattern(name);
}

// The properties of a list found by name as selectProperty finds them; a long list searched more
// than a few times is filed by local name (a name answers only to its own local name), so that
// matching two objects takes time in their sizes, not in their product.
class PropertyFinder {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // `searches` is the number of lookups to expect and only decides whether filing pays: 16
  // properties and 4 searches are filed, 15 properties or 3 searches are scanned. The list is held
  // by reference and must outlive the finder unchanged.
  PropertyFinder(const Properties& properties, std::size_t searches) : properties_(properties) {
    if (properties.size() < 16 || searches < 4) return;
    filed_ = true;
    byName_.reserve(properties.size());
    for (std::size_t at = 0; at < properties.size(); ++at) {
      // Positions go in ascending, so the first candidate that answers is the one a scan would
      // find. Properties without a name answer to none and are not filed.
      if (const parser::QName* q = ObjectTypeHelper::nameOf(*properties[at])) byName_[q->name].push_back(at);
    }
  }

  // The position of the first property answering to the name; kNone when none does.
  std::size_t find(const parser::QName& name) const {
    if (!filed_) {
      for (std::size_t at = 0; at < properties_.size(); ++at) {
        if (answersTo(*properties_[at], name)) return at;
      }
      return kNone;
    }
    auto candidates = byName_.find(name.name);
    if (candidates == byName_.end()) return kNone;
    // The local name only narrows the choice: candidates may be of different namespaces, so each
    // is still tested.
    for (std::size_t at : candidates->second) {
      if (answersTo(*properties_[at], name)) return at;
    }
    return kNone;
  }

  const KeyValuePairType* select(TypeArena& arena, const parser::QName& name) const {
    const std::size_t at = find(name);
    return at == kNone ? nullptr : selectedAs(arena, name, properties_[at]);
  }

 private:
  const Properties& properties_;
  bool filed_ = false;
  std::unordered_map<std::string_view, std::vector<std::size_t>> byName_;
};

}  // namespace

const KeyValuePairType* ObjectTypeHelper::selectProperty(TypeArena& arena, const parser::QName& name,
                                                         const Properties& properties) {
  // With one search announced the finder never files the list; this is a plain scan.
  return PropertyFinder(properties, 1).select(arena, name);
}

const NameValuePairType* ObjectTypeHelper::selectAttribute(const parser::QName& name,
                                                           const std::vector<const NameValuePairType*>& attributes) {
  for (const auto* attribute : attributes) {
    const auto* attributeName = attribute->name()->as<NameType>();
    // Attributes are compared by equality, not by `matchesPattern` as properties are.
    if (attributeName && attributeName->value() && *attributeName->value() == name) return attribute;
  }
  return nullptr;
}

const KeyValuePairType* ObjectTypeHelper::selectDefaultProperty(const Properties& properties) {
  for (const auto* property : properties) {
    if (isDefaultProperty(*property)) return property;
  }
  return nullptr;
}

// Stands for what an object without a default property says of other names: Nothing when closed,
// Any when open. It is optional, so it demands no property by itself.
const KeyValuePairType* ObjectTypeHelper::implicitDefaultProperty(TypeArena& arena, bool closed) {
  CorvType* value = closed ? static_cast<CorvType*>(arena.make<NothingType>()) : arena.make<AnyType>();
  return KeyValuePairType::make(arena, arena.make<KeyType>(arena.make<NameType>()), value, true, false);
}

// The left property comes first in each pair, and null marks a side without a partner. Without
// defaults, left {a, b} against right {b, c} gives (a, null), (b, b), (null, c).
std::vector<ObjectTypeHelper::PropertyPair> ObjectTypeHelper::matchLeftProperties(const TypeHelper& helper,
                                                                                  const Properties& left,
                                                                                  const Properties& right,
                                                                                  bool substitutionMode) {
  std::vector<PropertyPair> pairs;
  // The right properties some pair holds.
  std::unordered_set<const KeyValuePairType*> claimed;
  const PropertyFinder finder(right, left.size());
  for (const auto* l : left) {
    if (const parser::QName* q = nameOf(*l)) {
      // Claims do not affect the search: two left properties of one name pair with the same right
      // property.
      const std::size_t at = finder.find(*q);
      if (at == PropertyFinder::kNone) {
        pairs.emplace_back(l, nullptr);
        continue;
      }
      const KeyValuePairType* found = selectedAs(helper.arena(), *q, right[at]);
      claimed.insert(found);
      pairs.emplace_back(l, found);
    } else if (l->key()->is<KeyType>()) {
      continue;  // a default property, or a key whose name is no name type
    } else if (!substitutionMode) {
      // A key that is no key type has no name to look up, so its partner is the first right
      // property with a structurally equal key. In substitution mode such a left property gives no
      // pair at all.
      const KeyValuePairType* partner = nullptr;
      for (std::size_t at = 0; at < right.size(); ++at) {
        if (helper.areEqualStructurally(*right[at]->key(), *l->key(), false)) {
          partner = right[at];
          claimed.insert(partner);
          break;
        }
      }
      pairs.emplace_back(l, partner);
    }
  }
  // The left default takes the right properties that no left one claimed, the right default among
  // them; without a left default they are paired with null.
  const KeyValuePairType* fallback = selectDefaultProperty(left);
  bool unmatched = false;
  for (std::size_t at = 0; at < right.size(); ++at) {
    const KeyValuePairType* r = right[at];
    const auto* key = r->key()->as<KeyType>();
    if (!key || !key->name()->is<NameType>()) continue;
    // The insertion is also the test: it fails for a property already claimed above, and for one
    // listed twice.
    if (!claimed.insert(r).second) continue;
    unmatched = true;
    pairs.emplace_back(fallback, r);
  }
  // A required left default that received no right property is still reported, with null for its
  // partner; an optional one adds nothing.
  if (fallback && !fallback->optional() && !unmatched) pairs.emplace_back(fallback, nullptr);
  return pairs;
}

const CorvType* ObjectTypeHelper::selectPropertyValue(TypeArena& arena, const parser::QName& name,
                                                      const ObjectType& object) {
  // Null when no property answers to the name; a default property is not consulted, having no
  // name.
  const auto* property = selectProperty(arena, name, object.properties());
  return property ? property->value() : nullptr;
}

// Pairs come in three groups: names, defaults, then keys that are no names. No side is ever null,
// since a default stands in. Closed {a} with open {b} gives (a, implicit Any) and (implicit
// Nothing, b), and no pair of defaults, as neither object wrote one.
std::vector<ObjectTypeHelper::TypePair> ObjectTypeHelper::matchAllProperties(const TypeHelper& helper,
                                                                             const Properties& left,
                                                                             const Properties& right,
                                                                             bool leftClosed, bool rightClosed) {
  TypeArena& arena = helper.arena();
  auto defaultOf = [&](const Properties& properties, bool closed) -> const KeyValuePairType* {
    if (const auto* own = selectDefaultProperty(properties)) return own;
    return implicitDefaultProperty(arena, closed);
  };
  const KeyValuePairType* leftDefault = defaultOf(left, leftClosed);
  const KeyValuePairType* rightDefault = defaultOf(right, rightClosed);

  // The names of both sides, each once, in the order of first occurrence.
  std::vector<const parser::QName*> names;
  std::unordered_set<parser::QName> seen;
  for (const auto* list : {&left, &right}) {
    for (const auto* property : *list) {
      const parser::QName* q = nameOf(*property);
      // A name of every namespace is not searched for itself, but the finders still match it: with
      // *:a on the left and ns:a on the right, the name ns:a finds both.
      if (!q || q->matchesAllNs) continue;
      if (seen.insert(*q).second) names.push_back(q);
    }
  }
  const PropertyFinder leftFinder(left, names.size());
  const PropertyFinder rightFinder(right, names.size());
  // Sides: the property found, or null where the side's default stands.
  std::vector<std::pair<const KeyValuePairType*, const KeyValuePairType*>> named;
  bool leftDefaultUsed = false;
  bool rightDefaultUsed = false;
  for (const parser::QName* name : names) {
    const auto* l = leftFinder.select(arena, *name);
    const auto* r = rightFinder.select(arena, *name);
    // The flags are gathered over all names before any pair is built, because one replaced default
    // then serves every pair that uses it.
    if (l && !r && !l->optional()) rightDefaultUsed = true;
    if (r && !l && !r->optional()) leftDefaultUsed = true;
    named.emplace_back(l, r);
  }
  // A default standing for a required property is optional there: a new property, so that the
  // object it came from stays as it is.
  auto optionalCopy = [&](const KeyValuePairType* property) -> const KeyValuePairType* {
    if (property->optional()) return property;
    auto* copy = KeyValuePairType::make(arena, property->key(), property->value(), true, property->repeated());
    // `make` is given only key, value and flags, so location, constraints and metadata are carried
    // over separately.
    CorvTypeCloneHelper::copyLocation(*property, *copy);
    property->copyMetadataConstraintsTo(*copy);
    property->copyMetadataTo(*copy);
    return copy;
  };
  if (leftDefaultUsed) leftDefault = optionalCopy(leftDefault);
  if (rightDefaultUsed) rightDefault = optionalCopy(rightDefault);

  std::vector<TypePair> pairs;
  for (const auto& [l, r] : named) {
    pairs.emplace_back(l ? l : leftDefault, r ? r : rightDefault);
  }
  // Two implicit defaults are not paired: at least one object must have written its own.
  if (selectDefaultProperty(left) || selectDefaultProperty(right)) pairs.emplace_back(leftDefault, rightDefault);

  struct Entry {
    const KeyValuePairType* property;
    bool fromLeft;
  };
  std::vector<Entry> patterns;
  for (const auto* property : left) {
    if (!isNameKeyed(*property)) patterns.push_back({property, true});
  }
  for (const auto* property : right) {
    if (!isNameKeyed(*property)) patterns.push_back({property, false});
  }
  std::vector<Entry> placed;
  auto isPlaced = [&](const Entry& entry) {
    // A pattern counts as placed when an equal one of the same side is, so equal duplicates start
    // no second group. The side matters, as both objects may hold the same property.
    return std::any_of(placed.begin(), placed.end(), [&](const Entry& p) {
      return p.fromLeft == entry.fromLeft && *p.property == *entry.property;
    });
  };
  for (const auto& start : patterns) {
    if (isPlaced(start)) continue;
    Types lefts;
    Types rights;
    // Gathers the patterns of both sides that share the start's key. Left {K: A, K: B} with right
    // {K: C} makes one pair: the intersection of the two left properties, and the right one.
    for (const auto& other : patterns) {
      // The guard is made anew for each comparison, so nothing it recorded reaches the next.
      auto guard = answeringPairGuard(true);
      if (!helper.areEqualStructurally(*start.property->key(), *other.property->key(), guard, false)) continue;
      placed.push_back(other);
      (other.fromLeft ? lefts : rights).push_back(other.property);
    }
    auto side = [&](Types& members, const KeyValuePairType* fallback) -> const CorvType* {
      // A side without such a key is represented by its default, and a single property stands as
      // it is, without an intersection around it.
      if (members.empty()) return fallback;
      if (members.size() == 1) return members.front();
      return arena.make<IntersectionType>(std::move(members));
    };
    const CorvType* l = side(lefts, leftDefault);
    const CorvType* r = side(rights, rightDefault);
    pairs.emplace_back(l, r);
  }
  return pairs;
}

const CorvType* ObjectTypeHelper::subtractObjects(const ObjectType& from, const ObjectType& toRemove,
                                                  const CorvTypeResolutionContext* context, const TypeHelper& helper,
                                                  DoubleRecursionDetector<const CorvType*>* guard) {
  TypeArena& arena = helper.arena();
  // Not being assignable is an ordinary answer here, so its messages are collected and dropped.
  parser::MessageCollector scratch;
  if (helper.canBeAssignedTo(from, toRemove, &scratch, context, false)) return arena.make<NothingType>();
  const CorvType* result = &from;
  const parser::QName* removed = nullptr;
  // Only a single property can be narrowed by itself. Taking {a: 1, b: 1} from {a: 1|2, b: 1|2}
  // must leave {a: 1, b: 2}, which narrowing both properties would lose; `from` is then returned
  // unchanged.
  if (toRemove.properties().size() == 1) {
    const auto* only = toRemove.properties().front();
    removed = nameOf(*only);
    // Attributes on the key are a further condition, which narrowing the value alone could not
    // express.
    if (removed && !only->key()->as<KeyType>()->attrs().empty()) removed = nullptr;
  }
  if (removed) {
    const CorvType* v = toRemove.properties().front()->value();
    auto answers = [&](const KeyValuePairType& p) {
      const parser::QName* q = nameOf(p);
      // Repeated properties are left whole, which is why `rebuild` can pass false for that flag.
      return q && !p.repeated() && q->matchesPattern(*removed);
    };
    auto rebuild = [&](const KeyValuePairType& p) -> const KeyValuePairType* {
      const auto* key = arena.make<KeyType>(arena.make<NameType>(*nameOf(p)), p.key()->as<KeyType>()->attrs());
      const CorvType* value;
      // The caller's guard is handed on, so that a recursion through property values is seen by
      // the same detector.
      if (guard) {
        value = helper.subtractType(*p.value(), *v, context, *guard);
      } else {
        value = helper.subtractType(*p.value(), *v, context);
      }
      return KeyValuePairType::make(arena, key, value, p.optional(), false);
    };
    Properties properties;
    // An open `toRemove` also covers objects with further properties, so the others are kept
    // beside the narrowed one. A closed one covers only objects of that sole property, so {a: 1|2,
    // b: 3} less a closed {a: 1} keeps its properties.
    if (!toRemove.close()) {
      for (const auto* p : from.properties()) properties.push_back(answers(*p) ? rebuild(*p) : p);
    } else if (from.properties().size() == 1 && answers(*from.properties().front())) {
      properties.push_back(rebuild(*from.properties().front()));
    } else {
      properties = from.properties();
    }
    result = arena.make<ObjectType>(std::move(properties), from.close(), from.ordered());
  }
  // Narrowing may leave a property no value, which can empty the whole object.
  if (helper.isEmptyType(*result)) return arena.make<NothingType>();
  return result;
}

}  // namespace corvane::ts
