#pragma once

// Stand-ins for the parts of an executable tree that other subsystems build (the script compiler
// makes these for real): function literals that bind parameter slots in a child frame, operator
// and call executors over small overload tables, and a key selector answering SelectionResult.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/exception/DataFormatExceptions.h"
#include "core/exception/FunctionCallExceptions.h"
#include "core/functions/WriteFunctionValue.h"
#include "interpreted/InterpreterFixtures.h"
#include "interpreted/node/executors/FunctionExecutor.h"
#include "interpreted/node/selectors/SelectionNodes.h"
#include "interpreted/node/variables/VariableReferenceNode.h"
#include "model/structure/ObjectSeq.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/Content.h"
#include "model/values/FunctionValue.h"
#include "model/values/NumberValue.h"
#include "support/TestContexts.h"
#include "support/ValueFixtures.h"

namespace corvane::interpreted::fixtures {

class HandFunctionNode;

// A function value bound to the frame it was made in: call runs the body in a child of that frame
// with the arguments in the parameter slots; callInline runs it in the active frame.
class HandFunctionValue final : public model::FunctionValue {
 public:
  HandFunctionValue(const HandFunctionNode& node, Ref<Frame> frame) : node_(&node), frame_(std::move(frame)) {}
  using model::FunctionValue::call;
  using model::FunctionValue::callInline;
  model::ValueRef call(const model::Arguments& arguments, model::EvaluationContext& ctx) const override;
  model::ValueRef callInline(const model::Arguments& arguments, model::EvaluationContext& ctx) const override;
  std::int32_t maxParams() const override;
  std::int32_t minParams() const override { return maxParams(); }
  const std::vector<model::FunctionParameter>& parameters() const override;
  parser::LocationRef location() const override { return parser::UnknownLocation::ref(); }

 private:
  const HandFunctionNode* node_;
  Ref<Frame> frame_;
};

class HandFunctionNode final : public ValueNode {
 public:
  HandFunctionNode(std::vector<std::int32_t> parameterSlots, const ValueNode& body)
      : slots_(std::move(parameterSlots)), body_(&body) {
    for (std::size_t i = 0; i < slots_.size(); ++i)
      parameters_.push_back(model::FunctionParameter{"p" + std::to_string(i),
                                                     model::RuntimeTypes::ref(model::TypeKind::Any), nullptr});
  }
  model::ValueRef doExecute(ExecutionContext& ctx) const override {
    return makeRef<const HandFunctionValue>(*this, Ref<Frame>(&ctx.executionStack().activeFrame()));
  }
  bool shouldNotify() const override { return false; }
  const std::vector<std::int32_t>& slots() const noexcept { return slots_; }
  const ValueNode& body() const noexcept { return *body_; }
  const std::vector<model::FunctionParameter>& parameters() const noexcept { return parameters_; }

 private:
  std::vector<std::int32_t> slots_;
  const ValueNode* body_;
  std::vector<model::FunctionParameter> parameters_;
};

inline model::ValueRef HandFunctionValue::call(const model::Arguments& arguments, model::EvaluationContext& ctx) const {
  auto& run = dynamic_cast<ExecutionContext&>(ctx);
  Frame::Pairs pairs;
  for (std::size_t i = 0; i < node_->slots().size() && i < arguments.size(); ++i)
    pairs.emplace_back(node_->slots()[i], arguments[i]);
  run.executionStack().pushFrame(frame_->child(pairs, *node_, std::string("fn")));
  struct Drop {
    ExecutionThreadStack& stack;
    ~Drop() { stack.dropFrame(); }
  } drop{run.executionStack()};
  return node_->body().execute(run);
}

inline model::ValueRef HandFunctionValue::callInline(const model::Arguments&, model::EvaluationContext& ctx) const {
  return node_->body().execute(dynamic_cast<ExecutionContext&>(ctx));
}

inline std::int32_t HandFunctionValue::maxParams() const { return static_cast<std::int32_t>(node_->slots().size()); }
inline const std::vector<model::FunctionParameter>& HandFunctionValue::parameters() const { return node_->parameters(); }

// An operator over numbers; any other operands are refused like an overload set refuses them.
class NumberOperator final : public BinaryExecutor {
 public:
  using Apply = std::function<model::Number(const model::Number&, const model::Number&)>;
  NumberOperator(std::string name, Apply apply, parser::CorvLocationRef location = nullptr)
      : BinaryExecutor(std::move(location)), name_(std::move(name)), apply_(std::move(apply)) {}

  model::ValueRef executeBinary(const model::ValueRef& a, const model::ValueRef& b, ExecutionContext& ctx) const override {
    ++calls;
    const model::Content left = a->evaluate(ctx);
    const model::Content right = b->evaluate(ctx);
    if (!left.is<model::Number>() || !right.is<model::Number>()) {
      throw core::UnexpectedFunctionCallTypesException(location(), name_, {a, b}, {});
    }
    return model::NumberValue::apply(apply_(left.as<model::Number>(), right.as<model::Number>()));
  }
  model::ValueRef execute(const model::Arguments& arguments, ExecutionContext& ctx) const override {
    return executeBinary(arguments.at(0), arguments.at(1), ctx);
  }
  std::string name(ExecutionContext&) const override { return name_; }
  mutable int calls = 0;

 private:
  std::string name_;
  Apply apply_;
};

inline NumberOperator minusOperator(parser::CorvLocationRef location = nullptr) {
  return NumberOperator("-", [](const model::Number& a, const model::Number& b) { return a - b; },
                        std::move(location));
}

// A call executor of a known function value: it calls the function and, like the script's call
// executors, adds its one stack entry to an execution error of the call.
class CallingExecutor final : public DefaultExecutor {
 public:
  CallingExecutor(std::string name, model::FunctionValueRef function, parser::CorvLocationRef location)
      : DefaultExecutor(std::move(location)), name_(std::move(name)), function_(std::move(function)) {}
  model::ValueRef execute(const model::Arguments& arguments, ExecutionContext& ctx) const override {
    ++calls;
    try {
      return function_->call(arguments, ctx);
    } catch (core::ExecutionException& failure) {
      failure.addCallToStacktrace(callLocation(), name_);
      throw;
    }
  }
  std::string name(ExecutionContext&) const override { return name_; }
  mutable int calls = 0;

 private:
  std::string name_;
  model::FunctionValueRef function_;
};

// The key selection of objects: null has no keys (a strict selection over null), an object
// without the key has none.
class KeySelector final : public BinarySelectorExecutor, public parser::LocationCapable {
 public:
  explicit KeySelector(parser::LocationRef location) : location_(std::move(location)) {}
  SelectedValue select(const model::ValueRef& lhs, const model::ValueRef& rhs, model::EvaluationContext& ctx) const override {
    ++selections;
    if (model::RuntimeTypes::get(model::TypeKind::Null).accepts(*lhs, ctx)) {
      return core::SelectionFailure::strictSelectionOverNull(location_);
    }
    const model::ObjectSeqRef members = lhs->evaluate(ctx).as<model::ObjectSeqRef>();
    if (std::optional<model::KeyValuePair> pair = members->selectKeyValue(*rhs, ctx)) return pair->value();
    return core::SelectionFailure::keyNotFound(location_, model::ObjectSeq::nameOf(*rhs, ctx));
  }
  parser::LocationRef location() const override { return location_; }
  mutable int selections = 0;

 private:
  parser::LocationRef location_;
};

// A test that builds trees in a unit and runs them in a run's context whose root frame has a
// slot per variable name.
class ExpressionTest : public corvane::testing::ValueTest {
 public:
  // The slot of a name (made on first use).
  NameSlot slot(const std::string& name) { return variables_.createVariable(name); }
  // The slot of an imported module's name in the module table (made on first use).
  NameSlot moduleSlot(const std::string& name) { return modules_.createVariable(name); }
  ExecutionContext& run() {
    if (!run_) run_ = runUnder(*context.context);
    return *run_;
  }
  // A new run of the unit under another evaluation context (with services of its own).
  Ref<ExecutionContext> runUnder(model::EvaluationContext& evaluation) {
    ExecutionContext::Parameters parameters;
    parameters.evaluationContext = &evaluation;
    parameters.variableTable = &variables_;
    parameters.moduleTable = &modules_;
    parameters.notifications = notifications_;
    return ExecutionContext::create(std::move(parameters));
  }
  // Runs of the unit for threads, each under an evaluation context of its own.
  fixtures::ThreadRuns threadRuns(std::size_t count) {
    return fixtures::ThreadRuns(count, [this](model::EvaluationContext& evaluation) { return runUnder(evaluation); });
  }
  void set(const std::string& name, model::ValueRef value) { run().executionStack().setVariable(slot(name).slot, std::move(value)); }
  VariableReferenceNode& ref(const std::string& name) { return unit.make<VariableReferenceNode>(slot(name)); }
  // Listeners hear the runs made after this call.
  std::shared_ptr<EventLog> listen() {
    auto log = std::make_shared<EventLog>();
    listener_ = std::make_shared<RecordingListener>("L", log);
    notifications_ = NotificationManager::apply({listener_});
    run_ = nullptr;
    return log;
  }
  model::ValueRef lastPosted() const { return listener_->lastValue; }
  // The value's text, read-once values read (under the run, which lazy results may call back into).
  std::string text(const model::ValueRef& value) { return text(value, run()); }
  // The same under a given run (a thread's own: the fixture's run is not shared between threads).
  static std::string text(const model::ValueRef& value, ExecutionContext& under) {
    return core::WriteFunctionValue::toCvString(*value->materialize(under), true, under);
  }
  LambdaNode& failing(std::string message) {
    return unit.lambda([message](ExecutionContext&) -> model::ValueRef {
      throw core::UserException(parser::UnknownLocation::ref(), message);
    }, "Failing");
  }

  HandUnit unit;

 private:
  VariableTable variables_;
  VariableTable modules_;
  std::shared_ptr<const NotificationManager> notifications_;
  std::shared_ptr<RecordingListener> listener_;
  Ref<ExecutionContext> run_;
};

inline bool sameLocation(const parser::LocationRef& a, const parser::LocationRef& b) {
  return static_cast<const parser::CorvLocation&>(*a).equals(static_cast<const parser::CorvLocation&>(*b));
}

// The message of the failure the body raises, "" when it raises none.
template <class Body>
std::string failureText(Body&& body) {
  try {
    body();
  } catch (const parser::LocatableException& failure) {
    return failure.message();
  }
  return "";
}

}  // namespace corvane::interpreted::fixtures
