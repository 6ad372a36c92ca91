#pragma once

// Hand-built call trees (the script compiler comes later): a unit with one slot table, nodes that
// read slots and yield type values, parameter and function nodes, built-ins with a body given as
// a lambda, and a run over the table.

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/exception/ExecutionException.h"
#include "core/functions/BaseBinaryFunctionValue.h"
#include "core/functions/BaseUnaryFunctionValue.h"
#include "core/functions/WriteFunctionValue.h"
#include "interpreted/InterpreterFixtures.h"
#include "interpreted/node/executors/FunctionExecutor.h"
#include "interpreted/node/structure/function/FunctionNodes.h"
#include "model/types/Types.h"
#include "model/values/Content.h"

namespace corvane::interpreted::calls {

using model::TypeKind;
using model::TypeRef;
using model::ValueRef;

inline TypeRef kindType(TypeKind kind) { return model::RuntimeTypes::ref(kind); }

// A variable reference: the slot of the active frame (null when empty).
class SlotNode final : public ValueNode, public VariableReferenceCapable {
 public:
  explicit SlotNode(NameSlot slot) : slot_(std::move(slot)) {}
  ValueRef doExecute(ExecutionContext& ctx) const override {
    const ValueRef& value = ctx.executionStack().getVariable(slot_.slot);
    return value ? value : model::NullValue::instance();
  }
  const NameSlot& variable() const override { return slot_; }

 private:
  NameSlot slot_;
};

// A type literal that counts its evaluations.
class TypeValueNode final : public ValueNode {
 public:
  explicit TypeValueNode(TypeRef type) : value_(model::Types::typeValue(std::move(type))) {}
  ValueRef doExecute(ExecutionContext&) const override {
    ++evaluations;
    return value_;
  }
  bool shouldNotify() const override { return false; }
  mutable std::atomic<int> evaluations{0};

 private:
  ValueRef value_;
};

// A type that counts what it is asked to accept, standing in for a parameter type.
class CountingType final : public model::Type {
 public:
  explicit CountingType(model::TypeKind kind) : kind_(kind) {}
  bool accepts(const model::Value& value, model::EvaluationContext& ctx) const override {
    ++tests;
    return kindType(kind_)->accepts(value, ctx);
  }
  TypeRef baseType(model::EvaluationContext& ctx) const override { return kindType(kind_)->baseType(ctx); }
  model::ValueCoercerRef coercer(model::EvaluationContext& ctx) const override { return kindType(kind_)->coercer(ctx); }
  bool isNullable(model::EvaluationContext& ctx) const override { return kindType(kind_)->isNullable(ctx); }
  bool isStructuralType(model::EvaluationContext& ctx) const override { return kindType(kind_)->isStructuralType(ctx); }
  std::string name() const override { return kindType(kind_)->name(); }
  model::SchemaRef schema(model::EvaluationContext&) const override { return nullptr; }
  std::int32_t weight(model::EvaluationContext& ctx) const override { return kindType(kind_)->weight(ctx); }
  mutable std::atomic<int> tests{0};

 private:
  model::TypeKind kind_;
};

// A value not yet read: it shows as `shown`, and its materialised form is `whole`, so a test sees
// which of the two a function received.
class UnreadValue final : public model::Value {
 public:
  UnreadValue(ValueRef shown, ValueRef whole) : shown_(std::move(shown)), whole_(std::move(whole)) {}
  model::Number compareTo(const Value&, model::EvaluationContext&) const override { return model::Number(0); }
  model::Content evaluate(model::EvaluationContext& ctx) const override { return shown_->evaluate(ctx); }
  TypeRef valueType(model::EvaluationContext& ctx) const override { return shown_->valueType(ctx); }
  ValueRef materialize(model::EvaluationContext&) const override { return whole_; }
  parser::LocationRef location() const override { return parser::UnknownLocation::ref(); }

 private:
  ValueRef shown_;
  ValueRef whole_;
};

// Built-ins whose body is a lambda, at a location of their own.
class LambdaUnary final : public core::BaseUnaryFunctionValue {
 public:
  using Body = std::function<ValueRef(const ValueRef&, model::EvaluationContext&)>;
  LambdaUnary(TypeRef type, Body body, bool materialize = false)
      : type_(std::move(type)), body_(std::move(body)), materialize_(materialize) {}
  TypeRef R() const override { return type_; }
  parser::LocationRef location() const override { return fixtures::spanOf("scripts::Builtin", 1); }
  core::FunctionParameter rightParam() const override {
    return core::FunctionParameter{"value", type_, nullptr, materialize_};
  }
  ValueRef doExecute(const ValueRef& value, model::EvaluationContext& ctx) const override { return body_(value, ctx); }

 private:
  TypeRef type_;
  Body body_;
  bool materialize_;
};

class LambdaBinary final : public core::BaseBinaryFunctionValue {
 public:
  using Body = std::function<ValueRef(const ValueRef&, const ValueRef&, model::EvaluationContext&)>;
  LambdaBinary(TypeRef left, TypeRef right, Body body, bool cacheCoerced = true)
      : left_(std::move(left)), right_(std::move(right)), body_(std::move(body)), cacheCoerced_(cacheCoerced) {}
  TypeRef L() const override { return left_; }
  TypeRef R() const override { return right_; }
  parser::LocationRef location() const override { return fixtures::spanOf("scripts::Builtin", 1); }
  bool allowUseCachedOnCoerce(const TypeRef&, const TypeRef&) const override { return cacheCoerced_; }
  ValueRef doExecute(const ValueRef& a, const ValueRef& b, model::EvaluationContext& ctx) const override {
    return body_(a, b, ctx);
  }

 private:
  TypeRef left_;
  TypeRef right_;
  Body body_;
  bool cacheCoerced_;
};

// A unit of hand-made nodes over one slot table. Declare every slot before the first run.
struct CallWorld {
  NameSlot slot(const std::string& name) { return variables.createVariable(name); }
  SlotNode& read(const std::string& name) { return unit.make<SlotNode>(slot(name)); }
  TypeValueNode& type(TypeKind kind) { return unit.make<TypeValueNode>(kindType(kind)); }
  const FunctionParameterNode& param(const std::string& name, TypeKind kind = TypeKind::Any,
                                     const ValueNode* defaultValue = nullptr, bool materialize = false) {
    return unit.make<FunctionParameterNode>(slot(name), type(kind), defaultValue, materialize, false);
  }
  DynamicFunctionNode& function(std::vector<const FunctionParameterNode*> params, const ValueNode& body,
                                std::optional<std::string> name = std::nullopt, bool cacheable = false) {
    return unit.make<DynamicFunctionNode>(std::move(params), body, nullptr, false, std::move(name), cacheable);
  }
  // A run of the unit under the evaluation context.
  Ref<ExecutionContext> run(model::EvaluationContext& ctx) const {
    ExecutionContext::Parameters parameters;
    parameters.variableTable = &variables;
    parameters.evaluationContext = &ctx;
    return ExecutionContext::create(std::move(parameters));
  }

  fixtures::HandUnit unit;
  VariableTable variables;
};

// The names of the calls an error's script stack records, innermost first.
inline std::vector<std::string> callsOf(const core::ExecutionException& error) {
  std::vector<std::string> names;
  for (const auto& entry : error.corvStacktrace().entries()) {
    if (const auto* call = std::get_if<core::FunctionCall>(&entry)) names.push_back(call->name);
  }
  return names;
}

// The value's text as the language writes it.
inline std::string textOf(const ValueRef& value, model::EvaluationContext& ctx) {
  return core::WriteFunctionValue::toCvString(*value, true, ctx);
}

// The message of what the body raises, or "no failure".
template <class Body>
std::string failureOf(Body&& body) {
  try {
    body();
  } catch (const parser::LocatableException& e) {
    return e.message();
  }
  return "no failure";
}

}  // namespace corvane::interpreted::calls
