// The value selector `.name` and the multi-value selector `.*name`.
#include "ts/TypeHelper.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/resolvers/KeyTypeResolvers.h"
#include "ts/resolvers/SelectorRuleSupport.h"
#include "ts/resolvers/SelectorRules.h"
#include "ts/resolvers/SelectorTypeRules.h"

namespace corvane::ts {
namespace {

// One entry for each property, in list order, with duplicates kept. The properties' own optional
// marks are not read here; both callers mark the united value optional themselves.
Types valueTypes(const Properties& properties) {
  Types values;
  values.reserve(properties.size());
  for (const KeyValuePairType* property : properties) values.push_back(property->value());
  return values;
}

}  // namespace

// A key type with a particular name answers at once; any other key goes through toNameType. Null
// means that no particular name was found. The result points into the name type and is not a copy.
const parser::QName* ValueSelectorCustomTypeResolver::selectedName(const KeyValuePairType& property,
                                                                   TypeArena& arena) {
  if (const auto* key = property.key()->as<KeyType>()) {
    if (const auto* name = key->name()->as<NameType>(); name && name->value()) return &*name->value();
  }
  const NameType* name = NameTypeResolver::toNameType(*property.key(), nullptr, arena);
  return name && name->value() ? &*name->value() : nullptr;
}

// The counterpart of selectedName for keys such as `_`, whose name type holds no value. A key that
// gives no name type at all is null there and false here, so neither pass of select picks its
// property.
bool ValueSelectorCustomTypeResolver::takesAnyName(const KeyValuePairType& property, TypeArena& arena) {
  if (const auto* key = property.key()->as<KeyType>()) {
    if (const auto* name = key->name()->as<NameType>(); name && !name->value()) return true;
  }
  const NameType* name = NameTypeResolver::toNameType(*property.key(), nullptr, arena);
  return name && !name->value();
}

const ValueSelectorCustomTypeResolver& ValueSelectorCustomTypeResolver::instance() {
  static const ValueSelectorCustomTypeResolver rule;
  return rule;
}

SelectionResult ValueSelectorCustomTypeResolver::select(const CorvType& lhs, const CorvType& selector,
                                                        CorvTypeResolutionContext& context, TypeNode& node) const {
  TypeArena& arena = context.arena();
  const NameType* selected = getSelectorNameType(selector, arena);
  const auto* object = lhs.as<ObjectType>();
  // Unknown says that this rule cannot judge the pair, which is different from noMatch, where an
  // object was searched and gave nothing.
  if (!selected || !object) return SelectionResult::unknown();
  const Properties& properties = object->properties();
  if (!selected->value()) {
    // No particular name: any property's value may come.
    bool someMatch = object->close() ? !properties.empty() : TypeHelper::hasPatternProperty(properties);
    // A closed object without properties has nothing to give, and an open one counts only when it
    // has a pattern property.
    if (!someMatch) return SelectionResult::noMatch(object->close());
    return SelectionResult::matched(
        selection::withOptionalMark(arena, context.typeHelper().unify(valueTypes(properties)), true));
  }
  const parser::QName& name = *selected->value();
  const KeyValuePairType* chosen = nullptr;
  // The first property in list order wins, so a later one of the same name is not reached.
  for (const KeyValuePairType* property : properties) {
    const parser::QName* own = selectedName(*property, arena);
    if (own && own->selectedBy(name)) {
      chosen = property;
      break;
    }
  }
  // Patterns are tried only once no named property fits. With `{_: Number, a: String}`, `.a` gives
  // String although the pattern is listed first, and `.b` gives Number.
  if (!chosen) {
    for (const KeyValuePairType* property : properties) {
      if (takesAnyName(*property, arena)) {
        chosen = property;
        break;
      }
    }
  }
  if (chosen) {
    // The property's own optional mark counts in every version; the mark of the object around it
    // is passed on only where fromVersion2_11 holds.
    bool optional = chosen->optional() || (object->isOptional() && selection::fromVersion2_11(context));
    return SelectionResult::matched(selection::withOptionalMark(arena, chosen->value(), optional));
  }
  // An open object may hold more than it lists, so a missing name is reported only for a closed
  // one.
  if (!object->close()) return SelectionResult::noMatch(false);
  selection::reportPropertyNotDefined(context, node, name.name, *object);
  return SelectionResult::noMatch(true);
}

const MultiValueSelectorCustomTypeResolver& MultiValueSelectorCustomTypeResolver::instance() {
  static const MultiValueSelectorCustomTypeResolver rule;
  return rule;
}

SelectionResult MultiValueSelectorCustomTypeResolver::select(const CorvType& lhs, const CorvType& selector,
                                                             CorvTypeResolutionContext& context, TypeNode&) const {
  TypeArena& arena = context.arena();
  const NameType* selected = getSelectorNameType(selector, arena);
  const auto* object = lhs.as<ObjectType>();
  if (!selected || !object) return SelectionResult::unknown();
  const Properties& properties = object->properties();
  if (!selected->value()) {
    // A single property's value needs no union and is taken as it is.
    const CorvType* items = properties.size() == 1 ? properties.front()->value()
                                                   : context.typeHelper().unify(valueTypes(properties));
    return SelectionResult::matched(arena.make<ArrayType>(selection::withOptionalMark(arena, items, true)));
  }
  // Only keys that are key types themselves are considered here, without the toNameType step of
  // the single-value rule.
  for (const KeyValuePairType* property : properties) {
    const auto* key = property->key()->as<KeyType>();
    if (key && selection::acceptsName(*key->name(), *selected, context)) {
      // The optional mark goes on the array and not on its items: `.*a` over `{a?: String}` gives
      // an optional Array<String>.
      return SelectionResult::matched(arena.make<ArrayType>(property->value())->withOptional(property->optional()));
    }
  }
  return SelectionResult::noMatch(object->close());
}

SelectionResult MultiValueSelectorCustomTypeResolver::resolveSelectionOverArray(const CorvType& selector,
                                                                                CorvTypeResolutionContext& context,
                                                                                TypeNode& node,
                                                                                const CorvType& itemType,
                                                                                SelectionGuard& guard) const {
  return resolveFlatOverArray(selector, context, node, itemType, guard);
}

const CustomTypeResolver& valueSelectorCustomTypeResolver() { return ValueSelectorCustomTypeResolver::instance(); }
const CustomTypeResolver& multiValueSelectorCustomTypeResolver() {
  return MultiValueSelectorCustomTypeResolver::instance();
}

}  // namespace corvane::ts
