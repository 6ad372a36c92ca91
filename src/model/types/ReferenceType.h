#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "model/types/Type.h"

namespace corvane::model {

// A named reference to a type, resolved on the first operation that needs its target. Naming,
// printing and isStructuralType never resolve. The resolver must answer the same type on every
// call: two threads resolving at once may both call it, and the first answer published is kept.
// An error of the resolver passes to the caller and the next operation tries again. A record:
// equal over the same name and the same resolver object.
class ReferenceType final : public Type {
 public:
  using Resolver = std::function<TypeRef()>;

  ReferenceType(std::string name, std::shared_ptr<const Resolver> resolver)
      : name_(std::move(name)), resolver_(std::move(resolver)) {}
  ReferenceType(std::string name, Resolver resolver)
      : ReferenceType(std::move(name), std::make_shared<const Resolver>(std::move(resolver))) {}
  ~ReferenceType() override;

  const std::shared_ptr<const Resolver>& resolver() const noexcept { return resolver_; }
  // The target; a resolver that comes back to this reference while resolving it fails with
  // CorvRuntimeException instead of recursing.
  TypeRef referencedType(EvaluationContext& ctx) const;
  // Lets go of the resolved target, so that the next operation resolves again. A recursive type
  // holds itself through its references; their owner breaks that cycle with this when it lets
  // the types go, while no other thread uses them.
  void releaseTarget() const noexcept;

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
    return a.name_ == b.name_ && a.resolver_ == b.resolver_;
  }
  std::size_t recordHash() const noexcept;

 private:
  std::string name_;
  std::shared_ptr<const Resolver> resolver_;
  // Holds one count of the published target.
  mutable std::atomic<const Type*> referenced_{nullptr};
};

// References to a type selected out of another type by a key.
struct SelectorReferenceType {
  // Named selectorName + "." + referenceName.
  static Ref<const ReferenceType> apply(const std::string& referenceName, const std::string& selectorName,
                                        ReferenceType::Resolver resolver);
};

}  // namespace corvane::model
