// The attribute selectors `.@name`, `.*@name` and `.@`: attributes are those of the key the
// left-hand type was found under (its parent key).
#include "ts/TypeHelper.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/resolvers/SelectorRuleSupport.h"
#include "ts/resolvers/SelectorRules.h"
#include "ts/resolvers/SelectorTypeRules.h"

namespace corvane::ts {
namespace {

using AttributeList = std::vector<const NameValuePairType*>;

Types attributeValues(const AttributeList& attributes) {
  Types values;
  values.reserve(attributes.size());
  for (const NameValuePairType* attribute : attributes) values.push_back(attribute->value());
  return values;
}

// An open object with one required property per attribute, in order. The properties hold copies
// of the attributes' value types (the pair's key becomes their parent key, never the declared
// value's).
const ObjectType* attributeObject(const KeyType& key, TypeArena& arena) {
  Properties properties;
  properties.reserve(key.attrs().size());
  for (const NameValuePairType* attribute : key.attrs()) {
    const auto* name = arena.make<KeyType>(attribute->name());
    properties.push_back(KeyValuePairType::make(arena, name, attribute->value(), false, false));
  }
  return arena.make<ObjectType>(std::move(properties), false, false);
}

bool hasAttributes(const CorvType& type) { return type.parentKey() && !type.parentKey()->attrs().empty(); }

}  // namespace

const AttributeSelectorCustomTypeResolver& AttributeSelectorCustomTypeResolver::instance() {
  static const AttributeSelectorCustomTypeResolver rule;
  return rule;
}

SelectionResult AttributeSelectorCustomTypeResolver::select(const CorvType& lhs, const CorvType& selector,
                                                            CorvTypeResolutionContext& context, TypeNode&) const {
  TypeArena& arena = context.arena();
  const NameType* selected = getSelectorNameType(selector, arena);
  if (!selected || !lhs.parentKey()) return SelectionResult::unknown();
  const AttributeList& attributes = lhs.parentKey()->attrs();
  if (selected->value()) {
    for (const NameValuePairType* attribute : attributes) {
      if (!selection::acceptsName(*attribute->name(), *selected, context)) continue;
      CorvType* copy = attribute->value()->cloneType(arena);
      // A type parameter answers itself: it is never marked.
      if (copy == attribute->value()) return SelectionResult::matched(copy);
      return SelectionResult::matched(copy->withOptional(attribute->optional()));
    }
    return SelectionResult::noMatch(false);
  }
  if (attributes.empty()) return SelectionResult::noMatch(false);
  return SelectionResult::matched(
      selection::withOptionalMark(arena, context.typeHelper().unify(attributeValues(attributes)), true));
}

const MultiAttributeSelectorCustomTypeResolver& MultiAttributeSelectorCustomTypeResolver::instance() {
  static const MultiAttributeSelectorCustomTypeResolver rule;
  return rule;
}

SelectionResult MultiAttributeSelectorCustomTypeResolver::select(const CorvType& lhs, const CorvType& selector,
                                                                 CorvTypeResolutionContext& context,
                                                                 TypeNode&) const {
  TypeArena& arena = context.arena();
  const NameType* selected = getSelectorNameType(selector, arena);
  if (!selected || !lhs.parentKey()) return SelectionResult::unknown();
  const AttributeList& attributes = lhs.parentKey()->attrs();
  const TypeHelper& helper = context.typeHelper();
  if (selected->value()) {
    Types values;
    for (const NameValuePairType* attribute : attributes) {
      if (selection::acceptsName(*attribute->name(), *selected, context)) values.push_back(attribute->value());
    }
    if (values.empty()) return SelectionResult::noMatch(true);
    return SelectionResult::matched(arena.make<ArrayType>(helper.unify(values)));
  }
  if (attributes.empty()) return SelectionResult::noMatch(true);
  Types bases;
  bases.reserve(attributes.size());
  for (const NameValuePairType* attribute : attributes) bases.push_back(attribute->value()->baseType(arena));
  return SelectionResult::matched(
      arena.make<ArrayType>(selection::withOptionalMark(arena, helper.unify(bases), true)));
}

SelectionResult MultiAttributeSelectorCustomTypeResolver::resolveSelectionOverArray(
    const CorvType& selector, CorvTypeResolutionContext& context, TypeNode& node, const CorvType& itemType,
    SelectionGuard& guard) const {
  return resolveFlatOverArray(selector, context, node, itemType, guard);
}

const AllAttributesSelectorCustomTypeResolver& AllAttributesSelectorCustomTypeResolver::instance() {
  static const AllAttributesSelectorCustomTypeResolver rule;
  return rule;
}

bool AllAttributesSelectorCustomTypeResolver::appliesTo(std::span<const FunctionTypeParameter>,
                                                        CorvTypeResolutionContext&) const {
  return true;
}

const CorvType* AllAttributesSelectorCustomTypeResolver::resolve(std::span<const CorvType* const> argumentTypes,
                                                                 CorvTypeResolutionContext& context, TypeNode&,
                                                                 const CorvType*) const {
  if (argumentTypes.empty() || !argumentTypes[0]) return nullptr;
  TypeArena& arena = context.arena();
  const CorvType& operand = *argumentTypes[0];
  auto arrayOf = [&](const CorvType* item) { return arena.make<ArrayType>(item); };
  if (const auto* array = operand.as<ArrayType>()) {
    const CorvType& item = *array->of();
    if (const auto* members = item.as<UnionType>()) {
      Types objects;
      for (const CorvType* member : members->of()) {
        if (hasAttributes(*member)) objects.push_back(attributeObject(*member->parentKey(), arena));
      }
      if (objects.empty()) return arrayOf(arena.make<ObjectType>());
      if (objects.size() == 1) return arrayOf(objects.front());
      // Not unified: equal objects both stay.
      return arrayOf(arena.make<UnionType>(std::move(objects)));
    }
    if (hasAttributes(item)) return arrayOf(attributeObject(*item.parentKey(), arena));
    return arrayOf(arena.make<ObjectType>());
  }
  if (hasAttributes(operand)) return attributeObject(*operand.parentKey(), arena);
  return arena.make<UnionType>(Types{arena.make<ObjectType>(), arena.make<NullType>()});
}

const CustomTypeResolver& attributeSelectorCustomTypeResolver() {
  return AttributeSelectorCustomTypeResolver::instance();
}
const CustomTypeResolver& multiAttributeSelectorCustomTypeResolver() {
  return MultiAttributeSelectorCustomTypeResolver::instance();
}
const CustomTypeResolver& allAttributesSelectorCustomTypeResolver() {
  return AllAttributesSelectorCustomTypeResolver::instance();
}

}  // namespace corvane::ts
