/*
 * Computes result types for calls of `mapObject`, `reduce` and `--` from the argument types, where
 * the declared return type says less. A lookup walks one static table and hands back a rule only
 * if its name matches and it accepts the function's parameters. The rule's resolve then reads the
 * object or array from the first argument and the callback or keys from the last. The first two
 * rules type the callback through FunctionCallNodeResolver on the caller's own node, while `--`
 * hands the key removal to ObjectSubtractionTypeResolver. Aliases and intersections are unwrapped
 * in loops capped at 64 rounds, so a self-referencing alias cannot hang the typing.
 */
#include "ts/resolvers/CustomFunctionTypeResolver.h"

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parser/MessageCollector.h"
#include "ts/ReferenceTypes.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/resolvers/FunctionCallNodeResolver.h"
#include "ts/resolvers/ObjectSubtractionTypeResolver.h"

namespace corvane::ts {

namespace {

// Follows references to the type they stand for; a chain closing on itself stops where it is.
const CorvType* followReferences(const CorvType* type) {
  for (int steps = 0; type && type->isReference() && steps < 64; ++steps) {
    type = static_cast<const ReferenceType*>(type)->resolveType();
  }
  // May be null, or still a reference once 64 hops are used up, so callers have to test the kind
  // of what they get.
  return type;
}

ObjectType* emptyObject(TypeArena& arena) { return arena.make<ObjectType>(); }

// Anything that is not an object once references are followed, a null result included, gives an
// empty list: such a callback result adds no properties instead of failing the whole call.
Properties objectProperties(const CorvType* result) {
  const CorvType* type = followReferences(result);
  if (const auto* object = type ? type->as<ObjectType>() : nullptr) return object->properties();
  return {};
}

}  // namespace

namespace {

std::span<const std::pair<std::string_view, const CustomTypeResolver*>> registry() {
  // The table is static because the returned span points into it. Lookup runs from the top, so of
  // two fitting rules with one name the earlier would win.
  static const std::pair<std::string_view, const CustomTypeResolver*> rules[] = {
      {"mapObject", &MapObjectCustomTypeResolver::instance()},
      {"reduce", &ReduceCustomTypeResolver::instance()},
      {"--", &RemoveKeysObjectCustomTypeResolver::instance()},
  };
  return rules;
}

}  // namespace

// A matching name is not enough: a `--` whose parameters the rule refuses falls through to null,
// and the function then has no rule from this table.
const CustomTypeResolver* CustomFunctionTypeResolver::findRegisteredCustomTypeResolver(
    std::string_view name, std::span<const FunctionTypeParameter> parameters, CorvTypeResolutionContext& context) {
  for (const auto& [registered, rule] : registry()) {
    if (registered == name && rule->appliesTo(parameters, context)) return rule;
  }
  return nullptr;
}

// True does not promise that the lookup finds a rule, since the parameters are not looked at here.
bool CustomFunctionTypeResolver::hasRuleNamed(std::string_view name) {
  for (const auto& entry : registry()) {
    if (entry.first == name) return true;
  }
  return false;
}

const MapObjectCustomTypeResolver& MapObjectCustomTypeResolver::instance() {
  static const MapObjectCustomTypeResolver* rule = new MapObjectCustomTypeResolver();  // shared, never destroyed
  return *rule;
}

// Types the callback once per property and intersects the objects it answers. For `{a: Number, b:
// String}` it is called with (Number, key a, Number) and then (String, key b, Number), and the two
// results are merged into one object type.
const CorvType* MapObjectCustomTypeResolver::resolve(std::span<const CorvType* const> argumentTypes,
                                                     CorvTypeResolutionContext& context, TypeNode& node,
                                                     const CorvType* declaredReturn) const {
  if (argumentTypes.empty()) return declaredReturn;
  const auto* callback = argumentTypes.back()->as<FunctionType>();
  if (!callback) return declaredReturn;  // a callback of no function type: the signature's answer
  TypeArena& arena = context.arena();
  const TypeHelper& helper = context.typeHelper();
  const CorvType* object = argumentTypes.front();
  for (int steps = 0; object && steps < 64; ++steps) {
    context.progress();
    if (const auto* properties = object->as<ObjectType>()) {
      // Answered here so that resolveIntersection is not handed an empty list.
      if (properties->properties().empty()) return emptyObject(arena);
      Types perProperty;
      for (const KeyValuePairType* property : properties->properties()) {
        // The callback's order is value, key, index; the index is a Number without a literal, as
        // one typing stands for whatever position the property has.
        const CorvType* arguments[] = {property->value(), property->key(), arena.make<NumberType>()};
        const CorvType* result = FunctionCallNodeResolver::resolveReturnType(*callback, arguments, {}, node, context);
        perProperty.push_back(arena.make<ObjectType>(objectProperties(result)));
      }
      return helper.resolveIntersection(perProperty);
    }
    if (const auto* intersection = object->as<IntersectionType>()) {
      const CorvType* resolved = helper.resolveIntersection(intersection->of());
      // Still an intersection means the members could not be merged; another round would meet the
      // same type again.
      if (resolved->is<IntersectionType>()) return declaredReturn;
      object = resolved;
      continue;
    }
    if (object->isReference()) {
      object = static_cast<const ReferenceType*>(object)->resolveType();
      continue;
    }
    if (object->is<NullType>()) return arena.make<NullType>();
    return declaredReturn;
  }
  // Reached when a reference resolves to null or the 64 rounds run out.
  return declaredReturn;
}

const ReduceCustomTypeResolver& ReduceCustomTypeResolver::instance() {
  static const ReduceCustomTypeResolver* rule = new ReduceCustomTypeResolver();  // shared, never destroyed
  return *rule;
}

// Types the callback a single time, with the item type and the accumulator's default type, then
// unifies that default with the result. A String default and a callback answering Boolean unify
// String with Boolean; the result is not fed back in as a new accumulator type.
const CorvType* ReduceCustomTypeResolver::resolve(std::span<const CorvType* const> argumentTypes,
                                                  CorvTypeResolutionContext& context, TypeNode& node,
                                                  const CorvType* declaredReturn) const {
  // Null leaves the call without a type, whereas returning declaredReturn keeps the signature's
  // answer; the two exits are not interchangeable.
  if (argumentTypes.empty()) return nullptr;
  const TypeHelper& helper = context.typeHelper();
  const FunctionType* callback = helper.asFunctionType(*argumentTypes.back());
  if (!callback) return nullptr;
  // A callback of fewer than two parameters has no accumulator: the signature's answer.
  if (callback->params().size() < 2) return declaredReturn;
  const FunctionTypeParameter& accumulator = callback->params()[1];
  // Without a default there is no initial type to call the callback with.
  if (!accumulator.defaultValueType) return declaredReturn;
  const CorvType* item = helper.getArrayType(*argumentTypes.front());
  if (!item) return nullptr;
  const CorvType* arguments[] = {item, accumulator.defaultValueType};
  const CorvType* result = FunctionCallNodeResolver::resolveReturnType(*callback, arguments, {}, node, context);
  if (!result) return nullptr;
  return helper.unify({accumulator.defaultValueType, result});
}

const RemoveKeysObjectCustomTypeResolver& RemoveKeysObjectCustomTypeResolver::instance() {
  static const RemoveKeysObjectCustomTypeResolver* rule = new RemoveKeysObjectCustomTypeResolver();  // shared
  return *rule;
}

bool RemoveKeysObjectCustomTypeResolver::appliesTo(std::span<const FunctionTypeParameter> parameters,
                                                   CorvTypeResolutionContext& context) const {
  if (parameters.size() != 2 || !parameters[0].wtype || !parameters[1].wtype) return false;
  const TypeHelper& helper = context.typeHelper();
  TypeArena& arena = context.arena();
  // Takes the messages of the trial checks below and is dropped, so a function that does not fit
  // reports nothing.
  parser::MessageCollector scratch;
  if (!helper.canBeAssignedTo(*parameters[0].wtype, *emptyObject(arena), &scratch, &context, false)) return false;
  const auto* keys = arena.make<ArrayType>(arena.make<KeyType>(arena.make<NameType>()));
  const auto* strings = arena.make<ArrayType>(arena.make<StringType>());
  return helper.canBeAssignedTo(*parameters[1].wtype, *keys, &scratch, &context, false) ||
         helper.canBeAssignedTo(*parameters[1].wtype, *strings, &scratch, &context, false);
}

// Ignores the declared return type: shapes it cannot reduce, Null among them, become an empty
// object. Only the object side is unwrapped; the keys must already be an array type.
const CorvType* RemoveKeysObjectCustomTypeResolver::resolve(std::span<const CorvType* const> argumentTypes,
                                                            CorvTypeResolutionContext& context, TypeNode& node,
                                                            const CorvType*) const {
  TypeArena& arena = context.arena();
  if (argumentTypes.size() < 2) return emptyObject(arena);
  const TypeHelper& helper = context.typeHelper();
  const CorvType* keys = argumentTypes.back();
  const CorvType* object = argumentTypes.front();
  for (int steps = 0; object && steps < 64; ++steps) {
    context.progress();
    if (const auto* properties = object->as<ObjectType>()) {
      const auto* array = keys->as<ArrayType>();
      return array ? ObjectSubtractionTypeResolver::instance().resolve(*properties, *array->of(), context)
                   : emptyObject(arena);
    }
    // Keys are removed from each member separately and the reduced members unified, so `{a, b} |
    // {b, c}` without `b` is built from `{a}` and `{c}`. Each recursive call starts its own count
    // of 64 rounds.
    if (const auto* members = object->as<UnionType>()) {
      Types reduced;
      for (const CorvType* member : members->of()) {
        const CorvType* arguments[] = {member, keys};
        if (const CorvType* result = resolve(arguments, context, node, nullptr)) reduced.push_back(result);
      }
      return helper.unify(reduced);
    }
    if (const auto* intersection = object->as<IntersectionType>()) {
      const CorvType* resolved = helper.resolveIntersection(intersection->of());
      if (resolved->is<IntersectionType>()) return emptyObject(arena);
      object = resolved;
      continue;
    }
    if (object->isReference()) {
      object = static_cast<const ReferenceType*>(object)->resolveType();
      continue;
    }
    return emptyObject(arena);
  }
  return emptyObject(arena);
}

}  // namespace corvane::ts
