#pragma once

#include <optional>
#include <vector>

#include "model/types/BasicType.h"
#include "model/types/FunctionParamType.h"

namespace corvane::model {

// Functions, tested by arity alone: a function fits when it can be called with exactly as many
// arguments as this type declares parameters. Parameter types, names and return types are
// carried for introspection and never compared. Prints "Function". Compares by identity.
class FunctionType final : public BasicType {
 public:
  // params: absent when the parameters are not constrained; overloads: present only for the type
  // of an overloaded function (the type of each overload, in order).
  FunctionType(std::optional<std::vector<FunctionParamType>> params, ValueRef returnType,
               std::optional<std::vector<TypeRef>> overloads = std::nullopt);
  // The plain Function type: nothing constrained.
  static const FunctionType& instance();
  // The runtime type of a function value (the maker FunctionTypes::install takes).
  static TypeRef ofFunction(std::vector<FunctionParamType> params, TypeRef returnType);

  const std::optional<std::vector<FunctionParamType>>& params() const noexcept { return params_; }
  // A type value of the declared return type, or null.
  const ValueRef& returnType() const noexcept { return returnType_; }
  const std::optional<std::vector<TypeRef>>& overloads() const noexcept { return overloads_; }
  // The parameters without default, counted over the whole list; 0 without a list.
  std::int32_t minParams() const noexcept { return minParams_; }

  // Whether the value's runtime type fits.
  bool accepts(const Value& value, EvaluationContext& ctx) const override;
  // Whether a function of the candidate type can stand where this type is expected: an
  // overloaded candidate when one of its overloads fits; otherwise by arity.
  bool accepts(const Type& candidate, EvaluationContext& ctx) const;
  // The function coercer without schema and without the contract's shortcuts: a function value
  // (or the one inside delegating wrappers) whatever its arity.
  ValueRef coerce(const ValueRef& value, EvaluationContext& ctx) const override;
  ValueRef coerce(const ValueRef& value, const parser::LocationCapable& location,
                  EvaluationContext& ctx) const override;
  std::optional<ValueRef> tryCoerce(const ValueRef& value, EvaluationContext& ctx) const override;
  std::optional<ValueRef> tryCoerce(const ValueRef& value, const parser::LocationCapable& location,
                                    EvaluationContext& ctx) const override;
  FunctionValueRef coerceFunction(const ValueRef& value, const parser::LocationCapable& location,
                                  EvaluationContext& ctx) const;

 private:
  std::optional<std::vector<FunctionParamType>> params_;
  ValueRef returnType_;
  std::optional<std::vector<TypeRef>> overloads_;
  std::int32_t minParams_ = 0;
  [[no_unique_address]] TypeClassKindStamp<TypeClassKind::FunctionType> kindStamp_{this};
};

}  // namespace corvane::model
