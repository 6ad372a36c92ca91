/*
 * Compares, hashes and walks the nodes of the type graph, and builds keys and key-value pairs in a
 * TypeArena. Equality recurses through equalTypes over the fields, while hashes may cover fewer
 * fields, so equal types still hash alike. One switch over the type's kind lists a type's direct
 * children, and both the public child visitors and the memoised set of held kinds run on it. Nodes
 * may be shared between types, so code that marks a node either owns it or marks a copy.
 */
#include "ts/Types.h"

#include <atomic>

#include "core/NativeStack.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "ts/ReferenceTypes.h"
#include "ts/printer/CorvTypeEmitter.h"
#include "utils/StringEscapeHelper.h"

namespace corvane::ts {

// Attributes are compared position by position, so the same attributes in another order make a
// different key. The size check comes first and keeps the indexing within both lists.
bool KeyType::sameFields(const KeyType& other) const {
  if (!equalTypes(name_, other.name_) || attrs_.size() != other.attrs_.size()) return false;
  for (std::size_t i = 0; i < attrs_.size(); ++i) {
    if (!equalTypes(attrs_[i], other.attrs_[i])) return false;
  }
  return true;
}

std::size_t KeyType::fieldsHash() const {
  std::size_t h = name_->hashCode();
  for (const auto* attr : attrs_) h = h * 31 + attr->hashCode();
  return h;
}

namespace {

// A union or intersection qualifies only if all its members do, at any nesting depth; one with no
// members qualifies too.
bool namesKeys(const CorvType& pattern) {
  switch (pattern.kind()) {
    case TypeKind::Key:
    case TypeKind::Name:
    case TypeKind::String:
    case TypeKind::Number:
    case TypeKind::Boolean:
    case TypeKind::Nothing:
    case TypeKind::TypeParameter:
    case TypeKind::SimpleReference:
    case TypeKind::TypeSelector: return true;
    case TypeKind::Union:
    case TypeKind::Intersection: {
      const Types& of = pattern.is<UnionType>() ? pattern.as<UnionType>()->of() : pattern.as<IntersectionType>()->of();
      for (const CorvType* member : of) {
        if (!namesKeys(*member)) return false;
      }
      return true;
    }
    default: return false;
  }
}

}  // namespace

// The pattern is kept or replaced as a whole: for String | Object the single Object member turns
// the entire union into the nameless key.
const CorvType* KeyType::ofPattern(TypeArena& arena, const CorvType* pattern) {
  if (namesKeys(*pattern)) return pattern;
  CorvType* any = arena.make<KeyType>(arena.make<NameType>());
  CorvTypeCloneHelper::copyLocation(*pattern, *any);
  return any;
}

KeyValuePairType* KeyValuePairType::make(TypeArena& arena, const CorvType* key, CorvType* value, bool optional,
                                         bool repeated) {
  // Writes to the caller's value in place. With a key that is no KeyType, such as a union, the
  // value keeps whatever parent key it had.
  if (const auto* keyType = key->as<KeyType>()) value->parentKey(keyType);
  return arena.make<KeyValuePairType>(key, value, optional, repeated);
}

KeyValuePairType* KeyValuePairType::make(TypeArena& arena, const CorvType* key, const CorvType* value, bool optional,
                                         bool repeated) {
  const auto* keyType = key->as<KeyType>();
  // A value already marked with this very key node is used as it is, which saves a copy; the test
  // is by pointer, not by equality. Type parameters are left out because their clone is the
  // parameter itself, so a mark would land on the shared node.
  if (keyType && value->parentKey() != keyType && !value->is<TypeParameter>()) {
    CorvType* marked = CorvTypeCloneHelper::copy(arena, *value, value->location());
    marked->parentKey(keyType);
    value = marked;
  }
  return arena.make<KeyValuePairType>(key, value, optional, repeated);
}

std::string KeyValuePairType::getKeyName() const {
  if (const auto* key = key_->as<KeyType>()) {
    // A key with a known name answers directly, without its attributes; nameless keys and other
    // key types fall through to the printed text.
    if (const auto* name = key->name()->as<NameType>(); name && name->value()) return name->value()->name;
  }
  std::string text = CorvTypeEmitter().toString(*key_, true);
  // The length test keeps a lone quote from counting as both the opening and the closing one. For
  // a quoted text of 12 characters, substr(1, 10) leaves what stands between the quotes.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    return utils::StringEscapeHelper::unescapeString(std::string_view(text).substr(1, text.size() - 2), '"');
  }
  return text;
}

bool ObjectType::sameFields(const ObjectType& other) const {
  if (close_ != other.close_ || ordered_ != other.ordered_ || properties_.size() != other.properties_.size()) {
    return false;
  }
  for (std::size_t i = 0; i < properties_.size(); ++i) {
    if (!equalTypes(properties_[i], other.properties_[i])) return false;
  }
  return true;
}

std::size_t ObjectType::fieldsHash() const {
  // The two flags give four distinct seeds: 0 for neither, 1 for ordered, 2 for closed, 3 for
  // both.
  std::size_t h = close_ * 2 + ordered_;
  for (const auto* property : properties_) h = h * 31 + property->hashCode();
  return h;
}

bool NamespaceType::sameFields(const NamespaceType& other) const {
  // Two absent prefixes match through the pointer test; one absent and one present do not.
  // Distinct nodes match by identifier.
  const bool samePrefix = prefix_ == other.prefix_ || (prefix_ && other.prefix_ && prefix_->identifier() == other.prefix_->identifier());
  return samePrefix && equalTypes(namespace_, other.namespace_);
}

bool FunctionType::sameFields(const FunctionType& other) const {
  if (!equalTypes(returnType_, other.returnType_) || customReturnTypeResolver_ != other.customReturnTypeResolver_) {
    return false;
  }
  // Clones share their lists, so this pointer test spares them the walk through parameters and
  // overloads.
  if (lists_ == other.lists_) return true;
  const Lists& mine = *lists_;
  const Lists& theirs = *other.lists_;
  if (mine.typeParams.size() != theirs.typeParams.size() || mine.overloads.size() != theirs.overloads.size()) return false;
  for (std::size_t i = 0; i < mine.typeParams.size(); ++i) {
    if (!equalTypes(mine.typeParams[i], theirs.typeParams[i])) return false;
  }
  for (std::size_t i = 0; i < mine.overloads.size(); ++i) {
    if (!equalTypes(mine.overloads[i], theirs.overloads[i])) return false;
  }
  return mine.params == theirs.params && mine.name == theirs.name;
}

// Type parameters, overloads and the name stay out of the hash: functions differing only there
// collide, and sameFields tells them apart. The return type and each parameter's type must not be
// null.
std::size_t FunctionType::fieldsHash() const {
  std::size_t h = returnType_->hashCode();
  for (const auto& parameter : lists_->params) {
    h = h * 31 + std::hash<std::string>{}(parameter.name) + parameter.wtype->hashCode();
  }
  return h;
}

const CorvType* IntersectionType::baseType(TypeArena& arena) const {
  Types bases;
  bases.reserve(of().size());
  for (const auto* member : of()) bases.push_back(member->baseType(arena));
  return arena.make<IntersectionType>(std::move(bases));
}

std::int64_t ConcreteTypeParamInstanceCounter::nextId() noexcept {
  static std::atomic<std::int64_t> counter{0};
  // fetch_add returns the value before the addition, so the first id is 1. Relaxed order is
  // enough, as the ids need only be unique and publish no other data.
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool isDynamicTypeParameter(const CorvType& type) noexcept {
  const auto* parameter = type.as<TypeParameter>();
  return parameter && parameter->name().starts_with("_Undefined");
}

namespace {

template <class Visit>
void visitChildren(const CorvType& type, const Visit& visit) {
  // Optional components, such as a parameter's bounds or default value type, may be null and are
  // skipped here, so visitors always get a real type.
  auto each = [&](const CorvType* child) {
    if (child) visit(*child);
  };
  switch (type.kind()) {
    case TypeKind::Array: each(type.as<ArrayType>()->of()); return;
    case TypeKind::TypeType: each(type.as<TypeType>()->denotedType()); return;
    case TypeKind::Object:
      for (const auto* property : type.as<ObjectType>()->properties()) each(property);
      return;
    case TypeKind::KeyValuePair:
      each(type.as<KeyValuePairType>()->key());
      each(type.as<KeyValuePairType>()->value());
      return;
    case TypeKind::Key:
      each(type.as<KeyType>()->name());
      for (const auto* attr : type.as<KeyType>()->attrs()) each(attr);
      return;
    case TypeKind::NameValuePair:
      each(type.as<NameValuePairType>()->name());
      each(type.as<NameValuePairType>()->value());
      return;
    case TypeKind::Union:
      for (const auto* member : type.as<UnionType>()->of()) each(member);
      return;
    case TypeKind::Intersection:
      for (const auto* member : type.as<IntersectionType>()->of()) each(member);
      return;
    case TypeKind::TypeParameter:
      each(type.as<TypeParameter>()->top());
      each(type.as<TypeParameter>()->bottom());
      return;
    case TypeKind::Function: {
      const auto& function = *type.as<FunctionType>();
      for (const auto* parameter : function.typeParams()) each(parameter);
      for (const auto& parameter : function.params()) {
        each(parameter.wtype);
        each(parameter.defaultValueType);
      }
      each(function.returnType());
      for (const auto* overload : function.overloads()) each(overload);
      return;
    }
    // Only the type arguments are visited. Following the target could make a recursive walk over a
    // self-referring type endless.
    case TypeKind::SimpleReference:
      if (const auto& arguments = type.as<SimpleReferenceType>()->typeParams()) {
        for (const auto* argument : *arguments) each(argument);
      }
      return;
    case TypeKind::TypeSelector: each(type.as<TypeSelectorType>()->referencedType()); return;
    // Namespace and DynamicReturn end here as well, so a namespace's URI type and a dynamic
    // return's parameters are not visited.
    default: return;
  }
}

}  // namespace

void forEachChild(const CorvType& type, const std::function<void(const CorvType&)>& visit) { visitChildren(type, visit); }

TypeKinds CorvType::heldKinds() const noexcept {
  // Zero means not computed yet; a computed set holds at least the type's own kind. An array of
  // strings yields the Array and String bits.
  if (const TypeKinds known = heldKinds_.load(std::memory_order_relaxed)) return known;
  // An uninferred return could turn out to be any kind, and a nearly full stack forbids recursing
  // further, so both answer with every kind. This node does not store that answer, but a parent
  // merges it into the set it stores.
  if (kind_ == TypeKind::DynamicReturn || !core::nativeStackHasRoom()) return kAllTypeKinds;
  TypeKinds kinds = kindBit(kind_);
  visitChildren(*this, [&kinds](const CorvType& child) { kinds |= child.heldKinds(); });
  heldKinds_.store(kinds, std::memory_order_relaxed);
  return kinds;
}

void forEachChild(const CorvType& type, void (*visit)(const CorvType& child, void* state), void* state) {
  visitChildren(type, [visit, state](const CorvType& child) { visit(child, state); });
}

}  // namespace corvane::ts
