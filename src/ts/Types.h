#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/ast/QName.h"
#include "ts/CorvType.h"

namespace corvane::parser {
class NameIdentifier;
class NamespaceNode;
class AstNode;
}  // namespace corvane::parser

namespace corvane::ts {

class VariableConstraints;
class CustomTypeResolver;

namespace detail {
// The record plumbing of a type class: kind, record name, equality by kind then own fields,
// clone. `Derived` supplies sameFields, fieldsHash and cloneFields.
template <class Derived, TypeKind K>
class TypeImpl : public CorvType {
 public:
  static constexpr TypeKind kKind = K;
  std::string_view productPrefix() const override { return Derived::kRecordName; }
  bool equals(const CorvType& other) const override {
    return &other == this || (other.kind() == K && static_cast<const Derived*>(this)->sameFields(
                                                         static_cast<const Derived&>(other)));
  }
  std::size_t hashCode() const override {
    return static_cast<std::size_t>(K) * 0x9e3779b97f4a7c15ULL ^ static_cast<const Derived*>(this)->fieldsHash();
  }
  CorvType* cloneType(TypeArena& arena) const override { return static_cast<const Derived*>(this)->cloneFields(arena); }

 protected:
  TypeImpl() noexcept : CorvType(K) {}
};

template <class Derived, TypeKind K>
class FieldlessType : public TypeImpl<Derived, K> {
 public:
  std::size_t productArity() const override { return 0; }
  bool sameFields(const Derived&) const noexcept { return true; }
  std::size_t fieldsHash() const noexcept { return 0; }
  CorvType* cloneFields(TypeArena& arena) const { return arena.make<Derived>(); }
};
}  // namespace detail

#define CORVANE_FIELDLESS_TYPE(Class, Kind, Printed)                                 \
  class Class final : public detail::FieldlessType<Class, TypeKind::Kind> {          \
   public:                                                                           \
    static constexpr std::string_view kRecordName = #Class;                          \
    static constexpr std::string_view kTypeName = Printed;                           \
  };

CORVANE_FIELDLESS_TYPE(AnyType, Any, "Any")
CORVANE_FIELDLESS_TYPE(NothingType, Nothing, "Nothing")
CORVANE_FIELDLESS_TYPE(BinaryType, Binary, "Binary")
CORVANE_FIELDLESS_TYPE(RegexType, Regex, "Regex")
CORVANE_FIELDLESS_TYPE(RangeType, Range, "Range")
CORVANE_FIELDLESS_TYPE(PeriodType, Period, "Period")
CORVANE_FIELDLESS_TYPE(DateTimeType, DateTime, "DateTime")
CORVANE_FIELDLESS_TYPE(LocalDateTimeType, LocalDateTime, "LocalDateTime")
CORVANE_FIELDLESS_TYPE(LocalDateType, LocalDate, "Date")
CORVANE_FIELDLESS_TYPE(LocalTimeType, LocalTime, "LocalTime")
CORVANE_FIELDLESS_TYPE(TimeType, Time, "Time")
CORVANE_FIELDLESS_TYPE(TimeZoneType, TimeZone, "TimeZone")
#undef CORVANE_FIELDLESS_TYPE

// Null. `selectionMiss` marks the result of a selection that can match nothing; it is no field
// (not compared, not cloned).
class NullType final : public detail::FieldlessType<NullType, TypeKind::Null> {
 public:
  static constexpr std::string_view kRecordName = "NullType";
  static constexpr std::string_view kTypeName = "Null";
  bool selectionMiss() const noexcept { return selectionMiss_; }
  NullType* selectionMiss(bool miss) noexcept {
    selectionMiss_ = miss;
    return this;
  }

 private:
  bool selectionMiss_ = false;
};

// A text type with an optional literal (String and Uri); literals compare by text.
template <class Derived, TypeKind K>
class LiteralTextType : public detail::TypeImpl<Derived, K> {
 public:
  // A copy's text is copied once, a made one moved once (no by-value step between).
  explicit LiteralTextType(const std::optional<std::string>& value) : value_(value) {}
  explicit LiteralTextType(std::optional<std::string>&& value) : value_(std::move(value)) {}
  const std::optional<std::string>& value() const noexcept { return value_; }
  std::size_t productArity() const override { return 1; }
  bool sameFields(const Derived& other) const { return value_ == other.value_; }
  std::size_t fieldsHash() const { return value_ ? std::hash<std::string>{}(*value_) : 1; }
  CorvType* cloneFields(TypeArena& arena) const { return arena.make<Derived>(value_); }

 private:
  std::optional<std::string> value_;
};

class StringType final : public LiteralTextType<StringType, TypeKind::String> {
 public:
  static constexpr std::string_view kRecordName = "StringType";
  using LiteralTextType::LiteralTextType;
  StringType() : LiteralTextType(std::nullopt) {}
  const CorvType* baseType(TypeArena& arena) const override { return arena.make<StringType>(); }
};

// A Uri keeps its literal in baseType.
class UriType final : public LiteralTextType<UriType, TypeKind::Uri> {
 public:
  static constexpr std::string_view kRecordName = "UriType";
  using LiteralTextType::LiteralTextType;
  UriType() : LiteralTextType(std::nullopt) {}
};

// Number, with the literal's text as written: "10" and "10.0" are two types.
class NumberType final : public LiteralTextType<NumberType, TypeKind::Number> {
 public:
  static constexpr std::string_view kRecordName = "NumberType";
  using LiteralTextType::LiteralTextType;
  NumberType() : LiteralTextType(std::nullopt) {}
  const CorvType* baseType(TypeArena& arena) const override { return arena.make<NumberType>(); }
};

// Boolean, with an optional literal and the narrowing facts the value proves (null: none). All
// Boolean types are equal.
class BooleanType final : public detail::TypeImpl<BooleanType, TypeKind::Boolean> {
 public:
  static constexpr std::string_view kRecordName = "BooleanType";
  explicit BooleanType(std::optional<bool> value = std::nullopt, const VariableConstraints* constraints = nullptr)
      : value_(value), constraints_(constraints) {}
  const std::optional<bool>& value() const noexcept { return value_; }
  const VariableConstraints* constraints() const noexcept { return constraints_; }
  std::size_t productArity() const override { return 2; }
  bool sameFields(const BooleanType&) const noexcept { return true; }
  std::size_t fieldsHash() const noexcept { return 1231; }
  CorvType* cloneFields(TypeArena& arena) const { return arena.make<BooleanType>(value_, constraints_); }
  const CorvType* baseType(TypeArena& arena) const override { return arena.make<BooleanType>(); }

 private:
  std::optional<bool> value_;
  const VariableConstraints* constraints_;
};

class ArrayType final : public detail::TypeImpl<ArrayType, TypeKind::Array> {
 public:
  static constexpr std::string_view kRecordName = "ArrayType";
  explicit ArrayType(const CorvType* of) : of_(of) {}
  const CorvType* of() const noexcept { return of_; }
  std::size_t productArity() const override { return 1; }
  bool sameFields(const ArrayType& other) const { return equalTypes(of_, other.of_); }
  std::size_t fieldsHash() const { return of_->hashCode(); }
  CorvType* cloneFields(TypeArena& arena) const { return arena.make<ArrayType>(of_); }

 private:
  const CorvType* of_;
};

// The type of a type value.
class TypeType final : public detail::TypeImpl<TypeType, TypeKind::TypeType> {
 public:
  static constexpr std::string_view kRecordName = "TypeType";
  explicit TypeType(const CorvType* denotedType) : denotedType_(denotedType) {}
  const CorvType* denotedType() const noexcept { return denotedType_; }
  std::size_t productArity() const override { return 1; }
  bool sameFields(const TypeType& other) const { return equalTypes(denotedType_, other.denotedType_); }
  std::size_t fieldsHash() const { return denotedType_->hashCode(); }
  CorvType* cloneFields(TypeArena& arena) const { return arena.make<TypeType>(denotedType_); }

 private:
  const CorvType* denotedType_;
};

// The name of a key or attribute: a qualified name, or any name when absent.
class NameType final : public detail::TypeImpl<NameType, TypeKind::Name> {
 public:
  static constexpr std::string_view kRecordName = "NameType";
  explicit NameType(std::optional<parser::QName> value = std::nullopt) : value_(std::move(value)) {}
  const std::optional<parser::QName>& value() const noexcept { return value_; }
  std::size_t productArity() const override { return 1; }
  bool sameFields(const NameType& other) const { return value_ == other.value_; }
  std::size_t fieldsHash() const { return value_ ? value_->hashCode() : 1; }
  CorvType* cloneFields(TypeArena& arena) const { return arena.make<NameType>(value_); }

 private:
  std::optional<parser::QName> value_;
};

// An attribute: its name type, value type and whether it may be absent.
class NameValuePairType final : public detail::TypeImpl<NameValuePairType, TypeKind::NameValuePair> {
 public:
  static constexpr std::string_view kRecordName = "NameValuePairType";
  NameValuePairType(const CorvType* name, const CorvType* value, bool optional = false)
      : name_(name), value_(value), optional_(optional) {}
  const CorvType* name() const noexcept { return name_; }
  const CorvType* value() const noexcept { return value_; }
  bool optional() const noexcept { return optional_; }
  std::size_t productArity() const override { return 3; }
  bool sameFields(const NameValuePairType& other) const {
    return equalTypes(name_, other.name_) && equalTypes(value_, other.value_) && optional_ == other.optional_;
  }
  std::size_t fieldsHash() const { return name_->hashCode() * 31 + value_->hashCode() * 7 + optional_; }
  CorvType* cloneFields(TypeArena& arena) const { return arena.make<NameValuePairType>(name_, value_, optional_); }

 private:
  const CorvType* name_;
  const CorvType* value_;
  bool optional_;
};

// A key: its name type and its attributes in order.
class KeyType final : public detail::TypeImpl<KeyType, TypeKind::Key> {
 public:
  static constexpr std::string_view kRecordName = "KeyType";
  explicit KeyType(const CorvType* name, std::vector<const NameValuePairType*> attrs = {})
      : name_(name), attrs_(std::move(attrs)) {}
  const CorvType* name() const noexcept { return name_; }
  const std::vector<const NameValuePairType*>& attrs() const noexcept { return attrs_; }
  // The key a property's key pattern stands for: the pattern itself when its kind names keys (a key,
  // a name, a text, a number, a Boolean, Nothing, a type parameter or a reference, or a union or
  // intersection of these); any other (Any, an unresolved dynamic return, an object, an array, null)
  // names none, and the keys are then any key: a new nameless key at the pattern's location.
  static const CorvType* ofPattern(TypeArena& arena, const CorvType* pattern);
  std::size_t productArity() const override { return 2; }
  bool sameFields(const KeyType& other) const;
  std::size_t fieldsHash() const;
  CorvType* cloneFields(TypeArena& arena) const { return arena.make<KeyType>(name_, attrs_); }

 private:
  const CorvType* name_;
  std::vector<const NameValuePairType*> attrs_;
};

// A property of an object type. Building one marks the value's parent key with the key (on a copy
// of a published value, see make).
class KeyValuePairType final : public detail::TypeImpl<KeyValuePairType, TypeKind::KeyValuePair> {
 public:
  static constexpr std::string_view kRecordName = "KeyValuePairType";
  KeyValuePairType(const CorvType* key, const CorvType* value, bool optional = false, bool repeated = false)
      : key_(key), value_(value), optional_(optional), repeated_(repeated) {}

  // The pair over a value the caller owns: its parent key becomes the key.
  static KeyValuePairType* make(TypeArena& arena, const CorvType* key, CorvType* value, bool optional = false,
                                bool repeated = false);
  // The pair over a value that may be published: when its parent key is another one, a copy
  // carries the mark (type parameters keep their identity and stay unmarked).
  static KeyValuePairType* make(TypeArena& arena, const CorvType* key, const CorvType* value, bool optional = false,
                                bool repeated = false);

  const CorvType* key() const noexcept { return key_; }
  const CorvType* value() const noexcept { return value_; }
  bool optional() const noexcept { return optional_; }
  bool repeated() const noexcept { return repeated_; }
  std::size_t productArity() const override { return 4; }
  bool sameFields(const KeyValuePairType& other) const {
    return equalTypes(key_, other.key_) && equalTypes(value_, other.value_) && optional_ == other.optional_ &&
           repeated_ == other.repeated_;
  }
  std::size_t fieldsHash() const { return key_->hashCode() * 31 + value_->hashCode() * 7 + optional_ * 2 + repeated_; }
  CorvType* cloneFields(TypeArena& arena) const {
    return arena.make<KeyValuePairType>(key_, value_, optional_, repeated_);
  }

  // The key's name as printed in key position, unescaped.
  std::string getKeyName() const;

 private:
  const CorvType* key_;
  const CorvType* value_;
  bool optional_;
  bool repeated_;
};

using Properties = std::vector<const KeyValuePairType*>;

// An object: properties in order, closed ({| |}) and ordered ({- -}) flags.
class ObjectType final : public detail::TypeImpl<ObjectType, TypeKind::Object> {
 public:
  static constexpr std::string_view kRecordName = "ObjectType";
  explicit ObjectType(Properties properties = {}, bool close = false, bool ordered = false)
      : properties_(std::move(properties)), close_(close), ordered_(ordered) {}
  const Properties& properties() const noexcept { return properties_; }
  bool close() const noexcept { return close_; }
  bool ordered() const noexcept { return ordered_; }
  std::size_t productArity() const override { return 3; }
  bool sameFields(const ObjectType& other) const;
  std::size_t fieldsHash() const;
  CorvType* cloneFields(TypeArena& arena) const { return arena.make<ObjectType>(properties_, close_, ordered_); }

 private:
  Properties properties_;
  bool close_;
  bool ordered_;
};

// A namespace: the prefix it was declared with and the type of its URI.
class NamespaceType final : public detail::TypeImpl<NamespaceType, TypeKind::Namespace> {
 public:
  static constexpr std::string_view kRecordName = "NamespaceType";
  explicit NamespaceType(const parser::NameIdentifier* prefix = nullptr, const UriType* ns = nullptr)
      : prefix_(prefix), namespace_(ns) {}
  const parser::NameIdentifier* prefix() const noexcept { return prefix_; }
  const UriType* ns() const noexcept { return namespace_; }
  std::size_t productArity() const override { return 2; }
  bool sameFields(const NamespaceType& other) const;
  std::size_t fieldsHash() const { return namespace_ ? namespace_->hashCode() : 1; }
  CorvType* cloneFields(TypeArena& arena) const { return arena.make<NamespaceType>(prefix_, namespace_); }

 private:
  const parser::NameIdentifier* prefix_;
  const UriType* namespace_;
};

// A type parameter: name, bounds and, on a concrete instance, its instance id (process-wide,
// 64-bit, never reused). Clones are the parameter itself; the relations compare parameters by
// identity, collections by these fields. The per-call "no implicit bounds" switch is no field:
// the relations take it as a per-check set.
class TypeParameter final : public detail::TypeImpl<TypeParameter, TypeKind::TypeParameter> {
 public:
  static constexpr std::string_view kRecordName = "TypeParameter";
  explicit TypeParameter(std::string name, const CorvType* top = nullptr, const CorvType* bottom = nullptr,
                         std::optional<std::int64_t> instanceId = std::nullopt)
      : name_(std::move(name)), top_(top), bottom_(bottom), instanceId_(instanceId) {}
  const std::string& name() const noexcept { return name_; }
  const CorvType* top() const noexcept { return top_; }
  const CorvType* bottom() const noexcept { return bottom_; }
  const std::optional<std::int64_t>& instanceId() const noexcept { return instanceId_; }
  bool isAbstract() const noexcept { return !instanceId_; }
  std::size_t productArity() const override { return 4; }
  bool sameFields(const TypeParameter& other) const {
    return name_ == other.name_ && equalTypes(top_, other.top_) && equalTypes(bottom_, other.bottom_) &&
           instanceId_ == other.instanceId_;
  }
  std::size_t fieldsHash() const { return std::hash<std::string>{}(name_) * 31 + (instanceId_ ? *instanceId_ : 0); }
  CorvType* cloneFields(TypeArena&) const { return const_cast<TypeParameter*>(this); }

 private:
  std::string name_;
  const CorvType* top_;
  const CorvType* bottom_;
  std::optional<std::int64_t> instanceId_;
};

// The process-wide source of instance ids: 1, 2, ...
class ConcreteTypeParamInstanceCounter {
 public:
  static std::int64_t nextId() noexcept;
};

// One parameter of a function type.
struct FunctionTypeParameter {
  std::string name;
  const CorvType* wtype = nullptr;
  bool optional = false;
  const CorvType* defaultValueType = nullptr;

  friend bool operator==(const FunctionTypeParameter& a, const FunctionTypeParameter& b) {
    return a.name == b.name && equalTypes(a.wtype, b.wtype) && a.optional == b.optional &&
           equalTypes(a.defaultValueType, b.defaultValueType);
  }
};

class FunctionType final : public detail::TypeImpl<FunctionType, TypeKind::Function> {
 public:
  static constexpr std::string_view kRecordName = "FunctionType";
  FunctionType(std::vector<const TypeParameter*> typeParams, std::vector<FunctionTypeParameter> params,
               const CorvType* returnType, std::vector<const FunctionType*> overloads = {},
               std::optional<std::string> name = std::nullopt,
               const CustomTypeResolver* customReturnTypeResolver = nullptr)
      : lists_(std::make_shared<const Lists>(Lists{std::move(typeParams), std::move(params), std::move(overloads),
                                                   std::move(name)})),
        returnType_(returnType),
        customReturnTypeResolver_(customReturnTypeResolver) {}
  // The lists and the name, never changed once made; a type made of them shares them.
  struct Lists {
    std::vector<const TypeParameter*> typeParams;
    std::vector<FunctionTypeParameter> params;
    std::vector<const FunctionType*> overloads;
    std::optional<std::string> name;
  };
  FunctionType(std::shared_ptr<const Lists> lists, const CorvType* returnType,
               const CustomTypeResolver* customReturnTypeResolver = nullptr)
      : lists_(std::move(lists)), returnType_(returnType), customReturnTypeResolver_(customReturnTypeResolver) {}
  // The parameter list of `lists`, kept alive with them.
  static std::shared_ptr<const std::vector<FunctionTypeParameter>> paramsOf(const std::shared_ptr<const Lists>& lists) {
    return {lists, &lists->params};
  }
  const std::vector<const TypeParameter*>& typeParams() const noexcept { return lists_->typeParams; }
  const std::vector<FunctionTypeParameter>& params() const noexcept { return lists_->params; }
  const CorvType* returnType() const noexcept { return returnType_; }
  const std::vector<const FunctionType*>& overloads() const noexcept { return lists_->overloads; }
  const std::optional<std::string>& name() const noexcept { return lists_->name; }
  const CustomTypeResolver* customReturnTypeResolver() const noexcept { return customReturnTypeResolver_; }
  std::size_t productArity() const override { return 6; }
  bool sameFields(const FunctionType& other) const;
  std::size_t fieldsHash() const;
  CorvType* cloneFields(TypeArena& arena) const { return arena.make<FunctionType>(*this); }

 private:
  // A clone (the type graph makes one a node that holds a function, with that node's location)
  // shares the lists with the type it copies.
  friend class core::Arena;
  // A clone: the same fields, in the initial common state.
  explicit FunctionType(const FunctionType& of)
      : lists_(of.lists_), returnType_(of.returnType_), customReturnTypeResolver_(of.customReturnTypeResolver_) {}

  std::shared_ptr<const Lists> lists_;
  const CorvType* returnType_;
  const CustomTypeResolver* customReturnTypeResolver_;
};

// Where an untyped function literal was typed (ts/graph/FunctionTypeHelper.h): the graph of its
// node, its scopes and its body's linker.
struct DynamicReturnOrigin;

// The return type of a function with untyped parameters, inferred per call from the function's
// node in a sub-graph built on its origin (absent: on the graph of the call).
class DynamicReturnType final : public detail::TypeImpl<DynamicReturnType, TypeKind::DynamicReturn> {
 public:
  static constexpr std::string_view kRecordName = "DynamicReturnType";
  using Parameters = std::shared_ptr<const std::vector<FunctionTypeParameter>>;
  // The name is copied once (every maker passes one that stays its own).
  DynamicReturnType(std::vector<FunctionTypeParameter> typeParameters, const parser::AstNode* node,
                    const std::optional<std::string>& name = std::nullopt, const DynamicReturnOrigin* origin = nullptr)
      : typeParameters_(std::make_shared<const std::vector<FunctionTypeParameter>>(std::move(typeParameters))),
        node_(node),
        name_(name),
        origin_(origin) {}
  // The parameters shared, never changed (a literal's function type's, a clone's source's).
  DynamicReturnType(Parameters typeParameters, const parser::AstNode* node, const std::optional<std::string>& name,
                    const DynamicReturnOrigin* origin)
      : typeParameters_(std::move(typeParameters)), node_(node), name_(name), origin_(origin) {}
  const std::vector<FunctionTypeParameter>& typeParameters() const noexcept { return *typeParameters_; }
  const parser::AstNode* node() const noexcept { return node_; }
  const std::optional<std::string>& name() const noexcept { return name_; }
  const DynamicReturnOrigin* origin() const noexcept { return origin_; }
  std::size_t productArity() const override { return 7; }
  bool sameFields(const DynamicReturnType& other) const {
    return node_ == other.node_ &&
           (typeParameters_ == other.typeParameters_ || *typeParameters_ == *other.typeParameters_) &&
           name_ == other.name_ && origin_ == other.origin_;
  }
  std::size_t fieldsHash() const { return std::hash<const void*>{}(node_); }
  CorvType* cloneFields(TypeArena& arena) const {
    return arena.make<DynamicReturnType>(typeParameters_, node_, name_, origin_);
  }

 private:
  Parameters typeParameters_;
  const parser::AstNode* node_;
  std::optional<std::string> name_;
  const DynamicReturnOrigin* origin_;
};

// Members in order (order and repeats kept). A long list is held once and shared by the copies
// of the type (each use of a node's type is a copy placed there), so n copies of a union of n
// members do not hold n * n members. The list never changes once made.
struct SameMembersAs {};

template <class Derived, TypeKind K>
class MembersType : public detail::TypeImpl<Derived, K> {
 public:
  // From this many members on, the list is shared.
  static constexpr std::size_t kSharedFrom = 32;

  explicit MembersType(Types of) {
    if (of.size() >= kSharedFrom) {
      shared_ = std::make_shared<const Types>(std::move(of));
    } else {
      of_ = std::move(of);
    }
  }
  // The members of `other`, its list shared when long.
  MembersType(const MembersType& other, SameMembersAs) : of_(other.shared_ ? Types{} : other.of_), shared_(other.shared_) {}
  const Types& of() const noexcept { return shared_ ? *shared_ : of_; }
  std::size_t productArity() const override { return 1; }
  bool sameFields(const Derived& other) const { return equalTypes(of(), other.of()); }
  std::size_t fieldsHash() const { return hashTypes(of()); }
  CorvType* cloneFields(TypeArena& arena) const { return arena.make<Derived>(*this, SameMembersAs{}); }

 private:
  Types of_;
  std::shared_ptr<const Types> shared_;
};

class UnionType final : public MembersType<UnionType, TypeKind::Union> {
 public:
  static constexpr std::string_view kRecordName = "UnionType";
  using MembersType::MembersType;
  // Made by TypeHelper::unify (or a copy of such a union): its members are flattened and
  // deduplicated, so unifying them again gives the same list.
  bool unified() const noexcept { return unified_; }
  void markUnified() noexcept { unified_ = true; }
  CorvType* cloneFields(TypeArena& arena) const {
    auto* copy = arena.make<UnionType>(*this, SameMembersAs{});
    copy->unified_ = unified_;
    return copy;
  }

 private:
  bool unified_ = false;
};

// An intersection; its base type is always a new intersection of the members' base types.
class IntersectionType final : public MembersType<IntersectionType, TypeKind::Intersection> {
 public:
  static constexpr std::string_view kRecordName = "IntersectionType";
  using MembersType::MembersType;
  const CorvType* baseType(TypeArena& arena) const override;
  // Made by the intersection rules as what they could not resolve (members that do not combine, a
  // pair met again while it was being intersected), or a copy of one: folding its members again
  // gives it back.
  bool unresolvable() const noexcept { return unresolvable_; }
  void markUnresolvable() noexcept { unresolvable_ = true; }
  CorvType* cloneFields(TypeArena& arena) const {
    auto* copy = arena.make<IntersectionType>(*this, SameMembersAs{});
    copy->unresolvable_ = unresolvable_;
    return copy;
  }

 private:
  bool unresolvable_ = false;
};

// A parameter type of an untyped function ("_Undefined" and a number).
bool isDynamicTypeParameter(const CorvType& type) noexcept;

// Calls `visit` with each direct component type (never through a reference's target): items,
// members, properties, keys, names, attributes, bounds, parameters, results, overloads, type
// arguments, a selector's selected-from type.
void forEachChild(const CorvType& type, const std::function<void(const CorvType&)>& visit);
// The same through a plain function and its state (no wrapper made per call).
void forEachChild(const CorvType& type, void (*visit)(const CorvType& child, void* state), void* state);

}  // namespace corvane::ts
