#pragma once

// The arguments of a call site whose functions' answers the type check took only by coercing them
// to the result their parameter declares (`parser::CoercedResultsAnnotation`): the call hands the
// callee such a function wrapped, so that each answer is coerced as the check did.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interpreted/ExecutionContext.h"
#include "model/values/FunctionValue.h"
#include "parser/location/CorvLocation.h"

namespace corvane::interpreted {

// A function whose every answer is coerced to a type: an answer the type accepts is passed on as
// it is, any other converted, a refusal raised at the place given (the argument in the script).
// Everything else is the wrapped function's: its parameters, types, name and location. It answers
// nothing without a call (no frameless answers), so no caller skips the coercion; its overloads
// are wrapped alike. Immutable: it may be called from several threads at once.
class ResultCoercingFunctionValue final : public model::FunctionValue {
 public:
  ResultCoercingFunctionValue(model::FunctionValueRef function, model::TypeRef result,
                              const parser::LocationCapable& place);

  model::ValueRef call(model::EvaluationContext& ctx) const override;
  model::ValueRef call(const model::Arguments& arguments, model::EvaluationContext& ctx) const override;
  model::ValueRef call(const model::ValueRef& a, model::EvaluationContext& ctx) const override;
  model::ValueRef call(const model::ValueRef& a, const model::ValueRef& b, model::EvaluationContext& ctx) const override;
  model::ValueRef call(const model::ValueRef& a, const model::ValueRef& b, const model::ValueRef& c,
                       model::EvaluationContext& ctx) const override;
  model::ValueRef call(const model::ValueRef& a, const model::ValueRef& b, const model::ValueRef& c,
                       const model::ValueRef& d, model::EvaluationContext& ctx) const override;
  model::ValueRef callInline(model::EvaluationContext& ctx) const override;
  model::ValueRef callInline(const model::Arguments& arguments, model::EvaluationContext& ctx) const override;
  model::ValueRef callInline(const model::ValueRef& a, const model::ValueRef& b,
                             model::EvaluationContext& ctx) const override;
  model::ValueRef callInline(const model::ValueRef& a, const model::ValueRef& b, const model::ValueRef& c,
                             model::EvaluationContext& ctx) const override;

  bool dispatchCanBeCached() const override { return function_->dispatchCanBeCached(); }
  bool readsArgument(std::size_t position) const override { return function_->readsArgument(position); }
  bool isPure(model::EvaluationContext& ctx) const override { return function_->isPure(ctx); }
  bool isOverloaded() const override { return function_->isOverloaded(); }
  std::string label() const override { return function_->label(); }
  parser::LocationRef location() const override { return function_->location(); }
  std::int32_t maxParams() const override { return function_->maxParams(); }
  std::int32_t minParams() const override { return function_->minParams(); }
  std::optional<std::string> name() const override { return function_->name(); }
  // The wrapped function's overloads, each wrapped alike (made with the wrapper, so that a dispatch
  // kept by identity finds them again).
  std::vector<model::FunctionValueRef> overloads() const override { return overloads_; }
  const std::vector<model::TypeRef>& parameterTypes() const override { return function_->parameterTypes(); }
  const std::vector<model::FunctionParamType>& functionParamTypes() const override {
    return function_->functionParamTypes();
  }
  const std::vector<model::FunctionParameter>& parameters() const override { return function_->parameters(); }
  bool paramsTypesRequiresMaterialize() const override { return function_->paramsTypesRequiresMaterialize(); }
  model::TypeRef returnType(model::EvaluationContext& ctx) const override { return function_->returnType(ctx); }
  model::TypeRef valueType(model::EvaluationContext& ctx) const override { return function_->valueType(ctx); }

 private:
  model::ValueRef coerced(model::ValueRef answer, model::EvaluationContext& ctx) const;

  model::FunctionValueRef function_;
  model::TypeRef result_;
  const parser::LocationCapable* place_;
  std::vector<model::FunctionValueRef> overloads_;
};

// The marked arguments of one call site, each with its place in the script (made by the compiler
// in the unit's arena, as the executor that holds them).
class CoercedResults {
 public:
  CoercedResults() = default;
  // `positions`: in the call, increasing; `places`: the written arguments' locations, one each.
  CoercedResults(const std::vector<std::int32_t>& positions, std::vector<parser::CorvLocationRef> places);

  bool empty() const noexcept { return arguments_.empty(); }
  // The values as `function` takes them (`given` of them written at the call, completed as
  // `FunctionValues::expandArguments` completes them), each marked one whose parameter declares a
  // function's result given as that function wrapped, or as an array (in memory) of its items so
  // given. Unchanged values are passed as they are.
  model::Arguments applied(const model::Arguments& values, std::size_t given, const model::FunctionValue& function,
                           ExecutionContext& ctx) const;

 private:
  class Place final : public parser::LocationCapable {
   public:
    explicit Place(parser::CorvLocationRef location) : location_(std::move(location)) {}
    parser::LocationRef location() const override { return location_; }
    // Kept by the unit's arena, never counted.
    const core::RefCounted* countedSelf() const noexcept override { return nullptr; }

   private:
    parser::CorvLocationRef location_;
  };
  struct Argument {
    std::size_t position;
    Place place;
  };
  std::vector<Argument> arguments_;
};

}  // namespace corvane::interpreted
