/*
 * Rewrites a type along a tree of updaters for fields, attributes, indexes and terminals, and asks
 * the given function for the replacement at each terminal it reaches. The dispatcher first walks
 * through references, unions, intersections and bounded type parameters, then rebuilds one level
 * of an object, key or array and goes down again with the children of the updater that matched.
 * Parts that the type lacks and an updater forces are built from nothing by the create methods.
 * Rebuilt nodes are new ones in the helper's arena, while parts that no updater reaches are shared
 * with the input.
 */
#include "ts/updaters/TypeUpdaters.h"

#include <algorithm>

#include "ts/ReferenceTypes.h"
#include "ts/TypeHelper.h"

namespace corvane::ts {

// --- The tree.

TypeUpdater& TypeUpdater::own(std::unique_ptr<TypeUpdater> child, Updaters& list) {
  // The reference is taken before the pointer is moved. The node keeps its address when `owned_`
  // takes it over, so the raw pointer in the list stays valid as long as this parent keeps it.
  TypeUpdater& added = *child;
  list.push_back(&added);
  owned_.push_back(std::move(child));
  return added;
}

TypeUpdater& TypeUpdater::addChild(std::unique_ptr<TypeUpdater> child) { return own(std::move(child), children_); }

// Attribute updaters get a list of their own because they apply to the key of a property, while
// the other children apply to its value.
TypeUpdater& ObjectFieldUpdater::addChild(std::unique_ptr<TypeUpdater> child) {
  if (child->kind() == Kind::AttributeField) return own(std::move(child), attributes_);
  return own(std::move(child), children_);
}

// Builds a detached node with the overload without a parent, then attaches it. The cast holds
// because `addChild` answers the very node it was given.
ObjectFieldUpdater& ObjectFieldUpdater::apply(std::optional<parser::QName> name, bool multiField,
                                              TypeUpdater& parent) {
  return static_cast<ObjectFieldUpdater&>(parent.addChild(apply(std::move(name), multiField)));
}

AttributeFieldUpdater& AttributeFieldUpdater::apply(parser::QName name, TypeUpdater& parent) {
  return static_cast<AttributeFieldUpdater&>(parent.addChild(apply(std::move(name))));
}

IndexFieldUpdater& IndexFieldUpdater::apply(TypeUpdater& parent) {
  return static_cast<IndexFieldUpdater&>(parent.addChild(apply()));
}

TerminalNodeUpdater& TerminalNodeUpdater::apply(std::int32_t caseIndex, bool conditional, bool forceCreate,
                                                TypeUpdater& parent) {
  return static_cast<TerminalNodeUpdater&>(parent.addChild(apply(caseIndex, conditional, forceCreate)));
}

// A property whose key is not a `KeyType` named by a `NameType` matches no field. An updater
// without a name takes every property that has such a key, and a key whose name has no value is
// taken by every field updater.
bool ObjectFieldUpdater::accepts(const KeyValuePairType& property) const {
  const auto* key = property.key()->as<KeyType>();
  const auto* name = key ? key->name()->as<NameType>() : nullptr;
  if (!name) return false;
  if (!name_ || !name->value()) return true;
  return name->value()->selectedBy(*name_);
}

// Stricter than the match of fields: an attribute whose name has no value is not matched.
bool AttributeFieldUpdater::accepts(const NameValuePairType& attribute) const {
  const auto* name = attribute.name()->as<NameType>();
  return name && name->value() && name->value()->selectedBy(name_);
}

// A null answer from the function means no change, so the type it was asked about is kept. The
// function gets the case index as decimal text, for example "2" for index 2.
const CorvType* TerminalNodeUpdater::update(const CorvType& type, const UpdateFunction& function) const {
  const CorvType* updated = function(std::to_string(caseIndex_), type);
  return updated ? updated : &type;
}

// --- The dispatcher.

namespace {

// The cast relies on `kind()` naming the concrete class of the updater. The order of the list is
// kept, and it decides which updater wins when several accept the same part.
template <class T>
std::vector<const T*> updatersOf(const Updaters& updaters, TypeUpdater::Kind kind) {
  std::vector<const T*> found;
  for (const TypeUpdater* updater : updaters) {
    if (updater->kind() == kind) found.push_back(static_cast<const T*>(updater));
  }
  return found;
}

}  // namespace

const CorvType* UpdaterDispatcher::withInformationOf(const CorvType& from, const CorvType* result) const {
  // The result may be a member of the input (published, or another node's): mark a copy.
  CorvType* marked = CorvTypeCloneHelper::copy(helper_.arena(), *result);
  if (marked == result) return result;  // a type parameter keeps its identity
  CorvTypeCloneHelper::copyLocation(from, *marked);
  from.copyMetadataTo(*marked);
  return marked;
}

// Every step down into a field, attribute or item comes through here and starts an empty trail.
// The cycle check therefore covers one level, and the depth below is limited by the updater tree,
// since each step passes on only the children of an updater.
const CorvType* UpdaterDispatcher::dispatchUpdate(const CorvType& type, const Updaters& updaters,
                                                  const UpdateFunction& function) const {
  std::vector<const CorvType*> shaping;
  return dispatch(type, updaters, function, shaping);
}

// `shaping` is the trail of references, unions and intersections passed on the way to this type,
// compared by identity.
const CorvType* UpdaterDispatcher::dispatch(const CorvType& type, const Updaters& updaters,
                                            const UpdateFunction& function,
                                            std::vector<const CorvType*>& shaping) const {
  const CorvType* current = &type;
  while (true) {
    helper_.progress();
    const bool structural = current->isReference() || current->is<UnionType>() || current->is<IntersectionType>();
    if (structural) {
      // A type met again on its own trail would be walked forever, so it is answered without an
      // update. For a reference R to the union of R and Null, the trail holds R and the union, and
      // the member R comes back as it is.
      if (std::find(shaping.begin(), shaping.end(), current) != shaping.end()) return current;
      shaping.push_back(current);
    }
    if (const auto* reference = current->as<ReferenceType>()) {
      const CorvType* target = reference->resolveType();
      if (!target) return current;
      current = target;
      continue;
    }
    if (const auto* members = current->as<UnionType>()) {
      Types results;
      for (const CorvType* member : members->of()) {
        // Each member walks with its own copy of the trail. With a shared one, a reference used by
        // two members would look like a cycle at the second and miss its update.
        std::vector<const CorvType*> memberShaping = shaping;
        results.push_back(dispatch(*member, updaters, function, memberShaping));
      }
      return withInformationOf(*members, helper_.unify(results));
    }
    if (const auto* intersection = current->as<IntersectionType>()) {
      // Resolving may turn the intersection into another type, and the loop then goes on with that
      // one. If an intersection remains, its members are updated one by one and joined in a new
      // intersection.
      const CorvType* resolved = helper_.resolveIntersection(intersection->of());
      if (const auto* still = resolved->as<IntersectionType>()) {
        Types results;
        for (const CorvType* member : still->of()) {
          std::vector<const CorvType*> memberShaping = shaping;
          results.push_back(dispatch(*member, updaters, function, memberShaping));
        }
        return withInformationOf(*still, helper_.arena().make<IntersectionType>(std::move(results)));
      }
      current = resolved;
      continue;
    }
    // A type parameter with an upper bound is updated as that bound. One without a bound ends the
    // loop and is handled like a plain type.
    if (const auto* parameter = current->as<TypeParameter>(); parameter && parameter->top()) {
      current = parameter->top();
      continue;
    }
    break;
  }
  // Terminals replace the type as a whole. With one unconditional terminal, only the replacements
  // remain. If all are conditional, the type may also keep its shape, so the result of the other
  // updaters is joined in: two conditional terminals answering String and Number for a Boolean
  // unify Boolean, String and Number.
  auto terminals = updatersOf<TerminalNodeUpdater>(updaters, TypeUpdater::Kind::Terminal);
  if (terminals.empty()) return doUpdate(*current, updaters, function);
  Types replaced;
  bool unconditional = false;
  for (const TerminalNodeUpdater* terminal : terminals) {
    replaced.push_back(terminal->update(*current, function));
    unconditional = unconditional || !terminal->conditional();
  }
  const CorvType* updated = helper_.unify(replaced);
  if (unconditional) return updated;
  return helper_.unify(Types{doUpdate(*current, updaters, function), updated});
}

const CorvType* UpdaterDispatcher::doUpdate(const CorvType& type, const Updaters& updaters,
                                            const UpdateFunction& function) const {
  TypeArena& arena = helper_.arena();
  if (const auto* object = type.as<ObjectType>()) {
    auto fields = updatersOf<ObjectFieldUpdater>(updaters, TypeUpdater::Kind::ObjectField);
    // A property goes to the first field updater that accepts it, and one updater may take several
    // properties. `matched` records which updaters found one, so that the rest can create theirs
    // below.
    std::vector<bool> matched(fields.size(), false);
    Properties properties;
    for (const KeyValuePairType* property : object->properties()) {
      auto found = std::find_if(fields.begin(), fields.end(), [&](const ObjectFieldUpdater* field) {
        return field->accepts(*property);
      });
      if (found == fields.end()) {
        properties.push_back(property);
        continue;
      }
      matched[static_cast<std::size_t>(found - fields.begin())] = true;
      properties.push_back(update(**found, *property, function));
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // Created properties follow the existing ones. For an object with a and b and forced
      // updaters for b and c, the result holds a, the updated b and a new c. An updater that is
      // not forced and matched nothing adds nothing.
      if (!matched[i] && fields[i]->forceCreate()) properties.push_back(createKVP(*fields[i], function));
    }
    CorvType* rebuilt = arena.make<ObjectType>(std::move(properties), object->close(), object->ordered());
    CorvTypeCloneHelper::copyLocation(*object, *rebuilt);
    object->copyMetadataTo(*rebuilt);
    return rebuilt;
  }
  if (const auto* key = type.as<KeyType>()) {
    // Keys arrive here from the update of a property, which dispatches its key with the attribute
    // updaters of the field. The matching works as for properties.
    auto attributes = updatersOf<AttributeFieldUpdater>(updaters, TypeUpdater::Kind::AttributeField);
    std::vector<bool> matched(attributes.size(), false);
    std::vector<const NameValuePairType*> rebuilt;
    for (const NameValuePairType* attribute : key->attrs()) {
      auto found = std::find_if(attributes.begin(), attributes.end(), [&](const AttributeFieldUpdater* updater) {
        return updater->accepts(*attribute);
      });
      if (found == attributes.end()) {
        rebuilt.push_back(attribute);
        continue;
      }
      matched[static_cast<std::size_t>(found - attributes.begin())] = true;
      rebuilt.push_back(update(**found, *attribute, function));
    }
    for (std::size_t i = 0; i < attributes.size(); ++i) {
      if (!matched[i] && attributes[i]->forceCreate()) rebuilt.push_back(createNameValuePair(*attributes[i], function));
    }
    return arena.make<KeyType>(key->name(), std::move(rebuilt));
  }
  if (const auto* array = type.as<ArrayType>()) {
    // Each index updater contributes one possible item type. An array of Number whose index
    // updater answers String gets the unification of String and Number as its item type.
    Types items;
    for (const IndexFieldUpdater* index : updatersOf<IndexFieldUpdater>(updaters, TypeUpdater::Kind::Index)) {
      items.push_back(dispatchUpdate(*array->of(), index->children(), function));
    }
    items.push_back(array->of());  // one item changes: the old item type stays possible
    return arena.make<ArrayType>(helper_.unify(items));
  }
  // Types of other kinds have no parts to rebuild here, so they come back as the same node.
  return &type;
}

const KeyValuePairType* UpdaterDispatcher::update(const ObjectFieldUpdater& field, const KeyValuePairType& property,
                                                  const UpdateFunction& function) const {
  const CorvType* value = dispatchUpdate(*property.value(), field.children(), function);
  const CorvType* key = dispatchUpdate(*property.key(), field.attributes(), function);
  // A forced field is present after the update whether it was there before or not, so its property
  // stops being optional.
  const bool optional = field.forceCreate() ? false : property.optional();
  // A single-field step changes the first of repeated fields only.
  if (property.repeated() && !field.multiField()) value = helper_.unify(Types{value, property.value()});
  return KeyValuePairType::make(helper_.arena(), key, value, optional, property.repeated());
}

const KeyValuePairType* UpdaterDispatcher::createKVP(const ObjectFieldUpdater& field,
                                                     const UpdateFunction& function) const {
  TypeArena& arena = helper_.arena();
  const auto* key = arena.make<KeyType>(arena.make<NameType>(field.name()), createAttributes(field.attributes(), function));
  return KeyValuePairType::make(arena, key, create(field.children(), function), false, false);
}

const NameValuePairType* UpdaterDispatcher::update(const AttributeFieldUpdater& attribute,
                                                   const NameValuePairType& pair,
                                                   const UpdateFunction& function) const {
  return helper_.arena().make<NameValuePairType>(
      pair.name(), dispatchUpdate(*pair.value(), attribute.children(), function), pair.optional());
}

const NameValuePairType* UpdaterDispatcher::createNameValuePair(const AttributeFieldUpdater& attribute,
                                                                const UpdateFunction& function) const {
  TypeArena& arena = helper_.arena();
  return arena.make<NameValuePairType>(arena.make<NameType>(attribute.name()), create(attribute.children(), function),
                                       false);
}

std::vector<const NameValuePairType*> UpdaterDispatcher::createAttributes(const Updaters& updaters,
                                                                          const UpdateFunction& function) const {
  std::vector<const NameValuePairType*> created;
  // The attribute updaters of a created field come here unfiltered, so the forced ones are picked
  // out here.
  for (const auto* attribute : updatersOf<AttributeFieldUpdater>(updaters, TypeUpdater::Kind::AttributeField)) {
    if (attribute->forceCreate()) created.push_back(createNameValuePair(*attribute, function));
  }
  return created;
}

const CorvType* UpdaterDispatcher::create(const Updaters& updaters, const UpdateFunction& function) const {
  // Updaters that are not forced create nothing and are dropped first, which lets `doCreate` build
  // every updater it is given.
  Updaters forced;
  for (TypeUpdater* updater : updaters) {
    if (updater->forceCreate()) forced.push_back(updater);
  }
  auto terminals = updatersOf<TerminalNodeUpdater>(forced, TypeUpdater::Kind::Terminal);
  if (terminals.empty()) return doCreate(forced, function);
  // A missing part's current value is Null.
  const NullType* missing = helper_.arena().make<NullType>();
  Types replaced;
  bool unconditional = false;
  for (const TerminalNodeUpdater* terminal : terminals) {
    replaced.push_back(terminal->update(*missing, function));
    unconditional = unconditional || !terminal->conditional();
  }
  const CorvType* updated = helper_.unify(replaced);
  // When terminals are all there is, `doCreate` would find no field or index and answer Null.
  // Leaving it out keeps a lone conditional terminal answering String at String instead of String
  // or Null. With a forced field beside it, the created object is joined in.
  if (unconditional || terminals.size() == forced.size()) return updated;
  return helper_.unify(Types{doCreate(forced, function), updated});
}

// Expects the list already filtered by `create`. Fields make an object and indexes an array. When
// both are present the part could be either, so the two are unified, and with neither it is Null.
const CorvType* UpdaterDispatcher::doCreate(const Updaters& updaters, const UpdateFunction& function) const {
  TypeArena& arena = helper_.arena();
  Properties properties;
  for (const auto* field : updatersOf<ObjectFieldUpdater>(updaters, TypeUpdater::Kind::ObjectField)) {
    properties.push_back(createKVP(*field, function));
  }
  Types items;
  for (const auto* index : updatersOf<IndexFieldUpdater>(updaters, TypeUpdater::Kind::Index)) {
    items.push_back(create(index->children(), function));
  }
  const CorvType* object = properties.empty() ? nullptr : arena.make<ObjectType>(std::move(properties));
  const CorvType* array = items.empty() ? nullptr : arena.make<ArrayType>(helper_.unify(items));
  if (object && array) return helper_.unify(Types{object, array});
  if (object) return object;
  if (array) return array;
  return arena.make<NullType>();
}

}  // namespace corvane::ts
