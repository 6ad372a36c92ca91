#pragma once

// Script functions as values. A value keeps the frame it was made in and, at every call, runs the
// body in a new frame whose slots are a copy of that frame's, made at call time (of the slots of
// the function's layout alone, where it has one): the body sees every value stored in the defining
// frame until then (the slot holding the function itself, so a local function can call itself),
// and a call's writes stay its own. An inline call binds the arguments into the active frame
// instead (callers that made that frame from the defining one); a function with a layout, whose
// slots are not the defining frame's, is called in a frame of its own then.
//
// Six classes share the behaviour: one per built-in shape of zero to four parameters, so that a
// call of that count passes the values without an argument array, and the general one. Values
// must not outlive their compiled unit (their body and parameter nodes live in its arena).
//
// A call on the interpreter's path keeps its frame when nothing else holds it at the end (no
// function, lazy value or iterator made in the call captured it): the slots are set back to the
// defining frame's and the next call of the value in the same run starts from that frame instead
// of a new copy, which is what a callback called once per item pays most of. A value holds at
// most one such frame; calls that find none (recursion, other threads) make their own. A lambda
// made at each call hands its kept frame to its defining frame for the next such lambda, and a
// module function's call frame that a lambda still held comes back when that lambda goes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "core/functions/BaseBinaryFunctionValue.h"
#include "core/functions/BaseQuaternaryFunctionValue.h"
#include "core/functions/BaseTernaryFunctionValue.h"
#include "core/functions/BaseUnaryFunctionValue.h"
#include "core/functions/EmptyFunctionValue.h"
#include "interpreted/Frame.h"
#include "interpreted/ValueNode.h"
#include "interpreted/node/structure/function/FunctionParameterNode.h"

namespace corvane::core {
class ObjectBlocks;
}  // namespace corvane::core

namespace corvane::interpreted {

using model::Arguments;
using model::EvaluationContext;
using model::FunctionParameter;
using model::TypeRef;
using model::ValueRef;
using Descriptors = std::shared_ptr<const std::vector<FunctionParameter>>;

// The run's interpreter context when the context is one (exactly), else null.
inline ExecutionContext* asExecutionContext(EvaluationContext& ctx) noexcept {
  return core::dynCast<ExecutionContext>(&ctx);
}

// The type a type value holds; InternalErrorException at the node for any other value.
TypeRef typeOfTypeValue(const ValueRef& value, const parser::CorvLocationCapable& node, EvaluationContext& ctx);

// A default value evaluated in the frame active when the parameter records were made, or rather in
// a copy of it, so that neither a shared module frame nor a frame in the middle of a call is
// written. The copy runs on the caller's stack (and so joins the caller's run); under a context
// that is not the interpreter's, under a new context over the copy.
class FrameValueProvider final : public model::ValueProvider {
 public:
  FrameValueProvider(const ValueNode& node, Ref<Frame> frame) : node_(&node), frame_(std::move(frame)) {}
  ValueRef value(EvaluationContext& ctx) const override;

 private:
  const ValueNode* node_;
  Ref<Frame> frame_;
};

// How calculateParams provides default values: evaluated in the active frame at each use, or, for
// records kept by the function node (every default a literal), evaluated once now and kept as a
// constant, so that kept records hold no frame of any run.
enum class DefaultValues : bool { InActiveFrame, AsConstants };

// The parameter records of the nodes: each type node evaluated now, under the context.
std::vector<FunctionParameter> calculateParams(const std::vector<const FunctionParameterNode*>& nodes,
                                               ExecutionContext& ctx, DefaultValues defaults);

class DirectBody;
class DirectCall;
class FunctionDeclaration;

inline const std::optional<std::string> kUnnamedFunction;

// What a script function value is made of. The parameter nodes and records are in parameter order.
struct FunctionDefinition {
  Descriptors parameters;
  // The records' types in order, where they are known when the value is made (a list that outlives
  // the value); null: listed from the records on the first request.
  const std::vector<TypeRef>* parameterTypes = nullptr;
  const std::vector<const FunctionParameterNode*>* paramNodes = nullptr;
  const ValueNode* body = nullptr;
  const ValueNode* returnTypeNode = nullptr;
  // The node or directive that made the value: the value's and its frames' location.
  const parser::CorvLocationCapable* definingNode = nullptr;
  // The declaration the node holds (its purity, its body's frameless forms: DirectBody.h), when a
  // function node made the value.
  const FunctionDeclaration* declaration = nullptr;
  // The slots of the call frames when the body is numbered for the function alone (FrameLayout);
  // null: a call frame is a copy of the whole defining frame.
  const FrameLayout* layout = nullptr;
  // The name, held by the defining node (which outlives the value, as the body does).
  const std::optional<std::string>* name = &kUnnamedFunction;
  std::int32_t minParams = 0;
  bool paramsTypesRequiresMaterialize = false;
};

class ExecutionContextAwareFunctionValue {
 public:
  virtual ~ExecutionContextAwareFunctionValue() = default;
  virtual const Ref<Frame>& functionContextFrame() const noexcept = 0;
};

// A script function of the given built-in shape: the shared members and the two call forms over
// the argument values, which the classes below route their shape's entries to.
template <class Shape>
class ContextAwareFunction : public Shape,
                             public ExecutionContextAwareFunctionValue,
                             public FrameBoundValue,
                             private FrameHome {
 public:
  ~ContextAwareFunction() override;
  const Ref<Frame>& functionContextFrame() const noexcept final { return frame_; }
  const Frame* boundFrame() const noexcept final { return frame_.get(); }
  Frame* keptFrame() const noexcept final { return spare_.load(std::memory_order_acquire); }
  const std::vector<FunctionParameter>& parameters() const final { return *definition_.parameters; }
  const std::vector<TypeRef>& parameterTypes() const final {
    return definition_.parameterTypes ? *definition_.parameterTypes : Shape::parameterTypes();
  }
  std::int32_t minParams() const final { return definition_.minParams; }
  std::optional<std::string> name() const final { return *definition_.name; }
  parser::LocationRef location() const final { return definition_.definingNode->location(); }
  bool paramsTypesRequiresMaterialize() const final { return definition_.paramsTypesRequiresMaterialize; }
  bool dispatchCanBeCached() const final { return true; }
  bool isOverloaded() const final { return false; }
  bool readsArgument(std::size_t position) const final {
    const std::vector<const FunctionParameterNode*>& nodes = *definition_.paramNodes;
    return position >= nodes.size() || !nodes[position]->unread();
  }
  // Evaluated in the defining frame at every request; null without a declared return type.
  TypeRef returnType(EvaluationContext& ctx) const final;
  // The declaration's bodyIsPure, under the interpreter's context of a run without listeners (they
  // would hear every node).
  bool isPure(EvaluationContext& ctx) const final;
  // The direct body's number key (DirectBody::wholeNumber), where invoke would run that body.
  bool wholeNumberAnswer(const ValueRef& argument, std::int64_t& result, EvaluationContext& ctx) const final;
  // The direct body's held text (DirectBody::heldText), where invoke would run that body.
  bool heldTextAnswer(const model::HeldValues& holder, std::uint32_t position, std::string_view& text,
                      EvaluationContext& ctx) const final;
  // The direct body's truth (DirectBody::truth), where invoke would run that body.
  bool truthAnswer(const ValueRef& argument, bool& result, EvaluationContext& ctx) const final;
  // The direct body's object handed to the sink (DirectBody::written), where invoke would run that body.
  bool writtenAnswer(const ValueRef& argument, model::MemberSink& sink, ValueRef& made, EvaluationContext& ctx) const final;
  // The direct body's answers without their per-call guards.
  const model::FramelessAnswers* framelessAnswers() const noexcept final;

  const FunctionDefinition& definition() const noexcept { return definition_; }

 protected:
  ContextAwareFunction(FunctionDefinition definition, Ref<Frame> frame, bool frameNamedByLabel)
      : definition_(std::move(definition)), frame_(std::move(frame)), frameNamedByLabel_(frameNamedByLabel) {}

  const FunctionParameter& param(std::size_t i) const { return (*definition_.parameters)[i]; }
  // The body in a new frame copied from the defining one, the arguments bound in order.
  ValueRef invoke(std::span<const ValueRef* const> arguments, EvaluationContext& ctx) const;
  // The body in the active frame, the arguments bound into it; a new frame when the context is
  // not the interpreter's or the function has a layout.
  ValueRef invokeInline(std::span<const ValueRef* const> arguments, EvaluationContext& ctx) const;

 private:
  void bind(Frame& frame, std::span<const ValueRef* const> arguments, EvaluationContext& ctx) const;
  Ref<Frame> newFrame() const;
  // The kept frame, made again a fresh child of the defining frame, when it belongs to the run a
  // new child would join; else null.
  Ref<Frame> reusedFrame(ExecutionContext& run) const;
  // Keeps the frame of a finished call for the next one when nothing else holds it; a frame still
  // held comes back when its last holder lets go (Frame::setHome), for a value made in a module's
  // frame (a module's function, which outlives the values its calls make).
  void keepForReuse(Ref<Frame> frame) const;
  void takeBackFrame(Ref<Frame> frame) const noexcept final;
  // Empties the frame's parameter slots and keeps it as the spare, unless one is kept.
  void keepAsSpare(Ref<Frame> frame) const noexcept;
  // The frame as the spare when the place is empty (one atomic step), else let go.
  void putSpare(Ref<Frame> frame) const noexcept;
  // Whether the kept frame is handed to the defining frame when this value goes, and taken from
  // there by the next value of the same node (Frame::keepChildFrame): frames named by the node's
  // declaration alone.
  bool reusesChildFrames() const noexcept { return definition_.declaration && !frameNamedByLabel_; }
  // The declaration's frameless forms of the body; null without a declaration.
  const DirectBody* direct() const;
  const DirectCall* directCall() const;

  FunctionDefinition definition_;
  Ref<Frame> frame_;
  bool frameNamedByLabel_;
  // One count of the kept frame, or null; taken and put back atomically.
  mutable std::atomic<Frame*> spare_{nullptr};
};

class EmptyFunctionExecutionContextAwareFunction final : public ContextAwareFunction<core::EmptyFunctionValue> {
 public:
  EmptyFunctionExecutionContextAwareFunction(FunctionDefinition definition, Ref<Frame> frame)
      : ContextAwareFunction(std::move(definition), std::move(frame), false) {}
  ValueRef doExecute(EvaluationContext& ctx) const override { return invoke({}, ctx); }
  ValueRef doExecuteInline(EvaluationContext& ctx) const override { return invokeInline({}, ctx); }
};

class UnaryFunctionExecutionContextAwareFunction final : public ContextAwareFunction<core::BaseUnaryFunctionValue> {
 public:
  UnaryFunctionExecutionContextAwareFunction(FunctionDefinition definition, Ref<Frame> frame)
      : ContextAwareFunction(std::move(definition), std::move(frame), false) {}
  TypeRef R() const override { return param(0).type; }
  FunctionParameter rightParam() const override { return param(0); }
  std::string rightParamName() const override { return param(0).name; }
  core::DefaultValue rightDefaultValue() const override { return param(0).defaultValue; }
  ValueRef doExecute(const ValueRef& value, EvaluationContext& ctx) const override {
    const ValueRef* arguments[] = {&value};
    return invoke(arguments, ctx);
  }
  // What the shape's call does (doExecute), one virtual step fewer.
  using core::BaseUnaryFunctionValue::call;
  ValueRef call(const ValueRef& value, EvaluationContext& ctx) const override {
    const ValueRef* arguments[] = {&value};
    return invoke(arguments, ctx);
  }
  ValueRef doExecuteInline(const ValueRef& value, EvaluationContext& ctx) const override {
    const ValueRef* arguments[] = {&value};
    return invokeInline(arguments, ctx);
  }
};

class BinaryFunctionExecutionContextAwareFunction final : public ContextAwareFunction<core::BaseBinaryFunctionValue> {
 public:
  BinaryFunctionExecutionContextAwareFunction(FunctionDefinition definition, Ref<Frame> frame)
      : ContextAwareFunction(std::move(definition), std::move(frame), false) {}
  TypeRef L() const override { return param(0).type; }
  TypeRef R() const override { return param(1).type; }
  FunctionParameter leftParam() const override { return param(0); }
  FunctionParameter rightParam() const override { return param(1); }
  std::string leftParamName() const override { return param(0).name; }
  std::string rightParamName() const override { return param(1).name; }
  core::DefaultValue leftDefaultValue() const override { return param(0).defaultValue; }
  core::DefaultValue rightDefaultValue() const override { return param(1).defaultValue; }
  // A call site may keep a choice of a script function that needed conversions.
  bool allowUseCachedOnCoerce(const TypeRef&, const TypeRef&) const override { return true; }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override {
    const ValueRef* arguments[] = {&left, &right};
    return invoke(arguments, ctx);
  }
  // What the shape's call does (doExecute), one virtual step fewer.
  using core::BaseBinaryFunctionValue::call;
  ValueRef call(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override {
    const ValueRef* arguments[] = {&left, &right};
    return invoke(arguments, ctx);
  }
  ValueRef doExecuteInline(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override {
    const ValueRef* arguments[] = {&left, &right};
    return invokeInline(arguments, ctx);
  }
};

// An inline call takes exactly the first three values, without defaults: a shorter array raises
// NotEnoughArgumentsException before anything is bound.
class TernaryFunctionExecutionContextAwareFunction final
    : public ContextAwareFunction<core::BaseTernaryFunctionValue> {
 public:
  TernaryFunctionExecutionContextAwareFunction(FunctionDefinition definition, Ref<Frame> frame)
      : ContextAwareFunction(std::move(definition), std::move(frame), false) {}
  using ContextAwareFunction::callInline;
  TypeRef First() const override { return param(0).type; }
  TypeRef Second() const override { return param(1).type; }
  TypeRef Third() const override { return param(2).type; }
  FunctionParameter firstParam() const override { return param(0); }
  FunctionParameter secondParam() const override { return param(1); }
  FunctionParameter thirdParam() const override { return param(2); }
  core::DefaultValue firstDefaultValue() const override { return param(0).defaultValue; }
  core::DefaultValue secondDefaultValue() const override { return param(1).defaultValue; }
  core::DefaultValue thirdDefaultValue() const override { return param(2).defaultValue; }
  ValueRef callInline(const Arguments& arguments, EvaluationContext& ctx) const override;
  ValueRef doExecute(const ValueRef& a, const ValueRef& b, const ValueRef& c, EvaluationContext& ctx) const override {
    const ValueRef* arguments[] = {&a, &b, &c};
    return invoke(arguments, ctx);
  }
  ValueRef doExecuteInline(const ValueRef& a, const ValueRef& b, const ValueRef& c,
                           EvaluationContext& ctx) const override {
    const ValueRef* arguments[] = {&a, &b, &c};
    return invokeInline(arguments, ctx);
  }
};

class QuaternaryFunctionExecutionContextAwareFunction final
    : public ContextAwareFunction<core::BaseQuaternaryFunctionValue> {
 public:
  QuaternaryFunctionExecutionContextAwareFunction(FunctionDefinition definition, Ref<Frame> frame)
      : ContextAwareFunction(std::move(definition), std::move(frame), false) {}
  TypeRef First() const override { return param(0).type; }
  TypeRef Second() const override { return param(1).type; }
  TypeRef Third() const override { return param(2).type; }
  TypeRef Forth() const override { return param(3).type; }
  FunctionParameter firstParam() const override { return param(0); }
  FunctionParameter secondParam() const override { return param(1); }
  FunctionParameter thirdParam() const override { return param(2); }
  FunctionParameter forthParam() const override { return param(3); }
  core::DefaultValue firstDefaultValue() const override { return param(0).defaultValue; }
  core::DefaultValue secondDefaultValue() const override { return param(1).defaultValue; }
  core::DefaultValue thirdDefaultValue() const override { return param(2).defaultValue; }
  core::DefaultValue forthDefaultValue() const override { return param(3).defaultValue; }
  ValueRef doExecute(const ValueRef& a, const ValueRef& b, const ValueRef& c, const ValueRef& d,
                     EvaluationContext& ctx) const override {
    const ValueRef* arguments[] = {&a, &b, &c, &d};
    return invoke(arguments, ctx);
  }
  ValueRef doExecuteInline(const ValueRef& a, const ValueRef& b, const ValueRef& c, const ValueRef& d,
                           EvaluationContext& ctx) const override {
    const ValueRef* arguments[] = {&a, &b, &c, &d};
    return invokeInline(arguments, ctx);
  }
};

// Any other count (and every type function). Its frames are named by the label
// ("AnonymousFunction" without a name); an argument array shorter than the parameters raises
// NotEnoughArgumentsException.
class DefaultExecutionContextAwareFunction final : public ContextAwareFunction<model::BaseFunctionValue> {
 public:
  DefaultExecutionContextAwareFunction(FunctionDefinition definition, Ref<Frame> frame, std::int32_t maxParams)
      : ContextAwareFunction(std::move(definition), std::move(frame), true), maxParams_(maxParams) {}
  std::int32_t maxParams() const override { return maxParams_; }
  ValueRef doCall(const Arguments& arguments, EvaluationContext& ctx) const override;
  ValueRef doCallInline(const Arguments& arguments, EvaluationContext& ctx) const override;

 private:
  std::int32_t maxParams_;
};

// The value class of the parameter count: the fixed shapes up to four parameters, else the
// general one; made in the blocks when given.
model::FunctionValueRef makeExecutionContextAwareFunction(FunctionDefinition definition, Ref<Frame> frame,
                                                          core::ObjectBlocks* blocks = nullptr);

// The value as a FrameBoundValue, or null: the classes above told by their type first (the cross
// cast searches their whole hierarchy, about a thousand instructions), any other by the cast.
const FrameBoundValue* frameBoundOf(const model::Value* value);

}  // namespace corvane::interpreted
