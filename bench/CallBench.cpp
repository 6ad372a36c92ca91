// Calls through warm call sites: a one-parameter script function (the body answers its parameter)
// through the fixed-arity executor and through the general one, and a two-argument built-in
// through the fixed-arity executor and as an operator over two overloads; beside each, the same
// function called directly, without an executor. Every benchmark reports "allocs/iter".

#include <benchmark/benchmark.h>

#include "AllocationCounting.h"
#include "interpreted/node/CallFixtures.h"
#include "interpreted/node/executors/DefaultFunctionCallExecutor.h"
#include "interpreted/node/executors/FunctionExecutors.h"
#include "interpreted/node/executors/OperatorExecutors.h"

namespace {

using namespace corvane;
using namespace corvane::interpreted;
using calls::kindType;
using model::TypeKind;
using model::ValueRef;

// A script function and a built-in, each stored in a variable slot of one running context. The
// members' default initializers run in the order of declaration and before the constructor's body,
// so evaluation, world and pick are ready when the body uses them.
struct CallBench {
  CallBench() {
    calls::SlotNode& x = world.read("x");
    f = &world.read("f");
    builtIn = &world.read("pick");
    // The read of x is the whole body, which keeps the function's own work minimal and lets the
    // cost of the call dominate.
    auto& node = world.function({&world.param("x")}, x, "f", true);
    run = world.run(*evaluation);
    // Executing the function node yields the function value. It goes into the slot that the node f
    // reads, and the executors are given that node, not the value, so both slots must be filled
    // before the first call.
    run->executionStack().setVariable(f->variable().slot, node.execute(*run));
    run->executionStack().setVariable(builtIn->variable().slot, pick);
  }
  ~CallBench() {
    // Released by hand because members are destroyed only after this body has run; otherwise the
    // run would still be held while its evaluation context closes.
    run = nullptr;
    evaluation->close();
  }
  // The cast holds because the constructor put a function value into this slot. The reference is
  // good only while the slot keeps that value.
  const model::FunctionValue& function() const {
    return static_cast<const model::FunctionValue&>(*run->executionStack().getVariable(f->variable().slot));
  }

  // First: the members below make types.
  bool typesInstalled = (corvane::testing::installTestRuntimeTypes(), true);
  Ref<model::EvaluationContext> evaluation = model::EvaluationContext::create();
  calls::CallWorld world;
  calls::SlotNode* f;
  calls::SlotNode* builtIn;
  // Takes two numbers and answers the first, so the built-in adds hardly any work of its own to
  // the call.
  Ref<const calls::LambdaBinary> pick = makeRef<const calls::LambdaBinary>(
      kindType(TypeKind::Number), kindType(TypeKind::Number),
      [](const ValueRef& a, const ValueRef&, model::EvaluationContext&) { return a; });
  Ref<ExecutionContext> run;
  // The arguments are made once per fixture, so creating numbers does not show up in the
  // allocations per iteration.
  ValueRef one = model::NumberValue::apply(1);
  ValueRef two = model::NumberValue::apply(2);
};

void BM_ScriptFunctionThroughUnaryExecutor(benchmark::State& state) {
  CallBench bench;
  auto& executor = bench.world.unit.make<UnaryFunctionExecutor>(*bench.f, "f", false, true, nullptr);
  // One call ahead of the measurement, so that whatever the executor does only on its first call
  // is left out of both the time and the allocation count.
  executor.executeUnary(bench.one, *bench.run);
  corvane::bench::measure(state, [&] { benchmark::DoNotOptimize(executor.executeUnary(bench.one, *bench.run)); });
}
BENCHMARK(BM_ScriptFunctionThroughUnaryExecutor);

void BM_ScriptFunctionThroughGeneralExecutor(benchmark::State& state) {
  CallBench bench;
  auto& executor = bench.world.unit.make<DefaultFunctionCallExecutor>(*bench.f, true, nullptr);
  // This executor takes a list where the unary one takes a bare value. The list is built outside
  // the measured body, so its own allocation is not counted.
  const model::Arguments arguments{bench.one};
  executor.execute(arguments, *bench.run);
  corvane::bench::measure(state, [&] { benchmark::DoNotOptimize(executor.execute(arguments, *bench.run)); });
}
BENCHMARK(BM_ScriptFunctionThroughGeneralExecutor);

void BM_ScriptFunctionCalledDirectly(benchmark::State& state) {
  CallBench bench;
  const model::FunctionValue& function = bench.function();
  // The same function and argument as in the two benchmarks above, so the difference between the
  // figures is what the executor adds.
  corvane::bench::measure(state, [&] { benchmark::DoNotOptimize(function.call(bench.one, *bench.run)); });
}
BENCHMARK(BM_ScriptFunctionCalledDirectly);

void BM_BuiltInThroughBinaryExecutor(benchmark::State& state) {
  CallBench bench;
  auto& executor = bench.world.unit.make<BinaryFunctionExecutor>(*bench.builtIn, "pick", false, false, true, nullptr);
  executor.executeBinary(bench.one, bench.two, *bench.run);
  corvane::bench::measure(state,
                          [&] { benchmark::DoNotOptimize(executor.executeBinary(bench.one, bench.two, *bench.run)); });
}
BENCHMARK(BM_BuiltInThroughBinaryExecutor);

void BM_BuiltInCalledDirectly(benchmark::State& state) {
  CallBench bench;
  // Called through the typed reference, without reading the variable slot.
  corvane::bench::measure(state, [&] { benchmark::DoNotOptimize(bench.pick->call(bench.one, bench.two, *bench.run)); });
}
BENCHMARK(BM_BuiltInCalledDirectly);

// The built-in as the second of two overloads of an operator (the first takes strings).
void BM_BuiltInAsOperatorOverload(benchmark::State& state) {
  CallBench bench;
  auto strings = makeRef<const calls::LambdaBinary>(kindType(TypeKind::String), kindType(TypeKind::String),
                                                    [](const ValueRef& a, const ValueRef&, model::EvaluationContext&) {
                                                      return a;
                                                    });
  // Both arguments are numbers, so the string overload listed first does not fit them and the
  // operator has to settle on the second. The call before the measurement already goes through
  // that choice.
  auto& executor = bench.world.unit.make<BinaryOpExecutor>(std::vector<model::FunctionValueRef>{strings, bench.pick},
                                                           "+", nullptr, false, false);
  executor.executeBinary(bench.one, bench.two, *bench.run);
  corvane::bench::measure(state,
                          [&] { benchmark::DoNotOptimize(executor.executeBinary(bench.one, bench.two, *bench.run)); });
}
BENCHMARK(BM_BuiltInAsOperatorOverload);

}  // namespace
