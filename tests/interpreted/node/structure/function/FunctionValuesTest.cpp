/*
 * Tests the function values that the interpreter makes from function nodes. A test declares
 * parameters and a body in the shared world, executes the function node in a run to get a value
 * over the active frame, then calls it and checks the result, the frames or the failure text. Many
 * bodies are lambdas that read slots by the parameters' names, so their results show which frame
 * the arguments and defaults were bound in. Later tests cover what is kept between evaluations and
 * the decorator that adds an interceptor.
 */
#include "interpreted/node/structure/function/ExecutionContextAwareFunctionValue.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/exception/FunctionCallExceptions.h"
#include "core/exception/UnsupportedTypeCoercionException.h"
#include "core/functions/InterceptedFunctionValue.h"
#include "interpreted/node/CallFixtures.h"
#include "interpreted/node/executors/FunctionExecutors.h"
#include "interpreted/node/module/ModuleNode.h"
#include "interpreted/node/structure/function/FunctionNodes.h"
#include "parser/exception/CorvException.h"

namespace corvane::interpreted {
namespace {

using calls::CallWorld;
using calls::SlotNode;
using calls::textOf;
using model::FunctionValue;
using model::ValueRef;

// ctx() gives a plain evaluation context and world.run(ctx()) an interpreter run over it. Tests
// pass the run for calls made inside the interpreter, and ctx() itself where the caller has to be
// an outside one.
class FunctionValuesTest : public testing::ValueTest {
 protected:
  static std::int64_t longOf(const ValueRef& value, model::EvaluationContext& ctx) {
    return value->evaluate(ctx).as<model::Number>().toLong();
  }
  // The function value the node makes in the run's active frame.
  static Ref<const FunctionValue> make(const ValueNode& node, ExecutionContext& run) {
    ValueRef value = node.execute(run);
    // The cast is to a reference, so a node that yields something other than a function throws
    // std::bad_cast here instead of passing on a null pointer.
    return Ref<const FunctionValue>(&dynamic_cast<const FunctionValue&>(*value));
  }

  CallWorld world;
};

TEST_F(FunctionValuesTest, TheParameterCountChoosesTheValueClass) {
  std::vector<const FunctionParameterNode*> params;
  for (int i = 0; i < 5; ++i) params.push_back(&world.param("p" + std::to_string(i)));
  auto& body = world.unit.constant(null());
  Ref<ExecutionContext> run = world.run(ctx());
  const auto classOf = [&](std::size_t count) {
    // Takes the first count of the five parameters and the same body each time, so arity is the
    // only thing that can change the class.
    auto& node = world.function({params.begin(), params.begin() + static_cast<std::ptrdiff_t>(count)}, body);
    Ref<const FunctionValue> f = make(node, *run);
    EXPECT_EQ(f->maxParams(), static_cast<std::int32_t>(count));
    return parser::simpleClassName(typeid(*f));
  };
  EXPECT_EQ(classOf(0), "EmptyFunctionExecutionContextAwareFunction");
  EXPECT_EQ(classOf(1), "UnaryFunctionExecutionContextAwareFunction");
  EXPECT_EQ(classOf(2), "BinaryFunctionExecutionContextAwareFunction");
  EXPECT_EQ(classOf(3), "TernaryFunctionExecutionContextAwareFunction");
  EXPECT_EQ(classOf(4), "QuaternaryFunctionExecutionContextAwareFunction");
  // The classes of fixed arity end at four parameters; five falls to the general class.
  EXPECT_EQ(classOf(5), "DefaultExecutionContextAwareFunction");
}

TEST_F(FunctionValuesTest, MinParamsCountsParametersWithoutDefaultWhereverTheyStand) {
  auto& two = world.unit.constant(num(2));
  auto& node = world.function({&world.param("a"), &world.param("b", model::TypeKind::Any, &two), &world.param("c")},
                              world.unit.constant(null()));
  Ref<ExecutionContext> run = world.run(ctx());
  Ref<const FunctionValue> f = make(node, *run);
  // a and c have no default, so two arguments are required although b, between them, is optional.
  // Counting only up to the first default would give 1.
  EXPECT_EQ(f->minParams(), 2);
  EXPECT_EQ(f->maxParams(), 3);
  // Only the parameter with a default is optional; both carry their names.
  const auto& types = f->functionParamTypes();
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(types[0].paramName, std::optional<std::string>("a"));
  EXPECT_FALSE(types[0].optional);
  EXPECT_TRUE(types[1].optional);
  EXPECT_EQ(f->returnType(*run), nullptr);
  EXPECT_TRUE(f->dispatchCanBeCached());
  EXPECT_FALSE(f->isOverloaded());
}

// fun f(n) = if (n > 0) [n, f(n - 1)] else 0, the function stored in its slot after it was made:
// the body finds itself there, and each call binds n in its own copy of the slots.
TEST_F(FunctionValuesTest, AClosureSeesALaterStoredSlotAndARecursiveCallLeavesItsCallerAlone) {
  SlotNode& f = world.read("f");
  SlotNode& n = world.read("n");
  // The executor looks in slot f when it is called, so it can be built before a function value
  // exists.
  auto& executor = world.unit.make<UnaryFunctionExecutor>(f, "f", false, true, fixtures::spanOf("scripts::Main", 3));
  auto& body = world.unit.lambda([&](ExecutionContext& run) -> ValueRef {
    const std::int64_t value = longOf(n.execute(run), run);
    if (value <= 0) return num(0);
    // This call binds n again, to 1 when the outer n is 2. The body reads n once more afterwards,
    // so the outer 2 in the result shows that the inner call wrote to other slots.
    ValueRef inner = executor.executeUnary(num(value - 1), run);
    return array({n.execute(run), inner});
  });
  auto& node = world.function({&world.param("n")}, body, "f");
  Ref<ExecutionContext> run = world.run(ctx());
  Ref<const FunctionValue> value = make(node, *run);
  // The value already refers to this frame, so storing the function here, after it was made, is
  // enough for the body to find it on the first recursive call.
  run->executionStack().setVariable(f.variable().slot, value);
  // The call with 2 calls with 1, which calls with 0. That last call returns 0, the middle one [1,
  // 0] and the first [2, [1, 0]].
  EXPECT_EQ(textOf(value->call(num(2), *run), *run), "[2, [1, 0]]");
  // The defining frame holds no parameter value afterwards.
  EXPECT_FALSE(run->executionStack().getVariable(n.variable().slot));
  // The frames of the three nested calls are gone again and the run is back to the one it started
  // with.
  EXPECT_EQ(run->executionStack().depth(), 1);
}

TEST_F(FunctionValuesTest, DefaultsAreEvaluatedInTheDefiningFrame) {
  SlotNode& k = world.read("k");
  SlotNode& a = world.read("a");
  SlotNode& b = world.read("b");
  auto& body = world.unit.lambda([&](ExecutionContext& run) { return array({a.execute(run), b.execute(run)}); });
  // The default of b is a read of slot k, so what b holds tells which frame the default was
  // evaluated in.
  auto& node = world.function({&world.param("a"), &world.param("b", model::TypeKind::Any, &k)}, body);
  Ref<ExecutionContext> run = world.run(ctx());
  run->executionStack().setVariable(k.variable().slot, str("defining"));
  Ref<const FunctionValue> f = make(node, *run);
  // Called from a frame where k differs, the default still comes from the defining frame.
  Ref<Frame> caller = run->executionStack().activeFrame().child(world.unit.constant(null()), "caller");
  // From here the two frames disagree on k: this one says caller, the one the function was made in
  // says defining.
  caller->updateVariable(k.variable().slot, str("caller"));
  // One argument for two parameters: x goes to a, and b falls back to its default.
  const std::string called =
      run->runInFrame(caller, [&] { return textOf(f->call(model::Arguments{str("x")}, *run), *run); });
  EXPECT_EQ(called, R"(["x", "defining"])");
}

TEST_F(FunctionValuesTest, AnInlineCallBindsIntoTheActiveFrame) {
  SlotNode& a = world.read("a");
  SlotNode& b = world.read("b");
  SlotNode& c = world.read("c");
  auto& pair = world.unit.lambda([&](ExecutionContext& run) { return array({a.execute(run), b.execute(run)}); });
  auto& triple = world.unit.lambda(
      [&](ExecutionContext& run) { return array({a.execute(run), b.execute(run), c.execute(run)}); });
  Ref<ExecutionContext> run = world.run(ctx());
  Ref<const FunctionValue> two = make(world.function({&world.param("a"), &world.param("b")}, pair), *run);
  Ref<const FunctionValue> three =
      make(world.function({&world.param("a"), &world.param("b"), &world.param("c")}, triple), *run);
  // No frame is pushed for this form of call. The arguments land in the slots of the active frame,
  // so b can still be read after the call and the depth stays at 1. An ordinary call leaves those
  // slots unset.
  EXPECT_EQ(textOf(two->callInline(str("p"), str("q"), *run), *run), R"(["p", "q"])");
  EXPECT_EQ(textOf(run->executionStack().getVariable(b.variable().slot), *run), R"("q")");
  EXPECT_EQ(run->executionStack().depth(), 1);
  // The three-parameter inline form takes exactly three values.
  EXPECT_EQ(textOf(three->callInline(model::Arguments{str("x"), str("y"), str("z")}, *run), *run),
            R"(["x", "y", "z"])");
  // Too few values fail alike through the list form, the empty form and the two-value form. The
  // message gives the number passed and names the parameters.
  EXPECT_EQ(calls::failureOf([&] { three->callInline(model::Arguments{str("x")}, *run); }),
            "Not enough arguments (1) for function with parameters (a, b, c).");
  EXPECT_EQ(calls::failureOf([&] { three->callInline(*run); }),
            "Not enough arguments (0) for function with parameters (a, b, c).");
  EXPECT_EQ(calls::failureOf([&] { three->callInline(str("x"), str("y"), *run); }),
            "Not enough arguments (2) for function with parameters (a, b, c).");
}

TEST_F(FunctionValuesTest, FramesAreNamedByNameOrForTheGeneralClassByLabel) {
  std::vector<const FunctionParameterNode*> five;
  for (int i = 0; i < 5; ++i) five.push_back(&world.param("p" + std::to_string(i)));
  // Reuses the first two parameters of the longer list, so the two functions share their body and
  // differ in arity, and with it in value class.
  std::vector<const FunctionParameterNode*> two{five[0], five[1]};
  std::optional<std::string> seen;
  auto& body = world.unit.lambda([&](ExecutionContext& run) {
    seen = run.executionStack().activeFrame().name();
    return null();
  });
  Ref<ExecutionContext> run = world.run(ctx());
  const auto frameName = [&](std::vector<const FunctionParameterNode*> params, std::optional<std::string> name) {
    Ref<const FunctionValue> f = make(world.function(params, body, std::move(name)), *run);
    // The marker separates two outcomes: a body that did not run leaves unset, while a frame
    // without a name leaves an empty optional.
    seen = "unset";
    f->call(model::Arguments(params.size(), num(1)), *run);
    return seen;
  };
  EXPECT_EQ(frameName(five, std::nullopt), std::optional<std::string>("AnonymousFunction"));
  EXPECT_EQ(frameName(two, std::nullopt), std::nullopt);
  EXPECT_EQ(frameName(five, "g"), std::optional<std::string>("g"));
  EXPECT_EQ(frameName(two, "g"), std::optional<std::string>("g"));
}

TEST_F(FunctionValuesTest, MaterializingParametersGetTheMaterializedArgument) {
  SlotNode& a = world.read("a");
  auto& body = world.unit.lambda([&](ExecutionContext& run) { return a.execute(run); });
  // The first of the two flags makes this parameter materialize its argument. The function it is
  // compared with has the same slot name and body but an ordinary parameter.
  const auto& whole = world.unit.make<FunctionParameterNode>(world.slot("a"), world.type(model::TypeKind::Any),
                                                             nullptr, true, false);
  Ref<ExecutionContext> run = world.run(ctx());
  Ref<const FunctionValue> reading = make(world.function({&whole}, body), *run);
  Ref<const FunctionValue> plain = make(world.function({&world.param("a")}, body), *run);
  const ValueRef materialized = str("whole");
  // The lazy value and its materialized form are separate objects, and the body returns its
  // argument untouched. Comparing pointers therefore shows which of the two reached the slot.
  const ValueRef lazy = makeRef<const calls::UnreadValue>(str("lazy"), materialized);
  EXPECT_EQ(reading->call(lazy, *run).get(), materialized.get());
  EXPECT_EQ(plain->call(lazy, *run).get(), lazy.get());
}

// A built-in calling back with its own context (not the interpreter's): the body runs under a new
// context whose only frame is the call's.
TEST_F(FunctionValuesTest, ACallFromAPlainContextRunsInAContextOfItsOwn) {
  SlotNode& a = world.read("a");
  // Both variables are filled from inside the body, because the context made for the call can only
  // be observed while the call is running.
  std::int32_t depth = 0;
  bool ownContext = false;
  Ref<ExecutionContext> run = world.run(ctx());
  auto& body = world.unit.lambda([&](ExecutionContext& inner) {
    depth = inner.executionStack().depth();
    // Compares addresses, since the question is whether this is the very run that made the
    // function.
    ownContext = &inner != run.get();
    return a.execute(inner);
  });
  Ref<const FunctionValue> f = make(world.function({&world.param("a")}, body), *run);
  EXPECT_EQ(textOf(f->call(str("x"), ctx()), ctx()), R"("x")");
  EXPECT_EQ(depth, 1);
  EXPECT_TRUE(ownContext);
}

TEST_F(FunctionValuesTest, EachEvaluationOfAFunctionLiteralMakesAValueOverTheActiveFrame) {
  auto& node = world.function({&world.param("a")}, world.unit.constant(null()));
  Ref<ExecutionContext> run = world.run(ctx());
  Ref<const FunctionValue> first = make(node, *run);
  // The same node is evaluated once more under this child frame. The two values must differ, and
  // each must refer to the frame that was active when it was made, not to one shared by the node.
  Ref<Frame> other = run->executionStack().activeFrame().child(node);
  Ref<const FunctionValue> second = run->runInFrame(other, [&] { return make(node, *run); });
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(dynamic_cast<const ExecutionContextAwareFunctionValue&>(*first).functionContextFrame().get(),
            &run->executionStack().activeFrame());
  EXPECT_EQ(dynamic_cast<const ExecutionContextAwareFunctionValue&>(*second).functionContextFrame().get(), other.get());
  // Without a location of its own the function reports its body's.
  auto& body = world.unit.constant(null());
  body._location(fixtures::spanOf("scripts::Main", 9));
  auto& located = world.function({}, body);
  EXPECT_TRUE(located.location()->equals(*body.location()));
  EXPECT_TRUE(make(located, *run)->location()->locationString() == body.location()->locationString());
}

TEST_F(FunctionValuesTest, ParameterRecordsAreKeptOnlyWithLiteralDefaults) {
  // This type node counts its evaluations, which reveals how often the parameter records are
  // worked out.
  auto& type = world.type(model::TypeKind::Any);
  auto& literal = world.unit.constant(num(7));
  const auto& withLiteral = world.unit.make<FunctionParameterNode>(world.slot("a"), type, &literal, false, false);
  SlotNode& a = world.read("a");
  // The last argument is the only difference between the two nodes: with true and a literal
  // default the records are worked out once and kept, with false they are worked out at each
  // evaluation.
  auto& kept = world.function({&withLiteral}, a, std::nullopt, true);
  auto& computed = world.function({&withLiteral}, a, std::nullopt, false);
  Ref<ExecutionContext> run = world.run(ctx());
  make(kept, *run);
  make(kept, *run);
  EXPECT_EQ(type.evaluations.load(), 1);
  make(computed, *run);
  make(computed, *run);
  // The count was 1 after both evaluations of kept; the two evaluations of computed add one each
  // and bring it to 3.
  EXPECT_EQ(type.evaluations.load(), 3);
  // The kept records hold the literal as a constant, no frame: another run on another thread uses
  // them without touching the first run's frames.
  const Descriptors records = kept.calculateFunctionParams(*run);
  EXPECT_EQ(dynamic_cast<const FrameValueProvider*>((*records)[0].defaultValue.get()), nullptr);
  // Without keeping, the same literal is held through a FrameValueProvider, which would be wrong
  // in records shared between runs, as it ties the default to a frame.
  EXPECT_NE(dynamic_cast<const FrameValueProvider*>((*computed.calculateFunctionParams(*run))[0].defaultValue.get()),
            nullptr);
  std::string fromOtherRun;
  // The thread is joined at once, so the variables captured by reference outlive it and
  // fromOtherRun is written before it is read.
  std::thread([&] {
    testing::TestContext other;
    Ref<ExecutionContext> second = world.run(*other.context);
    fromOtherRun = textOf(make(kept, *second)->call(model::Arguments{}, *second), *second);
  }).join();
  // The call passes no argument, so the 7 can only come from the default in the records.
  EXPECT_EQ(fromOtherRun, "7");
}

TEST_F(FunctionValuesTest, AModuleFunctionIsMadeOnceForTheSharedModuleFrameAndAnewInARunFrame) {
  auto& node = world.unit.make<StaticFunctionNode>(std::vector<const FunctionParameterNode*>{&world.param("a")},
                                                   world.unit.constant(null()), nullptr, false, "f");
  auto moduleContext = makeRef<ModuleContext>(world.variables, VariableTable::empty(), parser::ResourceIdentifier::anonymous());
  Ref<Frame> moduleFrame = Frame::makeModuleFrame(world.variables.size(), moduleContext, node, "init");
  // The module frame is the active frame of this context, and that is the case in which the node
  // keeps the value it makes.
  Ref<ExecutionContext> inModule = ExecutionContext::create(moduleFrame, ctx());
  Ref<const FunctionValue> first = make(node, *inModule);
  EXPECT_EQ(make(node, *inModule).get(), first.get());
  // An executable module runs its header in each run's own frame: the value is over that frame.
  Ref<ExecutionContext> run = world.run(ctx());
  Ref<const FunctionValue> inRun = make(node, *run);
  EXPECT_NE(inRun.get(), first.get());
  EXPECT_EQ(dynamic_cast<const ExecutionContextAwareFunctionValue&>(*inRun).functionContextFrame().get(),
            &run->executionStack().activeFrame());
  // In a run's own frame nothing is kept, so even a second evaluation in the same run gives a new
  // value.
  EXPECT_NE(make(node, *run).get(), inRun.get());
  // A header run again in a new module frame (after a failed one) gets a value over that frame.
  Ref<Frame> retried = Frame::makeModuleFrame(world.variables.size(), moduleContext, node, "init");
  Ref<ExecutionContext> again = ExecutionContext::create(retried, ctx());
  // The kept value counts only for the frame it was made over. Returning the first one here would
  // give a function that reads the slots of the abandoned header run.
  Ref<const FunctionValue> second = make(node, *again);
  EXPECT_EQ(dynamic_cast<const ExecutionContextAwareFunctionValue&>(*second).functionContextFrame().get(), retried.get());
  // The value over the new frame is now the kept one, and evaluating again returns it.
  EXPECT_EQ(make(node, *again).get(), second.get());
}

TEST_F(FunctionValuesTest, TheDecoratorWrapsByShapeAndRefusesAnInterceptorThatIsNoFunction) {
  std::vector<const FunctionParameterNode*> four;
  for (int i = 0; i < 4; ++i) four.push_back(&world.param("p" + std::to_string(i)));
  auto& function = world.function(four, world.unit.constant(null()), "f");
  // The interceptor just hands back its argument. That is enough here, as the test looks at the
  // wrapper and does not call it.
  auto interceptor = makeRef<const calls::LambdaUnary>(calls::kindType(model::TypeKind::Any),
                                                       [](const ValueRef& v, model::EvaluationContext&) { return v; });
  auto& args = world.unit.constant(object({}));
  Ref<ExecutionContext> run = world.run(ctx());
  auto& decorated = world.unit.make<InterceptedCheckFunctionDecoratorNode>(
      function, world.unit.constant(interceptor), args, "f");
  EXPECT_NE(dynamic_cast<const core::InterceptedFunctionValue*>(decorated.execute(*run).get()), nullptr);
  // The decorator reports the arity of the function it wraps, here the four parameters, and not
  // the single one of the interceptor.
  EXPECT_EQ(decorated.functionInfo(), (FunctionInfo{{4}, false}));
  // A node with a string for an interceptor can be built; the refusal comes when it is executed
  // and the string has to become a function.
  auto& refused = world.unit.make<InterceptedCheckFunctionDecoratorNode>(function, world.unit.constant(str("nope")),
                                                                         args, "f");
  EXPECT_THROW(refused.execute(*run), core::UnsupportedTypeCoercionException);
}

}  // namespace
}  // namespace corvane::interpreted
