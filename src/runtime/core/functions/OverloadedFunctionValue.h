#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/OnceValue.h"
#include "model/values/FunctionValue.h"
#include "runtime/core/functions/FunctionFilter.h"
#include "runtime/core/functions/OverloadSelection.h"

namespace corvane::runtime {

// The overloads of one name (declarations of a script or module, the native overloads of a library
// function, the operator classes of one symbol) as one function value. A call checks the argument
// count against all overloads, then takes the first overload available under the context that
// accepts the arguments as they are, else the best one after conversion (OverloadSelection), and
// calls it; nothing of a choice is remembered (call sites that cache do so themselves, guided by
// dispatchCanBeCached).
//
// Availability: with filters (one per overload) an overload takes part only while its filter
// accepts it under the call's context; the filters read the run's language level from the
// context's services (FunctionFilter.h), anew at every use. Counts and parameters cover all
// overloads, hidden ones included.
//
// Shared by every thread of the compiled script: the derived members are built once under the
// value's own lock and read without it afterwards.
class OverloadedFunctionValue final : public model::FunctionValue {
 public:
  OverloadedFunctionValue(std::vector<FunctionValueRef> overloads, std::vector<FunctionFilterRef> filters,
                          std::optional<std::string> name, parser::LocationRef location, bool dispatchCanBeCached);
  // No filters, cacheable: what the operator executors build.
  static Ref<const OverloadedFunctionValue> createValue(std::vector<FunctionValueRef> overloads,
                                                        std::optional<std::string> name,
                                                        parser::LocationRef location);

  using FunctionValue::call;
  using FunctionValue::callInline;
  ValueRef call(const Arguments& arguments, EvaluationContext& ctx) const override;
  ValueRef callInline(const Arguments& arguments, EvaluationContext& ctx) const override { return call(arguments, ctx); }
  // One and two arguments chosen without building an argument array when an overload accepts
  // them as they are.
  ValueRef call(const ValueRef& a, EvaluationContext& ctx) const override;
  ValueRef call(const ValueRef& a, const ValueRef& b, EvaluationContext& ctx) const override;
  ValueRef callInline(const ValueRef& a, const ValueRef& b, EvaluationContext& ctx) const override {
    return call(a, b, ctx);
  }

  // The overloads available under the context, in order: all of them without filters.
  std::vector<FunctionValueRef> overloads(EvaluationContext& ctx) const;
  // The same without a copy: the array itself without filters, else the accepted ones copied into
  // `scratch`.
  const std::vector<FunctionValueRef>& available(EvaluationContext& ctx, std::vector<FunctionValueRef>& scratch) const;
  std::vector<FunctionValueRef> overloads() const override { return overloads_; }
  // Every overload, hidden ones included, without a copy.
  const std::vector<FunctionValueRef>& allOverloads() const noexcept { return overloads_; }
  const std::vector<FunctionFilterRef>& filters() const noexcept { return filters_; }
  // A number no other set made in this process has, never reused: a call site may key what it
  // learnt of this set's overloads (which never change) by it.
  std::uint64_t serial() const noexcept { return serial_; }

  bool dispatchCanBeCached() const override { return dispatchCanBeCached_; }
  bool isOverloaded() const override { return true; }
  std::optional<std::string> name() const override { return name_; }
  parser::LocationRef location() const override { return location_; }
  // Over all overloads.
  std::int32_t maxParams() const override;
  std::int32_t minParams() const override;
  // One per position up to the longest overload: "arg<i>", typed by the union of the types of the
  // overloads' parameters at that position (named by those parameters' names), no default.
  const std::vector<model::FunctionParameter>& parameters() const override;
  bool paramsTypesRequiresMaterialize() const override { return paramsTypesRequiresMaterialize_; }
  // A function type of the parameters and of the value types of the overloads available under
  // the context of the first request, kept for later requests under any context.
  TypeRef valueType(EvaluationContext& ctx) const override;

 private:
  void checkCount(std::size_t count) const;
  // Steps after the counts; the exact search is skipped when the caller has done it.
  ValueRef dispatch(const Arguments& arguments, EvaluationContext& ctx, bool exactSearched) const;

  std::vector<FunctionValueRef> overloads_;
  std::vector<FunctionFilterRef> filters_;
  std::optional<std::string> name_;
  parser::LocationRef location_;
  bool dispatchCanBeCached_;
  bool paramsTypesRequiresMaterialize_ = false;
  std::uint64_t serial_;

  mutable std::mutex lock_;
  mutable core::OnceValue<std::vector<model::FunctionParameter>> parameters_;
  mutable core::OnceValue<std::int32_t> maxParams_;
  mutable core::OnceValue<std::int32_t> minParams_;
  mutable core::OnceValue<TypeRef> type_;
  [[no_unique_address]] model::FunctionClassStamp<model::FunctionClass::OverloadedFunctionValue> classStamp_{this};
};

}  // namespace corvane::runtime
