#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "model/types/Type.h"
#include "parser/location/Location.h"

namespace corvane::model {

class TypeTable;

// A named reference to a type, resolved on the first operation that needs its target. Naming,
// printing and isStructuralType never resolve. A record: equal over the same name and the same
// resolver object, or the same table and slot.
//
// Two forms. A reference to a declared type resolves through the declaring module's TypeTable on
// every operation and holds neither the table nor its target, so declared types may refer to
// themselves and to each other without a counted cycle; once the table is gone its operations fail
// with CorvRuntimeException. A reference over a resolver keeps the target it resolved counted: it
// serves targets that never lead back to the reference (a type selected out of another, a built-in
// type); the resolver must answer the same type on every call, since two threads resolving at once
// may both call it and the first answer published is kept. A resolver reference made without
// keeping asks its resolver on every operation and holds no target: it serves targets that may
// contain the reference (a declared type read from a frame slot). The resolver is given the
// context of the operation. An error of the resolver passes to the caller and the next operation
// tries again. A reference written in a script carries its place: a CorvRuntimeException without a
// place raised by its operations (a type that contains itself, nests too deep or cannot be
// resolved) is raised again at the innermost such reference.
class ReferenceType final : public Type {
 public:
  using Resolver = std::function<TypeRef(EvaluationContext&)>;
  enum class Keep : bool { Nothing, Target };

  ReferenceType(std::string name, std::shared_ptr<const Resolver> resolver, Keep keep = Keep::Target,
                parser::LocationRef location = nullptr)
      : name_(std::move(name)),
        resolver_(std::move(resolver)),
        keepTarget_(keep == Keep::Target),
        location_(std::move(location)) {}
  ReferenceType(std::string name, Resolver resolver, Keep keep = Keep::Target, parser::LocationRef location = nullptr)
      : ReferenceType(std::move(name), std::make_shared<const Resolver>(std::move(resolver)), keep, std::move(location)) {}
  // A resolver that needs no context.
  ReferenceType(std::string name, std::function<TypeRef()> resolver)
      : ReferenceType(std::move(name), Resolver([resolver = std::move(resolver)](EvaluationContext&) {
                        return resolver();
                      })) {}
  // The declared type in the table's slot (TypeTable::reference makes these).
  ReferenceType(std::string name, std::weak_ptr<const TypeTable> table, std::size_t slot)
      : name_(std::move(name)), table_(std::move(table)), slot_(slot) {}
  ~ReferenceType() override;

  // Null for a reference to a declared type.
  const std::shared_ptr<const Resolver>& resolver() const noexcept { return resolver_; }
  // The target. CorvRuntimeException when the target is not there: a resolver that comes back to
  // this reference while resolving it, a resolver or table without an answer, a table that is
  // gone.
  TypeRef referencedType(EvaluationContext& ctx) const;

  std::string toString() const override { return name_; }
  // Reference operations nested deeper than kMaxNesting on one thread (a recursive type over
  // deep data, a type that contains itself) fail with CorvRuntimeException; a test fails at the
  // value's location.
  bool accepts(const Value& value, EvaluationContext& ctx) const override;
  TypeRef baseType(EvaluationContext& ctx) const override;
  ValueCoercerRef coercer(EvaluationContext& ctx) const override;
  // The target is equal to the other type, then the schemas compare equal.
  bool equalsTo(const Type& other, EvaluationContext& ctx) const override;
  bool isNullable(EvaluationContext& ctx) const override;
  bool isStructuralType(EvaluationContext&) const override { return false; }
  std::string name() const override { return name_; }
  SchemaRef schema(EvaluationContext& ctx) const override;
  std::int32_t weight(EvaluationContext& ctx) const override;

  static constexpr int kMaxNesting = 512;

  friend bool operator==(const ReferenceType& a, const ReferenceType& b) noexcept {
    return a.name_ == b.name_ && a.resolver_ == b.resolver_ && a.slot_ == b.slot_ &&
           !a.table_.owner_before(b.table_) && !b.table_.owner_before(a.table_);
  }
  std::size_t recordHash() const noexcept;

 private:
  TypeRef resolveThroughTable() const;
  // The operation, its place-less CorvRuntimeException raised again at this reference's place.
  template <class Operation>
  auto located(Operation&& operation) const -> decltype(operation());

  std::string name_;
  std::shared_ptr<const Resolver> resolver_;
  std::weak_ptr<const TypeTable> table_;
  std::size_t slot_ = 0;
  bool keepTarget_ = true;
  parser::LocationRef location_;
  // Of the resolver form: holds one count of the published target.
  mutable std::atomic<const Type*> referenced_{nullptr};
  [[no_unique_address]] TypeClassKindStamp<TypeClassKind::ReferenceType> kindStamp_{this};
};

// References to a type selected out of another type by a key.
struct SelectorReferenceType {
  // Named selectorName + "." + referenceName.
  static Ref<const ReferenceType> apply(const std::string& referenceName, const std::string& selectorName,
                                        ReferenceType::Resolver resolver);
};

}  // namespace corvane::model
