/*
 * Builds one document tree by hand and runs it from eight threads at once, comparing the rendered
 * result of each run with a precomputed string. The header directives bind f and g to their slots,
 * and the body then reads those slots through two different call executors, so the header has to
 * run before the body. The tree and its function values are shared by the threads, while each
 * thread has its own TestContext and each run its own ExecutionContext. The threads report through
 * one atomic counter, which is read after they have been joined.
 */
#include <gtest/gtest.h>

#include <thread>

#include "interpreted/node/CallFixtures.h"
#include "interpreted/node/executors/DefaultFunctionCallExecutor.h"
#include "interpreted/node/executors/FunctionExecutors.h"
#include "interpreted/node/executors/OperatorExecutors.h"
#include "interpreted/node/structure/DocumentNode.h"
#include "runtime/core/functions/OverloadedFunctionValue.h"

namespace corvane::interpreted {
namespace {

using calls::CallWorld;
using calls::kindType;
using calls::LambdaBinary;
using calls::LambdaUnary;
using calls::SlotNode;
using calls::textOf;
using model::TypeKind;
using model::ValueRef;

class ThreadedCallsTest : public testing::ValueTest {};

// fun f(x) = x + x; fun g(s: String) = "s"; fun g(n: Number) = "n"; [f(payload), g(payload)]:
// one tree, its call sites shared by eight threads whose runs alternate a number and a string.
TEST_F(ThreadedCallsTest, OneTreeRunsOnEightThreadsWithAlternatingTypes) {
  CallWorld world;
  const auto text = [](const ValueRef& v, model::EvaluationContext& c) { return v->evaluate(c).toString(); };
  auto numbers = makeRef<const LambdaBinary>(kindType(TypeKind::Number), kindType(TypeKind::Number),
                                             [&](const ValueRef& a, const ValueRef& b, model::EvaluationContext& c) {
                                               // Parses both operands as whole numbers, so this
                                               // overload suits only integer payloads such as the
                                               // run index.
                                               return num(std::stoll(text(a, c)) + std::stoll(text(b, c)));
                                             });
  auto strings = makeRef<const LambdaBinary>(kindType(TypeKind::String), kindType(TypeKind::String),
                                             [&](const ValueRef& a, const ValueRef& b, model::EvaluationContext& c) {
                                               return model::StringValue::fromUtf8(text(a, c) + text(b, c));
                                             });
  const auto tag = [](const char* t) {
    return [t](const ValueRef&, model::EvaluationContext&) { return model::StringValue::fromUtf8(t); };
  };
  SlotNode& x = world.read("x");
  SlotNode& payload = world.read("payload");
  SlotNode& f = world.read("f");
  SlotNode& g = world.read("g");
  // Both overloads sit in one executor, so the one that fits has to be picked by operand type at
  // run time: 3 and 3 give 6, "s" and "s" give "ss".
  auto& add = world.unit.make<BinaryOpExecutor>(std::vector<model::FunctionValueRef>{numbers, strings}, "+",
                                                fixtures::spanOf("scripts::Main", 1), false, false);
  auto& sum = world.unit.lambda([&](ExecutionContext& r) { return add.executeBinary(x.execute(r), x.execute(r), r); });
  auto& fNode = world.function({&world.param("x")}, sum, "f", true);
  auto& gNode = world.unit.make<LiteralFunctionValueNode>(makeRef<const runtime::OverloadedFunctionValue>(
      std::vector<model::FunctionValueRef>{makeRef<const LambdaUnary>(kindType(TypeKind::String), tag("s")),
                                           makeRef<const LambdaUnary>(kindType(TypeKind::Number), tag("n"))},
      std::vector<runtime::FunctionFilterRef>{}, "g", parser::UnknownLocation::ref(), true));
  auto& callF = world.unit.make<UnaryFunctionExecutor>(f, "f", false, true, fixtures::spanOf("scripts::Main", 2));
  auto& callG = world.unit.make<DefaultFunctionCallExecutor>(g, true, fixtures::spanOf("scripts::Main", 3));
  // The payload is read once and the same value goes to both calls.
  auto& body = world.unit.lambda([&](ExecutionContext& r) {
    const ValueRef value = payload.execute(r);
    return array({callF.executeUnary(value, r), callG.execute({value}, r)});
  });
  std::vector<const DirectiveNode*> directives{&world.unit.make<FunctionDirective>(world.slot("f"), fNode),
                                               &world.unit.make<FunctionDirective>(world.slot("g"), gNode)};
  auto& header = world.unit.make<HeaderNode>(std::move(directives), VariableTable{}, VariableTable{}, ExternalBindings{});
  auto& document = world.unit.make<DocumentNode>(header, body);

  constexpr int kThreads = 8;
  constexpr int kRuns = 300;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while earlier threads are already
    // running.
    threads.emplace_back([&, t] {
      testing::TestContext own;
      for (int i = 0; i < kRuns; ++i) {
        Ref<ExecutionContext> run = world.run(*own.context);
        // Neighbouring threads start on opposite types: at i = 0 thread 0 passes a number and
        // thread 1 a string. Within a thread the type flips from one run to the next.
        const bool number = (i + t) % 2 == 0;
        run->executionStack().setVariable(payload.variable().slot, number ? num(i) : str("s"));
        const std::string shown = textOf(document.execute(*run), *run);
        // For i = 3 on thread 1 the sum is even, so the payload is 3 and the answer is [6, "n"].
        const std::string expected = number ? "[" + std::to_string(2 * i) + ", \"n\"]" : R"(["ss", "s"])";
        if (shown != expected) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace corvane::interpreted
