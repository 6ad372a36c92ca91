/*
 * Rewrites types into a list of alternatives, each a list of member types, and merges object types
 * by fusing fields that have the same key. Normalising recurses through unions and intersections:
 * a union appends the alternatives of its members, an intersection combines them. Fusing groups
 * the fields by key, joins their value types into a union and merges the key attributes. Types
 * travel as values inside fields and unions, and typeValue and typeIn convert between the two
 * forms.
 */
#include "model/types/Types.h"

#include <unordered_map>

#include "core/Casting.h"
#include "model/types/UnionType.h"
#include "model/values/TypeValue.h"
#include "parser/exception/CorvRuntimeException.h"
#include "parser/location/CorvLocation.h"

namespace corvane::model {

namespace {

// Declared ahead because memberForms and normalized call each other.
std::vector<Alternative> normalized(const Type& type, EvaluationContext& ctx, int depth);

void checkDepth(const Type& type, int depth) {
  // Bounds the recursion, so a type that keeps leading back to itself through unions or
  // intersections ends in this error and not in an exhausted stack.
  if (depth > Types::kMaxNesting) {
    throw parser::CorvRuntimeException(
        "The type `" + type.name() + "` nests deeper than " + std::to_string(Types::kMaxNesting) + " levels",
        parser::UnknownLocation::ref());
  }
}

// Answers one list of alternatives per member, in member order. For (A | B) & C that is {[A], [B]}
// and {[C]}, still uncombined.
std::vector<std::vector<Alternative>> memberForms(const IntersectionType& intersection, EvaluationContext& ctx,
                                                  int depth) {
  std::vector<std::vector<Alternative>> forms;
  for (std::size_t i = 0; i < intersection.members().size(); ++i) {
    forms.push_back(normalized(*intersection.memberType(i, ctx), ctx, depth + 1));
  }
  return forms;
}

std::vector<Alternative> normalized(const Type& type, EvaluationContext& ctx, int depth) {
  checkDepth(type, depth);
  const TypeRef base = type.baseType(ctx);
  if (const auto* intersection = core::dynCast<IntersectionType>(base.get())) {
    return NormalForm(Types::combine(memberForms(*intersection, ctx, depth))).alternatives();
  }
  if (const auto* unionType = core::dynCast<UnionType>(base.get())) {
    // Nested unions are flattened and duplicates are kept: A | (B | A) gives [A], [B], [A].
    std::vector<Alternative> alternatives;
    for (std::size_t i = 0; i < unionType->members().size(); ++i) {
      for (Alternative& alternative : normalized(*unionType->memberType(i, ctx), ctx, depth + 1)) {
        alternatives.push_back(std::move(alternative));
      }
    }
    return alternatives;
  }
  // The base type is stored, so a schema or reference around the type does not appear in the
  // normal form.
  return {Alternative{base}};
}

// What fields of one key are grouped by: the name type of a key type (by its record equality,
// absent names alike), any other key type by identity.
struct PropertyKey {
  // Tells which of the two fields below counts: name when true, other when false. A null name is a
  // legitimate key here, so the flag cannot be dropped.
  bool keyType = false;
  Ref<const NameType> name;
  TypeRef other;

  bool operator==(const PropertyKey& o) const {
    if (keyType != o.keyType) return false;
    if (!keyType) return other == o.other;
    return name == o.name || (name && o.name && *name == *o.name);
  }
};

struct PropertyKeyHash {
  std::size_t operator()(const PropertyKey& key) const noexcept {
    if (!key.keyType) return std::hash<const void*>()(key.other.get());
    // All key types without a name share the hash 1, because equality treats them as the same key.
    return key.name ? key.name->recordHash() : 1;
  }
};

PropertyKey keyOf(const KeyValuePairType& field, EvaluationContext& ctx) {
  TypeRef key = field.keyType(ctx);
  // Only the name goes into the key. Fields whose keys differ just in attributes therefore fall
  // into one group, and mergedKey brings the attributes together.
  if (const auto* keyType = core::dynCast<KeyType>(key.get())) return {true, keyType->nameType(), nullptr};
  return {false, nullptr, std::move(key)};
}

bool sameName(const Ref<const NameType>& a, const Ref<const NameType>& b) { return a == b || (a && b && *a == *b); }

// Groups in order of first occurrence.
template <class T, class Key, class KeyOf>
std::vector<std::vector<T>> groupBy(const std::vector<T>& items, KeyOf&& keyOf) {
  // A linear search that asks only for equality of keys, not a hash. Its cost grows with items
  // times distinct keys, which suits short lists such as attributes.
  std::vector<Key> keys;
  std::vector<std::vector<T>> groups;
  for (const T& item : items) {
    Key key = keyOf(item);
    std::size_t i = 0;
    while (i < keys.size() && !(keys[i] == key)) ++i;
    if (i == keys.size()) {
      keys.push_back(std::move(key));
      groups.emplace_back();
    }
    groups[i].push_back(item);
  }
  return groups;
}

ValueRef unionOfValues(const std::vector<ValueRef>& values, EvaluationContext& ctx) {
  TypeMembers members;
  for (const ValueRef& value : values) {
    // The original value is kept as the member, while its type is read only for the name. Both
    // lists must grow together, since they are matched by position.
    members.members.push_back(value);
    members.memberNames.push_back(Types::typeIn(*value, ctx)->name());
  }
  return Types::typeValue(makeRef<const UnionType>(std::move(members)));
}

struct NameKey {
  Ref<const NameType> name;
  bool operator==(const NameKey& o) const { return sameName(name, o.name); }
};

TypeRef mergedKey(const std::vector<Ref<const KeyValuePairType>>& group, EvaluationContext& ctx) {
  AttributeTypes attributes;
  const KeyType* first = nullptr;
  for (const auto& field : group) {
    TypeRef key = field->keyType(ctx);
    if (const auto* keyType = core::dynCast<KeyType>(key.get())) {
      if (!first) first = keyType;
      attributes.insert(attributes.end(), keyType->attributeTypes().begin(), keyType->attributeTypes().end());
    }
  }
  // No field of the group has a key type, so there are no attributes to merge and the first
  // field's key stands for all.
  if (!first) return group.front()->keyType(ctx);
  AttributeTypes merged;
  // Attributes of one name become a single attribute whose type is the union of theirs. Merging a
  // @(x: Number) with a @(x: String) leaves one x built from Number and String.
  for (const AttributeTypes& sameNamed : groupBy<Ref<const NameValuePairType>, NameKey>(
           attributes, [](const Ref<const NameValuePairType>& attribute) { return NameKey{attribute->nameType()}; })) {
    std::vector<TypeRef> valueTypes;
    for (const auto& attribute : sameNamed) valueTypes.push_back(attribute->attributeValueType());
    merged.push_back(makeRef<const NameValuePairType>(sameNamed.front()->nameType(), UnionType::of(valueTypes), false));
  }
  return makeRef<const KeyType>(first->nameType(), std::move(merged));
}

}  // namespace

std::vector<Alternative> NormalForm::alternatives() const {
  // Without a product the stored list is copied. Otherwise every call joins the combinations
  // afresh and keeps nothing, so a caller that needs the list repeatedly should hold on to it.
  if (!product_) return eager_;
  std::vector<Alternative> result;
  for (const std::vector<Alternative>& combination : *product_) result.push_back(joined(combination));
  return result;
}

Alternative NormalForm::joined(const std::vector<Alternative>& parts) {
  Alternative alternative;
  for (const Alternative& part : parts) alternative.insert(alternative.end(), part.begin(), part.end());
  return alternative;
}

NormalForm Types::normalizeType(const Type& type, EvaluationContext& ctx) {
  const TypeRef base = type.baseType(ctx);
  // A top-level intersection is handed over in combined form without asking for its alternatives
  // here, while normalized builds the list for nested ones.
  if (const auto* intersection = core::dynCast<IntersectionType>(base.get())) {
    return NormalForm(combine(memberForms(*intersection, ctx, 0)));
  }
  return NormalForm(normalized(type, ctx, 0));
}

FieldTypes Types::intersectProperties(const FieldTypes& left, const FieldTypes& right, EvaluationContext& ctx) {
  FieldTypes joined = left;
  joined.insert(joined.end(), right.begin(), right.end());
  return fusedByKey(joined, ctx);
}

FieldTypes Types::fusedByKey(const FieldTypes& joined, EvaluationContext& ctx) {
  // Grouped in order of first occurrence, found by the key's hash: an intersection of n objects
  // of one field each groups n fields once, not the fields so far at each member.
  std::vector<FieldTypes> groups;
  std::unordered_map<PropertyKey, std::size_t, PropertyKeyHash> groupOf;
  for (const auto& field : joined) {
    // The current group count is offered as the index and is used only if the key is new. For keys
    // a, b, a the indices are 0, 1 and again 0, giving the groups [a, a] and [b].
    auto [found, added] = groupOf.emplace(keyOf(*field, ctx), groups.size());
    if (added) groups.emplace_back();
    groups[found->second].push_back(field);
  }
  FieldTypes result;
  for (const FieldTypes& group : groups) {
    // A field with a key of its own passes through as the same object, with nothing rebuilt.
    if (group.size() == 1) {
      result.push_back(group.front());
      continue;
    }
    std::vector<ValueRef> values;
    bool optional = true;
    for (const auto& field : group) {
      values.push_back(field->value());
      // The fused field is optional only if every field in the group is; a single required one
      // makes it required.
      optional = optional && field->optional();
    }
    result.push_back(
        makeRef<const KeyValuePairType>(typeValue(mergedKey(group, ctx)), unionOfValues(values, ctx), optional, true));
  }
  return result;
}

Ref<const ObjectType> Types::mergeObjectTypes(const std::vector<const ObjectType*>& types, EvaluationContext& ctx) {
  // One type is shared as it is, without fusing its fields. An empty list takes the path below and
  // gives a closed object with no fields.
  if (types.size() == 1) return Ref<const ObjectType>(types.front());
  // All at once: the fields of one key fused into one, whose value accepts what each of theirs does.
  FieldTypes joined;
  bool open = false;
  for (const ObjectType* type : types) {
    joined.insert(joined.end(), type->fields().begin(), type->fields().end());
    // One open type is enough to make the result open.
    open = open || type->open();
  }
  return makeRef<const ObjectType>(fusedByKey(joined, ctx), open);
}

bool Types::validate(const std::vector<TypeRef>& types, const std::vector<ValueRef>& values, EvaluationContext& ctx) {
  for (std::size_t i = 0; i < types.size(); ++i) {
    // The size test comes first and guards the index. Two types with one value fail at i = 1,
    // whereas a third value would be ignored.
    if (i >= values.size() || !types[i]->accepts(*values[i], ctx)) return false;
  }
  return true;
}

ValueRef Types::typeValue(TypeRef type) { return makeRef<const DefaultTypeValue>(std::move(type)); }

// The value is evaluated on each call and its content must be a type.
TypeRef Types::typeIn(const Value& typeValue, EvaluationContext& ctx) { return typeValue.evaluate(ctx).as<TypeRef>(); }

}  // namespace corvane::model
