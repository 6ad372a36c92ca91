#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Arena.h"
#include "parser/location/CorvLocation.h"
#include "ts/Metadata.h"

namespace corvane::parser {
class CorvTypeNode;
}

namespace corvane::ts {

// Static types live in an arena: the compilation's, a resolver's (declared types, resolved
// references) or the process-wide one of the built-in table.
using TypeArena = core::Arena;

class KeyType;
class CorvTypeReferenceResolver;
struct CorvTypeEmitterConfig;

// The exact class of a static type; `as<T>()` and `is<T>()` test it (a class of several kinds,
// ReferenceType, has no kKind and answers `holdsKind`).
enum class TypeKind : std::uint8_t {
  Any,
  Nothing,
  Null,
  Binary,
  Regex,
  Range,
  Period,
  DateTime,
  LocalDateTime,
  LocalDate,
  LocalTime,
  Time,
  TimeZone,
  String,
  Uri,
  Boolean,
  Number,
  Array,
  Object,
  KeyValuePair,
  Key,
  Name,
  NameValuePair,
  Namespace,
  Function,
  Intersection,
  Union,
  TypeType,
  TypeParameter,
  SimpleReference,
  TypeSelector,
  DynamicReturn,
};

// A set of type kinds, a bit each.
using TypeKinds = std::uint32_t;
static_assert(static_cast<unsigned>(TypeKind::DynamicReturn) < 32);
constexpr TypeKinds kindBit(TypeKind kind) noexcept { return TypeKinds{1} << static_cast<unsigned>(kind); }
inline constexpr TypeKinds kAllTypeKinds = ~TypeKinds{0};

// The compile-time type of an expression: a record of fixed own fields (compared by `equals`,
// exact kind and fields; the common state never takes part) plus the common state (label,
// location, optional flag, parent key, metadata, metadata constraints), which the `with*` marks
// change in place on a type its holder owns. Components are `const`: a type handed out as
// `const CorvType*` (built-ins, declared and cached module types) is published and never changes;
// code that must mark one clones it first (`CorvTypeCloneHelper::copy`).
class CorvType {
 public:
  CorvType(const CorvType&) = delete;
  CorvType& operator=(const CorvType&) = delete;
  virtual ~CorvType() = default;

  TypeKind kind() const noexcept { return kind_; }
  template <class T>
  bool is() const noexcept {
    if constexpr (requires { T::kKind; }) {
      return kind_ == T::kKind;
    } else {
      return T::holdsKind(kind_);
    }
  }
  template <class T>
  const T* as() const noexcept {
    return is<T>() ? static_cast<const T*>(this) : nullptr;
  }
  template <class T>
  T* as() noexcept {
    return is<T>() ? static_cast<T*>(this) : nullptr;
  }
  bool isReference() const noexcept { return kind_ == TypeKind::SimpleReference || kind_ == TypeKind::TypeSelector; }

  // The kinds of the type and of its parts down the tree (forEachChild's: a reference's target is
  // none), learnt on the first ask and kept, as a type's parts never change. A dynamic return holds
  // every kind (its parameters' types are searched, yet no parts); so does a type asked with the
  // stack nearly spent, then not kept. A walk that looks for some kinds answers a part that holds
  // none of them at once.
  TypeKinds heldKinds() const noexcept;
  bool mayHold(TypeKinds kinds) const noexcept { return (heldKinds() & kinds) != 0; }

  // Record view: the class name and the number of own fields.
  virtual std::string_view productPrefix() const = 0;
  virtual std::size_t productArity() const = 0;

  // Record equality: the same kind and equal own fields.
  virtual bool equals(const CorvType& other) const = 0;
  virtual std::size_t hashCode() const = 0;
  friend bool operator==(const CorvType& a, const CorvType& b) { return &a == &b || a.equals(b); }

  // A new type of the same kind with the same own fields (components shared), in the initial
  // common state. Type parameters answer themselves.
  virtual CorvType* cloneType(TypeArena& arena) const = 0;
  // The type without its literal: the type itself for most kinds, a new one for String, Number
  // and Boolean, and for intersections of base types.
  virtual const CorvType* baseType(TypeArena& arena) const;
  virtual std::optional<std::string> defaultLabel() const { return std::nullopt; }

  // Label: the stored one, else the default.
  std::optional<std::string> label() const;
  const std::optional<std::string>& storedLabel() const noexcept { return extras_ ? extras_->label : kNoLabel; }
  CorvType* label(std::optional<std::string> label);

  const parser::CorvLocationRef& location() const noexcept { return location_; }
  CorvType* withLocation(parser::CorvLocationRef location);

  bool isOptional() const noexcept { return optional_; }
  CorvType* withOptional(bool optional) noexcept;
  CorvType* markOptional() noexcept { return withOptional(true); }

  const KeyType* parentKey() const noexcept { return parentKey_; }
  void parentKey(const KeyType* key) noexcept { parentKey_ = key; }

  // Metadata and constraints. The stored lists tell absent from present and empty; references
  // combine theirs with their target's.
  const std::optional<std::vector<Metadata>>& storedMetadata() const noexcept {
    return extras_ ? extras_->metadata : kNoMetadata;
  }
  const std::optional<std::vector<MetadataConstraint>>& storedMetadataConstraints() const noexcept {
    return extras_ ? extras_->constraints : kNoConstraints;
  }
  void storedMetadata(std::optional<std::vector<Metadata>> list) {
    if (list || extras_) ownExtras().metadata = std::move(list);
  }
  void storedMetadataConstraints(std::optional<std::vector<MetadataConstraint>> list) {
    if (list || extras_) ownExtras().constraints = std::move(list);
  }
  virtual std::vector<Metadata> metadata() const;
  // Whether metadata() is empty, told without making the list: a type other than a reference
  // answers its own list (a reference combines its target's).
  bool surelyWithoutMetadata() const noexcept {
    return !isReference() && (!extras_ || !extras_->metadata || extras_->metadata->empty());
  }
  virtual std::vector<MetadataConstraint> metadataConstraints() const;
  virtual void copyMetadataTo(CorvType& target) const;
  virtual void copyMetadataConstraintsTo(CorvType& target) const;
  std::optional<Metadata> getMetadata(std::string_view name) const;
  std::vector<Metadata> getAllMetadata(std::string_view name) const;
  std::optional<MetadataConstraint> getMetadataConstraint(std::string_view name) const;
  CorvType* withMetadata(Metadata entry);
  CorvType* withMetadataConstraint(MetadataConstraint constraint);
  CorvType* markWithEmptyMetadata();
  CorvType* markWithEmptyMetadataConstraint();

  // Documentation is the first "Documentation" entry; a later one never replaces it.
  std::optional<std::string> getDocumentation() const;
  CorvType* withDocumentation(TypeArena& arena, const std::optional<std::string>& text,
                              const parser::CorvLocationRef& location);

  // Text forms: the structure (metadata left out, constraints in braces, depth limit 10); with
  // the flags, no depth limit and, with nameOnly, a labelled type as its label; with a config,
  // as that printer prints it.
  std::string toString() const;
  std::string toString(bool prettyPrint, bool nameOnly) const;
  std::string toString(const CorvTypeEmitterConfig& config) const;

  // The conversion of a type expression (a new type in `arena`, names bound to `resolver`), and
  // the built-in types by name (the table's own instances). Defined in CorvTypeConversion.cpp.
  static CorvType* apply(const parser::CorvTypeNode& node, CorvTypeReferenceResolver& resolver, TypeArena& arena);
  static const CorvType* getSimpleType(std::string_view name);

 protected:
  explicit CorvType(TypeKind kind) noexcept : kind_(kind) {}

  // The common bodies that references fall back on.
  std::vector<Metadata> ownMetadata() const {
    return extras_ && extras_->metadata ? *extras_->metadata : std::vector<Metadata>{};
  }
  std::vector<MetadataConstraint> ownConstraints() const {
    return extras_ && extras_->constraints ? *extras_->constraints : std::vector<MetadataConstraint>{};
  }

 private:
  // The label, metadata and constraints, which most types (the type graph makes several a node)
  // never get: kept apart, made with the first of them, so a type without them is a few words.
  struct Extras {
    std::optional<std::vector<MetadataConstraint>> constraints;
    std::optional<std::vector<Metadata>> metadata;
    std::optional<std::string> label;
  };
  static const std::optional<std::string> kNoLabel;
  static const std::optional<std::vector<Metadata>> kNoMetadata;
  static const std::optional<std::vector<MetadataConstraint>> kNoConstraints;
  Extras& ownExtras() {
    if (!extras_) extras_ = std::make_unique<Extras>();
    return *extras_;
  }

  std::unique_ptr<Extras> extras_;
  parser::CorvLocationRef location_ = parser::UnknownLocation::ref();
  const KeyType* parentKey_ = nullptr;
  TypeKind kind_;
  bool optional_ = false;
  mutable std::atomic<TypeKinds> heldKinds_{0};  // 0 until learnt
};

using Types = std::vector<const CorvType*>;

// A hash of a member list by the members' identities, in order.
struct MembersHash {
  std::size_t operator()(const Types& members) const noexcept {
    std::size_t hash = members.size();
    for (const CorvType* member : members) hash = hash * 31 + std::hash<const void*>()(member);
    return hash;
  }
};

// Element-wise record equality of two type lists and of two optional types.
bool equalTypes(const Types& a, const Types& b);
bool equalTypes(const CorvType* a, const CorvType* b);
std::size_t hashTypes(const Types& types);

// The cloning operation that carries the common state over: the source's cloneType, then its
// label (stored or default), parent key (unless the clone has one), optional flag, location
// (unless `location` is unknown), constraints and metadata.
class CorvTypeCloneHelper {
 public:
  static CorvType* copy(TypeArena& arena, const CorvType& source,
                        const parser::CorvLocationRef& location = parser::UnknownLocation::ref());
  static void copyLocation(const CorvType& from, CorvType& to);
};

}  // namespace corvane::ts
