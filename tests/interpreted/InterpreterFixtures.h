#pragma once

// Small executable trees built by hand (the script compiler comes later): nodes whose evaluation
// is a function, a unit that owns them with a located syntax tree, a recording listener and a
// recording CPU-limit service, and a recording function value.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/Arena.h"
#include "core/functions/BaseUnaryFunctionValue.h"
#include "interpreted/ExecutableCorv.h"
#include "interpreted/ValueNode.h"
#include "interpreted/node/header/HeaderNode.h"
#include "interpreted/node/structure/DocumentNode.h"
#include "model/ServiceManager.h"
#include "model/service/CpuLimitService.h"
#include "model/types/RuntimeTypes.h"
#include "module/ResourceManager.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/structure/DocumentNode.h"
#include "parser/location/CorvLocation.h"
#include "support/ValueFixtures.h"

namespace corvane::interpreted::fixtures {

// A node that evaluates a function; whether it notifies is given.
class LambdaNode final : public ValueNode {
 public:
  using Body = std::function<model::ValueRef(ExecutionContext&)>;
  explicit LambdaNode(Body body, bool notifies = true, std::string name = "LambdaNode")
      : body_(std::move(body)), notifies_(notifies), name_(std::move(name)) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override { return body_(ctx); }
  bool shouldNotify() const override {
    ++shouldNotifyCalls;
    return notifies_;
  }
  std::string productPrefix() const override { return name_; }
  mutable int shouldNotifyCalls = 0;

 private:
  Body body_;
  bool notifies_;
  std::string name_;
};

// The location of a one-character span of the resource.
inline parser::CorvLocationRef spanOf(const std::string& resource, int index = 0) {
  return parser::CorvLocation::make(parser::SimpleParserPosition::make(index, 1, index + 1, nullptr),
                                    parser::SimpleParserPosition::make(index + 1, 1, index + 2, nullptr),
                                    parser::ResourceIdentifier(resource));
}

// A compiled unit made by hand: the syntax tree (an empty document located at the resource) and
// the arena of its executable nodes.
struct HandUnit {
  explicit HandUnit(const std::string& resource = "scripts::Main")
      : tree(std::make_shared<core::Arena>()), nodes(std::make_shared<core::Arena>()) {
    ast = tree->make<parser::DocumentNode>(tree->make<parser::HeaderNode>(parser::DirectiveNodes{}), nullptr);
    ast->_location(spanOf(resource));
  }
  template <class T, class... Args>
  T& make(Args&&... args) {
    return *nodes->make<T>(std::forward<Args>(args)...);
  }
  LambdaNode& lambda(LambdaNode::Body body, std::string name = "LambdaNode", bool notifies = true) {
    return make<LambdaNode>(std::move(body), notifies, std::move(name));
  }
  LambdaNode& constant(model::ValueRef value, std::string name = "ConstantNode") {
    return lambda([value](ExecutionContext&) { return value; }, std::move(name));
  }

  std::shared_ptr<core::Arena> tree;
  std::shared_ptr<core::Arena> nodes;
  parser::DocumentNode* ast;
};

// Events of listeners and services, in the order they happened.
struct EventLog {
  void add(std::string event) {
    std::lock_guard guard(lock);
    events.push_back(std::move(event));
  }
  std::vector<std::string> take() {
    std::lock_guard guard(lock);
    return std::exchange(events, {});
  }
  std::mutex lock;
  std::vector<std::string> events;
};

class RecordingListener final : public CorvExecutionListener {
 public:
  RecordingListener(std::string name, std::shared_ptr<EventLog> log) : name_(std::move(name)), log_(std::move(log)) {}

  void onExecutionStarted(const ExecutableCorv&, model::EvaluationContext&) override {
    log_->add(name_ + " start");
    if (failStart) throw std::runtime_error(name_ + " refuses to start");
  }
  void onExecutionEnded(const ExecutableCorv&, model::EvaluationContext&) override { log_->add(name_ + " end"); }
  void preExecution(const ValueNode& node, ExecutionContext&) override {
    log_->add(name_ + " pre " + node.productPrefix());
    if (failPre) throw std::runtime_error(name_ + " refuses " + node.productPrefix());
  }
  void postExecution(const ValueNode& node, const model::ValueRef& value, ExecutionContext&) override {
    log_->add(name_ + " post " + node.productPrefix());
    lastValue = value;
  }
  void postExecution(const ValueNode& node, const std::exception_ptr&, ExecutionContext&) override {
    log_->add(name_ + " failed " + node.productPrefix());
  }

  bool failStart = false;
  bool failPre = false;
  model::ValueRef lastValue;

 private:
  std::string name_;
  std::shared_ptr<EventLog> log_;
};

// A CPU-limit service that records what the watchdog asks of it.
class RecordingCpuLimitService final : public model::CpuLimitService {
 public:
  explicit RecordingCpuLimitService(std::shared_ptr<EventLog> log) : log_(std::move(log)) {}
  void check(const parser::Location*) override { log_->add("watchdog check"); }
  void check(const parser::Location*, std::int64_t) override { log_->add("watchdog check"); }
  void executionEnded(const parser::AstNode*, model::EvaluationContext&) override { log_->add("watchdog end"); }
  void executionStarted(const parser::AstNode*, std::int64_t maxTime, model::EvaluationContext&) override {
    log_->add("watchdog start " + std::to_string(maxTime));
  }

 private:
  std::shared_ptr<EventLog> log_;
};

// A one-parameter function that records its arguments and answers the argument.
class RecordingFunction final : public core::BaseUnaryFunctionValue {
 public:
  model::TypeRef R() const override { return model::RuntimeTypes::ref(model::TypeKind::Any); }
  parser::LocationRef location() const override { return parser::UnknownLocation::ref(); }
  model::ValueRef doExecute(const model::ValueRef& value, model::EvaluationContext&) const override {
    arguments.push_back(value);
    return value;
  }
  mutable std::vector<model::ValueRef> arguments;
};

// Runs for threads, each under an evaluation context of its own (a context is one thread's at a
// time); `makeRun` makes a run of the test's unit under a given context.
struct ThreadRuns {
  template <class MakeRun>
  ThreadRuns(std::size_t count, MakeRun makeRun) {
    for (std::size_t t = 0; t < count; ++t) {
      contexts.push_back(std::make_unique<corvane::testing::TestContext>());
      runs.push_back(makeRun(*contexts.back()->context));
    }
  }
  ExecutionContext& operator[](std::size_t thread) { return *runs[thread]; }

  std::vector<std::unique_ptr<corvane::testing::TestContext>> contexts;
  std::vector<Ref<ExecutionContext>> runs;
};

// The number of resources registered with the context's service manager.
inline std::size_t registeredResources(model::EvaluationContext& ctx) {
  return ctx.serviceManager().resourceManager()->size();
}

}  // namespace corvane::interpreted::fixtures
