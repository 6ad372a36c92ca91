/*
 * Delegates to a held function value: each call form overridden here passes its arguments on
 * unchanged, and nearly all queries are answered by the same target. Two answers come from the
 * wrapper's own state, the location and the parameter list, both fixed during construction. The
 * transformation makes one wrapper for a function whose body is a native call, passing the
 * declared parameter names, and one for a native interceptor, passing none.
 */
#pragma once

// One binding of a built-in function to a script name (fun f(x) = native("...")): the shared
// built-in behind a small value of the binding's own, which carries the declared name and the
// location of the binding. The built-in object is never written, so bindings in other scripts,
// engines and threads see nothing of each other. Calls, defaults and types are the built-in's
// own; its parameters take the names the declaration gives them, so that a refused call names
// them as the script does.

#include <optional>
#include <string>
#include <vector>

#include "model/values/FunctionValue.h"

namespace corvane::interpreted {

class NativeBindingFunctionValue final : public model::FunctionValue {
 public:
  // `builtin` must not be null, since its parameters are copied here. The copy reads the member
  // `builtin_`, because the argument has already been moved from by then.
  NativeBindingFunctionValue(model::FunctionValueRef builtin, std::optional<std::string> name,
                             parser::LocationRef location, const std::vector<std::string>& declaredNames = {})
      : builtin_(std::move(builtin)), location_(std::move(location)), parameters_(builtin_->parameters()) {
    setDefaultName(std::move(name));
    // Names are matched by position up to the shorter list. With three parameters and declared
    // names a and b, the first two are renamed and the third keeps its name; a fourth declared
    // name would be ignored. Types and defaults in the copy stay as they were.
    for (std::size_t i = 0; i < parameters_.size() && i < declaredNames.size(); ++i) parameters_[i].name = declaredNames[i];
  }

  const model::FunctionValueRef& builtin() const noexcept { return builtin_; }
  parser::LocationRef location() const override { return location_; }

  using FunctionValue::call;
  using FunctionValue::callInline;
  // Overriding some overloads would hide the rest of the base's, so the using declarations above
  // keep those visible.
  model::ValueRef call(model::EvaluationContext& ctx) const override { return builtin_->call(ctx); }
  model::ValueRef call(const model::Arguments& arguments, model::EvaluationContext& ctx) const override {
    return builtin_->call(arguments, ctx);
  }
  model::ValueRef call(const model::ValueRef& a, model::EvaluationContext& ctx) const override {
    return builtin_->call(a, ctx);
  }
  model::ValueRef call(const model::ValueRef& a, const model::ValueRef& b, model::EvaluationContext& ctx) const override {
    return builtin_->call(a, b, ctx);
  }
  model::ValueRef call(const model::ValueRef& a, const model::ValueRef& b, const model::ValueRef& c,
                       model::EvaluationContext& ctx) const override {
    return builtin_->call(a, b, c, ctx);
  }
  model::ValueRef call(const model::ValueRef& a, const model::ValueRef& b, const model::ValueRef& c,
                       const model::ValueRef& d, model::EvaluationContext& ctx) const override {
    return builtin_->call(a, b, c, d, ctx);
  }
  // Forwards to `callInline`, not `call`, so the target's own inline path runs.
  model::ValueRef callInline(model::EvaluationContext& ctx) const override { return builtin_->callInline(ctx); }
  model::ValueRef callInline(const model::Arguments& arguments, model::EvaluationContext& ctx) const override {
    return builtin_->callInline(arguments, ctx);
  }
  model::ValueRef callInline(const model::ValueRef& a, const model::ValueRef& b,
                             model::EvaluationContext& ctx) const override {
    return builtin_->callInline(a, b, ctx);
  }
  model::ValueRef callInline(const model::ValueRef& a, const model::ValueRef& b, const model::ValueRef& c,
                             model::EvaluationContext& ctx) const override {
    return builtin_->callInline(a, b, c, ctx);
  }

  bool dispatchCanBeCached() const override { return builtin_->dispatchCanBeCached(); }
  const model::FunctionValue& boundFunction() const override { return builtin_->boundFunction(); }
  const std::vector<model::FunctionParamType>& functionParamTypes() const override {
    return builtin_->functionParamTypes();
  }
  bool isOverloaded() const override { return builtin_->isOverloaded(); }
  std::string label() const override { return builtin_->label(); }
  // The limits ignore how many names were declared: naming two parameters of a three-parameter
  // built-in does not change them.
  std::int32_t maxParams() const override { return builtin_->maxParams(); }
  std::int32_t minParams() const override { return builtin_->minParams(); }
  std::optional<std::string> name() const override { return builtin_->name(); }
  std::vector<model::FunctionValueRef> overloads() const override { return builtin_->overloads(); }
  const std::vector<model::TypeRef>& parameterTypes() const override { return builtin_->parameterTypes(); }
  // The renamed copy, returned by reference and so valid only while this wrapper lives.
  const std::vector<model::FunctionParameter>& parameters() const override { return parameters_; }
  bool paramsTypesRequiresMaterialize() const override { return builtin_->paramsTypesRequiresMaterialize(); }
  model::TypeRef returnType(model::EvaluationContext& ctx) const override { return builtin_->returnType(ctx); }
  model::TypeRef valueType(model::EvaluationContext& ctx) const override { return builtin_->valueType(ctx); }
  std::string toString() const override { return builtin_->toString(); }

 private:
  // Must stay declared before `parameters_`: members are initialised in declaration order, and
  // that one is copied through this.
  model::FunctionValueRef builtin_;
  parser::LocationRef location_;
  std::vector<model::FunctionParameter> parameters_;
  [[no_unique_address]] model::FunctionClassStamp<model::FunctionClass::NativeBindingFunctionValue> classStamp_{this};
};

}  // namespace corvane::interpreted
