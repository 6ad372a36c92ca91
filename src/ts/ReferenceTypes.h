#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ts/Types.h"

namespace corvane::parser {
class NameIdentifier;
class NamespaceNode;
}  // namespace corvane::parser

namespace corvane::ts {

class ScopeGraphTypeReferenceResolver;

// What the conversion binds names to: resolves a written name (with its type arguments) and a
// namespace prefix. Lazily resolved types are made in its arena under its lock, so a published
// unit's references can be resolved by any thread.
class CorvTypeReferenceResolver {
 public:
  virtual ~CorvTypeReferenceResolver() = default;
  // The declared type the name stands for (shared, to be cloned by the caller), or null.
  virtual const CorvType* resolveType(const parser::NameIdentifier& name, const std::optional<Types>& typeArguments) = 0;
  virtual std::optional<std::string> resolveNamespace(const parser::NamespaceNode& ns) = 0;
  virtual TypeArena& typeArena() = 0;
  virtual std::recursive_mutex& typeLock() = 0;
  // The resolver as one over a scope graph (which knows the declared type parameters), or null.
  virtual ScopeGraphTypeReferenceResolver* asScopeGraph() noexcept { return nullptr; }
};

// Where a chain of references ends: the first type other than a reference (null when the chain
// closes on itself or passes a holder whose answer is not settled), and whether every reference on
// the way is a plain alias (a named type without type arguments).
struct ChainEnd {
  const CorvType* end = nullptr;
  bool plain = false;
};

// The holder a reference asks for its target; compared by identity. A holder whose answer is
// settled also keeps where the chain of references from that answer on ends (followChain).
class TypeRef {
 public:
  virtual ~TypeRef() = default;
  virtual const CorvType* ref() const = 0;
  virtual CorvTypeReferenceResolver* refResolver() const { return nullptr; }
  // Whether ref() has settled: every later call answers the same type.
  virtual bool answerSettled() const { return false; }

  // The end of the chain from the answer on, and whether the references after this holder's one are
  // plain aliases; null before a walk kept it.
  const CorvType* keptChainEnd(bool& restPlain) const noexcept {
    const CorvType* end = chainEnd_.load(std::memory_order_acquire);
    restPlain = restPlain_.load(std::memory_order_relaxed);
    return end;
  }
  void keepChainEnd(const CorvType* end, bool restPlain) const noexcept {
    restPlain_.store(restPlain, std::memory_order_relaxed);
    chainEnd_.store(end, std::memory_order_release);
  }

 private:
  mutable std::atomic<const CorvType*> chainEnd_{nullptr};
  mutable std::atomic<bool> restPlain_{false};
};

// A type that stands for another one: its metadata and constraints combine with the target's.
// Re-entry into the same reference while it reads its target (a cycle of references) sees its own
// lists as present and empty; the guard is per thread and never writes the type.
class ReferenceType : public CorvType {
 public:
  // The kinds of the reference classes (`as<ReferenceType>()`).
  static constexpr bool holdsKind(TypeKind kind) noexcept {
    return kind == TypeKind::SimpleReference || kind == TypeKind::TypeSelector;
  }

  virtual const CorvType* resolveType() const = 0;
  virtual const TypeRef* typeRef() const = 0;
  virtual std::string referenceTypeName() const = 0;

  std::vector<Metadata> metadata() const override;
  std::vector<MetadataConstraint> metadataConstraints() const override;
  void copyMetadataTo(CorvType& target) const override;
  void copyMetadataConstraintsTo(CorvType& target) const override;
  // How often the metadata rules on this thread met a reference they were already reading: lists
  // read while it did not change are whole, not cut short where a cycle closes.
  static std::size_t metadataReadsCut() noexcept;

 protected:
  using CorvType::CorvType;
};

// A named type, with optional type arguments, resolved through its holder on first use.
class SimpleReferenceType final : public ReferenceType {
 public:
  static constexpr TypeKind kKind = TypeKind::SimpleReference;
  SimpleReferenceType(const parser::NameIdentifier* refName, std::optional<Types> typeParams, const TypeRef* typeRef)
      : ReferenceType(kKind), refName_(refName), typeParams_(std::move(typeParams)), typeRef_(typeRef) {}

  const parser::NameIdentifier* refName() const noexcept { return refName_; }
  const std::optional<Types>& typeParams() const noexcept { return typeParams_; }
  const TypeRef* typeRef() const override { return typeRef_; }
  const CorvType* resolveType() const override { return typeRef_->ref(); }
  // The name and the printed arguments: Pair<String, Number>.
  std::string referenceTypeName() const override;
  // referenceTypeName behind the loader prefix and "!" when the name has one.
  std::string referenceName() const;

  std::string_view productPrefix() const override { return "SimpleReferenceType"; }
  std::size_t productArity() const override { return 3; }
  bool equals(const CorvType& other) const override;
  std::size_t hashCode() const override;
  CorvType* cloneType(TypeArena& arena) const override {
    return arena.make<SimpleReferenceType>(refName_, typeParams_, typeRef_);
  }
  std::optional<std::string> defaultLabel() const override { return referenceTypeName(); }

 private:
  const parser::NameIdentifier* refName_;
  std::optional<Types> typeParams_;
  const TypeRef* typeRef_;
};

// The holder of a written reference: asks the resolver once, then answers a copy of the declared
// type located at the written name (a new Any when the name does not resolve). A failure stores
// nothing, so a later call tries again; a call re-entering the same holder while it resolves
// answers Any.
class DefaultTypeReference final : public TypeRef {
 public:
  DefaultTypeReference(const parser::NameIdentifier* refName, std::optional<Types> typeArguments,
                       CorvTypeReferenceResolver* resolver)
      : refName_(refName), typeArguments_(std::move(typeArguments)), resolver_(resolver) {}

  const CorvType* ref() const override;
  CorvTypeReferenceResolver* refResolver() const override { return resolver_; }
  bool answerSettled() const override { return referenced_.load(std::memory_order_acquire) != nullptr; }
  // The resolver's raw answer (null before the first ref or when unresolved).
  const CorvType* resolvedType() const noexcept { return resolved_.load(std::memory_order_acquire); }

 private:
  const parser::NameIdentifier* refName_;
  std::optional<Types> typeArguments_;
  CorvTypeReferenceResolver* resolver_;
  mutable std::atomic<const CorvType*> referenced_{nullptr};
  mutable std::atomic<const CorvType*> resolved_{nullptr};
  mutable bool resolving_ = false;
};

// A key selected from a named type: Person.name, Doc.ns0#title.
class TypeSelectorType final : public ReferenceType {
 public:
  static constexpr TypeKind kKind = TypeKind::TypeSelector;
  TypeSelectorType(const parser::NamespaceNode* namespacePrefix, std::string keyName, const CorvType* referencedType,
                   const TypeRef* typeRef)
      : ReferenceType(kKind),
        namespacePrefix_(namespacePrefix),
        keyName_(std::move(keyName)),
        referencedType_(referencedType),
        typeRef_(typeRef) {}

  const parser::NamespaceNode* namespacePrefix() const noexcept { return namespacePrefix_; }
  const std::string& keyName() const noexcept { return keyName_; }
  const CorvType* referencedType() const noexcept { return referencedType_; }
  const TypeRef* typeRef() const override { return typeRef_; }
  const CorvType* resolveType() const override { return typeRef_->ref(); }
  // The selected-from type's name, ".", the prefix and "#" when written, and the key.
  std::string referenceTypeName() const override;

  std::string_view productPrefix() const override { return "TypeSelectorType"; }
  std::size_t productArity() const override { return 4; }
  bool equals(const CorvType& other) const override;
  std::size_t hashCode() const override;
  CorvType* cloneType(TypeArena& arena) const override {
    return arena.make<TypeSelectorType>(namespacePrefix_, keyName_, referencedType_, typeRef_);
  }
  std::optional<std::string> defaultLabel() const override { return referenceTypeName(); }

 private:
  const parser::NamespaceNode* namespacePrefix_;
  std::string keyName_;
  const CorvType* referencedType_;
  const TypeRef* typeRef_;
};

// The holder of a selector: the value types of the selected-from type's properties with that key
// (namespaces matched), Any for none, a located copy for one, their union for several. Resolved
// once under the resolver's lock.
class TypeSelectorReference final : public TypeRef {
 public:
  TypeSelectorReference(const parser::NamespaceNode* namespacePrefix, std::string keyName,
                        const CorvType* referencedType, parser::CorvLocationRef location,
                        CorvTypeReferenceResolver* resolver)
      : namespacePrefix_(namespacePrefix),
        keyName_(std::move(keyName)),
        referencedType_(referencedType),
        location_(std::move(location)),
        resolver_(resolver) {}

  const CorvType* ref() const override;
  CorvTypeReferenceResolver* refResolver() const override { return resolver_; }
  bool answerSettled() const override { return resolved_.load(std::memory_order_acquire) != nullptr; }

 private:
  const parser::NamespaceNode* namespacePrefix_;
  std::string keyName_;
  const CorvType* referencedType_;
  parser::CorvLocationRef location_;
  CorvTypeReferenceResolver* resolver_;
  mutable std::atomic<const CorvType*> resolved_{nullptr};
  mutable bool resolving_ = false;
};

// The holder of a reference that a walk makes for a type it meets again on its own path: each
// call asks the walk's deferred result again.
class LazyTypeReference final : public TypeRef {
 public:
  explicit LazyTypeReference(std::function<const CorvType*()> deferred) : deferred_(std::move(deferred)) {}
  const CorvType* ref() const override { return deferred_(); }

 private:
  std::function<const CorvType*()> deferred_;
};

// The type a chain of references stands for: references followed until another kind, null when
// the chain closes on itself (type A = B, type B = A).
const CorvType* dereference(const CorvType* type);

// Where the chain of references `type` starts ends, kept by every holder passed, so each chain is
// followed once however often walks ask (a type other than a reference is its own end, plain).
ChainEnd followChain(const CorvType& type);
inline const CorvType* chainEnd(const CorvType& type) { return followChain(type).end; }

// The properties with the given local name (any namespace) of the object types a type stands for,
// through references, unions and intersections, in order; a type reached again adds nothing.
std::vector<const KeyValuePairType*> selectPropertyPairs(const CorvType* type, std::string_view localName);

}  // namespace corvane::ts
