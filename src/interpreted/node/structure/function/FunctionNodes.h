#pragma once

// The nodes whose evaluation yields a function value: a function literal or local function
// (a new value per evaluation), a module-level function (one value for the shared module frame),
// a native built-in fixed at compile time, and the decorator that wraps a function in its
// interceptor.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/AtomicSharedPtr.h"
#include "interpreted/FunctionInfo.h"
#include "interpreted/node/NodeLocation.h"
#include "interpreted/node/structure/function/DirectBody.h"
#include "interpreted/node/structure/function/ExecutionContextAwareFunctionValue.h"

namespace corvane::interpreted {

// What the two script function nodes share: the declaration and the value it makes over a frame.
// layout: where the compiler numbered the body's names for the function alone (FrameLayout), null
// where they are the defining frame's.
class FunctionDeclaration {
 public:
  FunctionDeclaration(std::vector<const FunctionParameterNode*>&& params, const ValueNode& body, const ValueNode* returnType,
                      bool paramsTypesRequiresMaterialize, std::optional<std::string>&& name, const FrameLayout* layout);

  const std::vector<const FunctionParameterNode*>& params() const noexcept { return params_; }
  const ValueNode& body() const noexcept { return *body_; }
  const ValueNode* returnType() const noexcept { return returnType_; }
  bool paramsTypesRequiresMaterialize() const noexcept { return paramsTypesRequiresMaterialize_; }
  const std::optional<std::string>& name() const noexcept { return name_; }
  const FrameLayout* layout() const noexcept { return layout_; }
  // The parameters without a default value, wherever they stand.
  std::int32_t minParams() const noexcept { return minParams_; }
  std::int32_t maxParams() const noexcept { return static_cast<std::int32_t>(params_.size()); }
  // Whether a call is pure (model::FunctionValue::isPure): the body is a pure expression over the
  // parameters (PureExpressions.h), every parameter is untyped with no default or a literal one,
  // and no return type is declared. Worked out at the first question, then kept.
  bool bodyIsPure(model::EvaluationContext& ctx) const;
  // The body's frameless form (DirectBody.h) when it has one and no return type is declared, else
  // null. Worked out once, at the first question (a value's first call: most declared functions of
  // a script are never called).
  const DirectBody* directBody() const {
    if (directKnown_.load(std::memory_order_acquire)) return direct_.get();
    workOutDirect();
    return direct_.get();
  }
  // Made with directBody, for a body that has no direct form.
  const DirectCall* directCall() const {
    if (!directKnown_.load(std::memory_order_acquire)) workOutDirect();
    return directCall_.get();
  }

 protected:
  // A value of the class of the parameter count over the frame, made by the node.
  // types: the records' types when known (FunctionDefinition::parameterTypes).
  // blocks: where the value is made (its own allocation when null).
  model::FunctionValueRef makeValue(const ValueNode& node, Descriptors parameters, Ref<Frame> frame,
                                    const std::vector<model::TypeRef>* types = nullptr,
                                    core::ObjectBlocks* blocks = nullptr) const;
  // Records of no parameters, shared.
  static const Descriptors& noParameters();

 private:
  std::vector<const FunctionParameterNode*> params_;
  const ValueNode* body_;
  const ValueNode* returnType_;
  bool paramsTypesRequiresMaterialize_;
  std::optional<std::string> name_;
  const FrameLayout* layout_;
  std::int32_t minParams_;
  // 0 not worked out yet, 1 pure, 2 not.
  mutable std::atomic<std::uint8_t> purity_{0};
  void workOutDirect() const;

  mutable std::once_flag directOnce_;
  // Set (release) once direct_ and directCall_ are made.
  mutable std::atomic<bool> directKnown_{false};
  mutable std::unique_ptr<const DirectBody> direct_;
  mutable std::unique_ptr<const DirectCall> directCall_;
};

// A function literal or local function: every evaluation makes a new value bound to the active
// frame. When the compiler found every default absent or a literal and every parameter type
// constant (paramsCanBeCached, constantTypes) the parameter records are made once, with the
// defaults as constants, and kept.
class DynamicFunctionNode final : public ValueNode, public FunctionDeclaration, public FunctionInfoCapable {
 public:
  DynamicFunctionNode(std::vector<const FunctionParameterNode*>&& params, const ValueNode& body, const ValueNode* returnType,
                      bool paramsTypesRequiresMaterialize, std::optional<std::string>&& name, bool paramsCanBeCached,
                      const FrameLayout* layout = nullptr)
      : FunctionDeclaration(std::move(params), body, returnType, paramsTypesRequiresMaterialize, std::move(name), layout),
        paramsCanBeCached_(paramsCanBeCached) {}

  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  bool shouldNotify() const override { return false; }
  // The stored location, else the body's.
  parser::CorvLocationRef location() const override {
    parser::CorvLocationRef stored = storedLocation();
    return stored ? stored : body().location();
  }
  FunctionInfo functionInfo() const override { return FunctionInfo{{maxParams()}, false}; }

  Descriptors calculateFunctionParams(ExecutionContext& ctx) const;
  bool paramsCanBeCached() const noexcept { return paramsCanBeCached_; }
  // Whether every parameter is untyped or typed by a constant type expression: a type that reads a
  // run or a call (a namespace prefix bound by a parameter, a schema, a reference) is built again at
  // every evaluation.
  static bool constantTypes(const std::vector<const FunctionParameterNode*>& params);
  std::vector<ProductElement> productElements() const override { return {&params(), &body(), returnType()}; }

 private:
  bool paramsCanBeCached_;
  mutable core::AtomicSharedPtr<const std::vector<FunctionParameter>> cachedParams_;
  [[no_unique_address]] NodeKindStamp<NodeKind::DynamicFunctionNode> kindStamp_{this};
};

// A function declared in a module's header. Evaluated in the module's shared frame it makes one
// value (under the node's lock) that every later evaluation there, from any run and thread, gets.
// Evaluated in any other frame (an executable module runs its header in each run's own frame) it
// makes a value over that frame, as a function literal does, and keeps nothing.
class StaticFunctionNode final : public ValueNode, public FunctionDeclaration, public FunctionInfoCapable {
 public:
  StaticFunctionNode(std::vector<const FunctionParameterNode*>&& params, const ValueNode& body, const ValueNode* returnType,
                     bool paramsTypesRequiresMaterialize, std::optional<std::string>&& name,
                     const FrameLayout* layout = nullptr)
      : FunctionDeclaration(std::move(params), body, returnType, paramsTypesRequiresMaterialize, std::move(name), layout) {}
  // The same with the parameter records every value takes, made by the compiler: parameters all
  // untyped and without defaults, whose records read no frame.
  StaticFunctionNode(std::vector<const FunctionParameterNode*>&& params, const ValueNode& body, const ValueNode* returnType,
                     std::optional<std::string>&& name, Descriptors records, const FrameLayout* layout = nullptr)
      : FunctionDeclaration(std::move(params), body, returnType, false, std::move(name), layout),
        records_(std::move(records)) {}

  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  // doExecute, a value over a frame other than a module's made in the blocks.
  model::ValueRef execute(ExecutionContext& ctx, core::ObjectBlocks& blocks) const;
  using ValueNode::execute;
  parser::CorvLocationRef location() const override {
    parser::CorvLocationRef stored = storedLocation();
    return stored ? stored : body().location();
  }
  FunctionInfo functionInfo() const override { return FunctionInfo{{maxParams()}, false}; }
  std::vector<ProductElement> productElements() const override { return {&params(), &body(), returnType()}; }
  // The records the compiler made for every value; null where each value's are made anew.
  const Descriptors& records() const noexcept { return records_; }

 private:
  // A value made for a module frame; kept (with every earlier one) as long as the node, so that a
  // reader never sees a freed one. The value keeps its frame alive, so frames compare by address.
  struct Built {
    const Frame* frame;
    model::FunctionValueRef value;
  };
  model::FunctionValueRef build(ExecutionContext& ctx, core::ObjectBlocks* blocks = nullptr) const;

  // Null: made at each build.
  Descriptors records_;
  mutable std::mutex lock_;
  mutable std::vector<std::unique_ptr<const Built>> built_;
  mutable std::atomic<const Built*> published_{nullptr};
  [[no_unique_address]] NodeKindStamp<NodeKind::StaticFunctionNode> kindStamp_{this};
};

// A function value fixed at compile time (a native built-in): answered as it is.
class LiteralFunctionValueNode final : public ValueNode, public FunctionInfoCapable {
 public:
  explicit LiteralFunctionValueNode(model::FunctionValueRef value) : value_(std::move(value)) {}
  model::ValueRef doExecute(ExecutionContext&) const override { return value_; }
  bool shouldNotify() const override { return false; }
  // The value's own source location, else UnknownLocation.
  parser::CorvLocationRef location() const override;
  // An overloaded built-in lists the count of each overload.
  FunctionInfo functionInfo() const override;
  const model::FunctionValueRef& value() const noexcept { return value_; }
  std::vector<ProductElement> productElements() const override { return {value_}; }

 private:
  model::FunctionValueRef value_;
  [[no_unique_address]] NodeKindStamp<NodeKind::LiteralFunctionValueNode> kindStamp_{this};
};

// Wraps the function of `function` in its interceptor: the interceptor node's value coerced to a
// function (the Function coercion's error otherwise), the annotation's arguments object and the
// function's name. The wrapper follows the function's shape (none to three parameters), else the
// general one. Its location is the interceptor annotation's.
class InterceptedCheckFunctionDecoratorNode final : public ValueNode, public FunctionInfoCapable {
 public:
  InterceptedCheckFunctionDecoratorNode(const ValueNode& function, const ValueNode& interceptor,
                                        const ValueNode& annotationArgs, std::string functionName);
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  // What the decorated node answers (nothing when it is not capable).
  FunctionInfo functionInfo() const override;
  std::vector<ProductElement> productElements() const override { return {function_, interceptor_, annotationArgs_}; }

 private:
  const ValueNode* function_;
  const ValueNode* interceptor_;
  const ValueNode* annotationArgs_;
  model::ValueRef functionName_;
  // The interceptor node as the location of its coercion.
  NodeLocation interceptorLocation_;
  [[no_unique_address]] NodeKindStamp<NodeKind::InterceptedCheckFunctionDecoratorNode> kindStamp_{this};
};

}  // namespace corvane::interpreted
