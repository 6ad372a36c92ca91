// The interpreter's per-node and per-call costs: a node evaluated through execute without
// listeners and with one; a node located at a span of its input (as the translation locates them)
// under the time limit's listener and under a listener that asks every node's location (as the
// debugger's step events do); the frame of a call (a 16-slot child of the closure's frame, pushed, run,
// dropped), beside the copy alone (a child of a module frame that is never pushed, so it joins no
// run: the difference is the run's bookkeeping and the push). Every benchmark reports
// "allocs/iter".

#include <benchmark/benchmark.h>

#include "AllocationCounting.h"
#include "interpreted/ValueNode.h"
#include "interpreted/listener/WatchdogExecutionListener.h"
#include "model/values/NumberValue.h"
#include "module/writer/Writer.h"
#include "support/TestRuntimeTypes.h"

namespace {

using namespace corvane;
using namespace corvane::interpreted;

class HeldValueBenchNode final : public ValueNode {
 public:
  explicit HeldValueBenchNode(model::ValueRef value) : value_(std::move(value)) {}
  model::ValueRef doExecute(ExecutionContext&) const override { return value_; }

 private:
  model::ValueRef value_;
};

class SilentBenchListener final : public CorvExecutionListener {};

// Asks the node's location before each execution.
class LocatingBenchListener final : public CorvExecutionListener {
 public:
  void preExecution(const ValueNode& node, ExecutionContext&) override {
    benchmark::DoNotOptimize(node.location()->startIndex());
  }
};

struct BenchRun {
  explicit BenchRun(std::shared_ptr<const NotificationManager> notifications = nullptr) {
    testing::installTestRuntimeTypes();
    for (int i = 0; i < 16; ++i) variables.createVariable("v" + std::to_string(i));
    ExecutionContext::Parameters parameters;
    parameters.variableTable = &variables;
    parameters.evaluationContext = evaluation.get();
    parameters.notifications = std::move(notifications);
    run = ExecutionContext::create(std::move(parameters));
    for (int i = 0; i < 16; ++i) run->executionStack().setVariable(i, model::NumberValue::apply(i));
  }
  ~BenchRun() {
    run = nullptr;
    evaluation->close();
  }

  VariableTable variables;
  Ref<model::EvaluationContext> evaluation = model::EvaluationContext::create();
  Ref<ExecutionContext> run;
  HeldValueBenchNode node{model::NumberValue::apply(7)};
};

// A node that stores a span of a script's input.
void locateAtSpan(ValueNode& node) {
  static const parser::CorvLocationRef whole = parser::CorvLocation::over(
      parser::SafeStringBasedParserInput::create("output application/json\n---\npayload.a.b\n"), 0, 0,
      parser::ResourceIdentifier("bench::Script"));
  node._locationSpan(whole, 28, 37);
}

void BM_ExecuteWithoutListeners(benchmark::State& state) {
  BenchRun bench;
  corvane::bench::measure(state, [&] { benchmark::DoNotOptimize(bench.node.execute(*bench.run)); });
}
BENCHMARK(BM_ExecuteWithoutListeners);

void BM_ExecuteWithOneListener(benchmark::State& state) {
  BenchRun bench(NotificationManager::apply({std::make_shared<SilentBenchListener>()}));
  corvane::bench::measure(state, [&] { benchmark::DoNotOptimize(bench.node.execute(*bench.run)); });
}
BENCHMARK(BM_ExecuteWithOneListener);

void BM_ExecuteLocatedUnderTimeLimit(benchmark::State& state) {
  BenchRun bench(NotificationManager::apply({std::make_shared<WatchdogExecutionListener>(60'000)}));
  locateAtSpan(bench.node);
  corvane::bench::measure(state, [&] { benchmark::DoNotOptimize(bench.node.execute(*bench.run)); });
}
BENCHMARK(BM_ExecuteLocatedUnderTimeLimit);

void BM_ExecuteLocatedAskingItsLocation(benchmark::State& state) {
  BenchRun bench(NotificationManager::apply({std::make_shared<LocatingBenchListener>()}));
  locateAtSpan(bench.node);
  corvane::bench::measure(state, [&] { benchmark::DoNotOptimize(bench.node.execute(*bench.run)); });
}
BENCHMARK(BM_ExecuteLocatedAskingItsLocation);

// A call: a child of the closure's frame, pushed, run, dropped and released.
void callIn(BenchRun& bench, const Ref<Frame>& closure) {
  Ref<Frame> frame = closure->child(bench.node, "f");
  bench.run->runInFrame(frame, [&] { benchmark::DoNotOptimize(bench.node.execute(*bench.run)); });
}

void BM_CallFrameOfARunFrame(benchmark::State& state) {
  BenchRun bench;
  Ref<Frame> closure(&bench.run->executionStack().activeFrame());
  corvane::bench::measure(state, [&] { callIn(bench, closure); });
}
BENCHMARK(BM_CallFrameOfARunFrame);

void BM_ChildFrameCopyOnly(benchmark::State& state) {
  BenchRun bench;
  Ref<Frame> closure = Frame::makeModuleFrame(16, bench.run->executionStack().activeFrame().moduleContext(), bench.node,
                                              "init");
  for (int i = 0; i < 16; ++i) closure->updateVariable(i, bench.run->executionStack().getVariable(i));
  corvane::bench::measure(state, [&] { benchmark::DoNotOptimize(closure->child(bench.node, "f")); });
}
BENCHMARK(BM_ChildFrameCopyOnly);

}  // namespace
