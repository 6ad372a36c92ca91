/*
 * Builds the object types of object literals and of head/tail objects from the types on a node's
 * incoming edges. For a literal, the edges are first flattened into one property list, with spread
 * members expanded through objectTarget and the two static property functions; the list is then
 * grouped by key name, and each group of two or more becomes one property through mergeGroup.
 * Incoming property types are left as they are: merged or repeated properties are new types in the
 * context's arena. A head/tail object skips the grouping and puts the head in front of the tail's
 * properties.
 */
#include "ts/resolvers/ObjectTypeResolvers.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "ts/ReferenceTypes.h"
#include "ts/TypeCoercer.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/graph/TypeNode.h"
#include "ts/resolvers/ArrayTypeResolvers.h"

namespace corvane::ts {

namespace {

// A property's name key: present for a key whose name is a NameType (its qualified name, absent
// for a name not fixed statically).
struct PropertyNameKey {
  bool present = false;
  // Into the key's name type (it lives as long as the property).
  const std::optional<parser::QName>* name = nullptr;
};

// Returns an empty key when the property's key is no KeyType or its name no NameType; such a
// property takes no part in the grouping and is kept as it stands. This differs from a present key
// with an empty name, which does group.
PropertyNameKey propertyNameKey(const KeyValuePairType& property) {
  const auto* key = property.key()->as<KeyType>();
  if (!key) return {};
  const auto* name = key->name()->as<NameType>();
  if (!name) return {};
  return PropertyNameKey{true, &name->value()};
}

// Empty names share one constant hash because they also compare equal as empty optionals. Two
// properties whose names are not fixed statically therefore fall into one group and are merged.
std::size_t nameKeyHash(const std::optional<parser::QName>& name) noexcept {
  return name ? name->hashCode() : 0x9e3779b9u;
}

// Follows references; null at the end of a cycle.
const CorvType* objectTarget(const CorvType* type) {
  std::unordered_set<const CorvType*> followed;
  while (type && type->isReference()) {
    // A reference met a second time means the chain has come back on itself; without this test the
    // loop would not end.
    if (!followed.insert(type).second) return nullptr;
    type = static_cast<const ReferenceType*>(type)->resolveType();
  }
  return type;
}

void appendProperties(Properties& to, const Properties& from) { to.insert(to.end(), from.begin(), from.end()); }

// Merges properties of one name key into a single repeated property: the values are unified, and
// it is optional only if all of them are. For `a: String` and `a?: Number` the result is a
// required, repeated `a` over both value types. The group must not be empty and its first key must
// be a KeyType, which holds for groups formed from present name keys.
const KeyValuePairType* mergeGroup(const std::vector<const KeyValuePairType*>& group,
                                   CorvTypeResolutionContext& context) {
  TypeArena& arena = context.arena();
  const TypeHelper& helper = context.typeHelper();
  const CorvType* name = group.front()->key()->as<KeyType>()->name();
  Types values;
  bool optional = true;
  std::vector<const NameValuePairType*> attributes;
  for (const KeyValuePairType* property : group) {
    values.push_back(property->value());
    optional = optional && property->optional();
    if (const auto* key = property->key()->as<KeyType>()) {
      attributes.insert(attributes.end(), key->attrs().begin(), key->attrs().end());
    }
  }
  // Attributes grouped by name in the order of first occurrence, each group found through its
  // name's hash.
  std::vector<std::vector<const NameValuePairType*>> byName;
  // Different names can share a hash, so one hash may lead to several groups and the names
  // themselves are compared. The map holds indexes into byName because growing that vector moves
  // its elements.
  std::unordered_multimap<std::size_t, std::size_t> groupOfHash;
  groupOfHash.reserve(attributes.size());
  for (const NameValuePairType* attribute : attributes) {
    const std::size_t hash = attribute->name()->hashCode();
    auto [from, to] = groupOfHash.equal_range(hash);
    auto found = std::find_if(from, to, [&](const auto& entry) {
      return *byName[entry.second].front()->name() == *attribute->name();
    });
    if (found == to) {
      groupOfHash.emplace(hash, byName.size());
      byName.push_back({attribute});
    } else {
      byName[found->second].push_back(attribute);
    }
  }
  std::vector<const NameValuePairType*> merged;
  for (const auto& same : byName) {
    Types attributeValues;
    // An attribute found fewer times than there are properties is missing from some of them, so it
    // becomes optional. With three properties and the attribute on two, 2 != 3 makes it optional
    // even if both occurrences are required.
    bool attributeOptional = same.size() != group.size();
    for (const NameValuePairType* attribute : same) {
      attributeValues.push_back(attribute->value());
      attributeOptional = attributeOptional || attribute->optional();
    }
    merged.push_back(arena.make<NameValuePairType>(same.front()->name(), helper.unify(attributeValues), attributeOptional));
  }
  return KeyValuePairType::make(arena, arena.make<KeyType>(name, std::move(merged)), helper.unify(values), optional,
                                true);
}

}  // namespace

const ObjectTypeResolver& ObjectTypeResolver::instance() {
  static const ObjectTypeResolver rule;
  return rule;
}

// An array contributes its element's properties once, marked as repeated, since the number of
// elements is not known here. A union contributes the properties of all its members one after
// another, duplicates included, which the caller's grouping then merges. Any other type, or a
// cycle of references, contributes nothing.
Properties ObjectTypeResolver::resolveProperties(const CorvType& type, CorvTypeResolutionContext& context) {
  const CorvType* current = objectTarget(&type);
  if (!current) return {};
  TypeArena& arena = context.arena();
  if (const auto* array = current->as<ArrayType>()) {
    Properties repeated;
    // Array elements go through resolveObjectProperties, so an element type that is no object may
    // still be coerced to one; a spread member that is itself no object, array or union is not
    // coerced.
    for (const KeyValuePairType* property : resolveObjectProperties(*array->of(), context)) {
      repeated.push_back(
          KeyValuePairType::make(arena, property->key(), property->value(), property->optional(), true));
    }
    return repeated;
  }
  if (const auto* members = current->as<UnionType>()) {
    Properties all;
    for (const CorvType* member : members->of()) appendProperties(all, resolveProperties(*member, context));
    return all;
  }
  if (current->is<ObjectType>()) return resolveObjectProperties(*current, context);
  return {};
}

Properties ObjectTypeResolver::resolveObjectProperties(const CorvType& type, CorvTypeResolutionContext& context) {
  const CorvType* current = objectTarget(&type);
  if (!current) return {};
  if (const auto* object = current->as<ObjectType>()) return object->properties();
  if (const auto* members = current->as<UnionType>()) {
    Properties all;
    for (const CorvType* member : members->of()) appendProperties(all, resolveObjectProperties(*member, context));
    return all;
  }
  // An object type without properties serves as the target of the coercion; a failed coercion, or
  // one that gives no object, ends in an empty list.
  ObjectType anyObject;
  const CorvType* coerced = TypeCoercer::coerce(context.typeHelper(), anyObject, *current, &context);
  if (const auto* object = coerced ? coerced->as<ObjectType>() : nullptr) return object->properties();
  return {};
}

// Flattens the members in edge order, then takes one of two ways: a short list without repeated
// names is used directly, anything else is grouped. For names a, b, a the group numbers are 0, 1,
// 0 and the sizes 2, 1, so the result holds the merged a followed by b.
const CorvType* ObjectTypeResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  Properties all;
  all.reserve(node.incomingEdges().size());
  for (const Edge* edge : node.incomingEdges()) {
    const CorvType* member = edge->incomingType();
    if (const auto* property = member->as<KeyValuePairType>()) {
      all.push_back(property);
    } else {
      appendProperties(all, resolveProperties(*member, context));
    }
  }
  // A few properties are compared pairwise: when no two share a name key, each stands as it is, as
  // the grouping below would leave them.
  constexpr std::size_t kComparedInPlace = 8;
  // Eight properties need at most 28 comparisons and no table. If a repeat is found, the scan
  // stops early and closedFew may be incomplete, which is why the grouping below works out its own
  // flag from the start.
  if (all.size() <= kComparedInPlace) {
    PropertyNameKey keys[kComparedInPlace];
    bool closedFew = true;
    bool repeats = false;
    for (std::size_t i = 0; i < all.size() && !repeats; ++i) {
      keys[i] = propertyNameKey(*all[i]);
      if (!keys[i].present) continue;
      if (!*keys[i].name) closedFew = false;
      for (std::size_t j = 0; j < i && !repeats; ++j) repeats = keys[j].present && *keys[j].name == *keys[i].name;
    }
    if (!repeats) return context.arena().make<ObjectType>(std::move(all), closedFew, false);
  }
  // Groups by name key, numbered in the order of first occurrence; each property's group found once,
  // in an open-addressing table of group numbers (the names compared where the properties keep
  // them). Only groups of two or more properties list their members.
  constexpr std::uint32_t kUnnamed = static_cast<std::uint32_t>(-1);
  std::vector<const std::optional<parser::QName>*> groupNames;
  std::vector<std::uint32_t> groupSizes;
  std::vector<std::uint32_t> groupIndex;
  groupIndex.reserve(all.size());
  // The capacity stays a power of two so that the mask can replace a modulo, and is at least twice
  // the number of properties: 9 properties need 18, so 8 grows to 32. The table is thus at most
  // half full, and every probe ends at a match or a free slot.
  std::size_t capacity = 8;
  while (capacity < all.size() * 2) capacity *= 2;
  std::vector<std::uint32_t> slots(capacity, 0);  // group number + 1; 0: free
  const std::size_t mask = capacity - 1;
  bool closed = true;
  for (const KeyValuePairType* property : all) {
    const PropertyNameKey key = propertyNameKey(*property);
    if (!key.present) {
      groupIndex.push_back(kUnnamed);
      continue;
    }
    if (!*key.name) closed = false;
    std::size_t at = nameKeyHash(*key.name) & mask;
    while (slots[at] != 0 && !(*groupNames[slots[at] - 1] == *key.name)) at = (at + 1) & mask;
    if (slots[at] == 0) {
      slots[at] = static_cast<std::uint32_t>(groupNames.size()) + 1;
      groupNames.push_back(key.name);
      groupSizes.push_back(0);
    }
    const std::uint32_t group = slots[at] - 1;
    ++groupSizes[group];
    groupIndex.push_back(group);
  }
  slots = {};
  // Maps a group number to its place in lists; groups of one keep the kUnnamed mark, so any read
  // of listOf must come after the size test.
  std::vector<std::uint32_t> listOf(groupSizes.size(), kUnnamed);
  std::vector<std::vector<const KeyValuePairType*>> lists;
  for (std::size_t at = 0; at < all.size(); ++at) {
    const std::uint32_t group = groupIndex[at];
    if (group == kUnnamed || groupSizes[group] < 2) continue;
    if (listOf[group] == kUnnamed) {
      listOf[group] = static_cast<std::uint32_t>(lists.size());
      lists.emplace_back();
    }
    lists[listOf[group]].push_back(all[at]);
  }
  std::vector<bool> placed(lists.size(), false);
  Properties result;
  result.reserve(all.size());
  // Walking the original list again keeps the order: the merged property goes where its group
  // first occurs, and later members of the group add nothing.
  for (std::size_t at = 0; at < all.size(); ++at) {
    const KeyValuePairType* property = all[at];
    const std::uint32_t group = groupIndex[at];
    if (group == kUnnamed || groupSizes[group] < 2) {
      result.push_back(property);
    } else if (!placed[listOf[group]]) {
      placed[listOf[group]] = true;
      result.push_back(mergeGroup(lists[listOf[group]], context));
    }
  }
  return context.arena().make<ObjectType>(std::move(result), closed, false);
}

const HeadTailObjectTypeResolver& HeadTailObjectTypeResolver::instance() {
  static const HeadTailObjectTypeResolver rule;
  return rule;
}

Edge& HeadTailObjectTypeResolver::headKeyEdge(const TypeNode& node) { return requiredEdge(node, EdgeLabels::HEAD_KEY); }
Edge& HeadTailObjectTypeResolver::headValueEdge(const TypeNode& node) {
  return requiredEdge(node, EdgeLabels::HEAD_VALUE);
}
Edge& HeadTailObjectTypeResolver::tailEdge(const TypeNode& node) { return requiredEdge(node, EdgeLabels::TAIL); }

// A tail that does not resolve to an object adds nothing, leaving the head alone. A tail property
// with the head's name is kept beside it, as no merging takes place here.
Properties HeadTailObjectTypeResolver::resolveTailType(const CorvType& tail, const KeyValuePairType* head) {
  Properties properties{head};
  const CorvType* current = objectTarget(&tail);
  if (const auto* object = current ? current->as<ObjectType>() : nullptr) appendProperties(properties, object->properties());
  return properties;
}

const CorvType* HeadTailObjectTypeResolver::doResolveReturnType(TypeNode& node,
                                                                CorvTypeResolutionContext& context) const {
  TypeArena& arena = context.arena();
  const KeyValuePairType* head =
      KeyValuePairType::make(arena, headKeyEdge(node).incomingType(), headValueEdge(node).incomingType(), false, false);
  // The head is neither optional nor repeated, and the object is left open whatever the tail's own
  // type says.
  return arena.make<ObjectType>(resolveTailType(*tailEdge(node).incomingType(), head), false, false);
}

}  // namespace corvane::ts
