#include "interpreted/ExecutionContext.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>

#include "interpreted/FunctionInfo.h"
#include "interpreted/exception/InterpreterExceptions.h"
#include "interpreted/node/structure/function/ExecutionContextAwareFunctionValue.h"
#include "model/service/RuntimeSettings.h"
#include "model/values/wrappers/DelegateValues.h"
#include "interpreted/InterpreterFixtures.h"

namespace corvane::interpreted {
namespace {

using fixtures::HandUnit;
using model::ValueRef;

class ExecutionContextTest : public testing::ValueTest {
 protected:
  // A run's context under an evaluation context whose stacksize is the given one.
  static Ref<ExecutionContext> runWithStack(testing::TestContext& test, const VariableTable* variables = nullptr) {
    ExecutionContext::Parameters parameters;
    parameters.evaluationContext = test.context.get();
    parameters.variableTable = variables;
    return ExecutionContext::create(std::move(parameters));
  }
  // The names v0, v1, ... of `count` slots.
  static VariableTable numberedNames(int count) {
    VariableTable variables;
    for (int i = 0; i < count; ++i) variables.createVariable("v" + std::to_string(i));
    return variables;
  }
  // Eight numbers and an empty slot, for random writes.
  std::vector<ValueRef> someValues() {
    std::vector<ValueRef> values;
    for (int i = 0; i < 8; ++i) values.push_back(num(i));
    values.push_back(nullptr);
    return values;
  }
};

struct StackLimitCase {
  int limit;
  int deepest;
};

TEST_F(ExecutionContextTest, TheFrameLimitIsComparedOnEveryPush) {
  HandUnit unit;
  for (const StackLimitCase& c : {StackLimitCase{256, 256}, {100, 100}, {8, 8}, {1, 1}, {300, 300}}) {
    SCOPED_TRACE(c.limit);
    testing::TestContext test({{"com.ostrandel.cv.stacksize", std::to_string(c.limit)}});
    Ref<ExecutionContext> run = runWithStack(test);
    ExecutionThreadStack& stack = run->executionStack();
    auto& refused = unit.constant(null());
    refused._location(fixtures::spanOf("scripts::Main", 7));
    try {
      for (;;) stack.pushFrame(stack.activeFrame().child(refused, "f"));
    } catch (const CorvStackOverflowException& overflow) {
      EXPECT_EQ(overflow.message(), "Stack Overflow. Max stack is " + std::to_string(c.limit));
      EXPECT_EQ(overflow.getKind(), "CorvStackOverflowException");
      EXPECT_TRUE(static_cast<const parser::CorvLocation&>(*overflow.location()).equals(*refused.location()));
    }
    EXPECT_EQ(stack.depth(), c.deepest);
    if (c.deepest > 1) {
      stack.dropFrame();
      stack.pushFrame(stack.activeFrame().child(refused));  // the stack is usable again
    }
  }
}

// The callers that run without a frame ask canPush first: it answers what pushFrame would do.
TEST_F(ExecutionContextTest, CanPushAnswersWhetherThePushWouldBeTaken) {
  HandUnit unit;
  for (int limit : {1, 2, 7, 64}) {
    SCOPED_TRACE(limit);
    testing::TestContext test({{"com.ostrandel.cv.stacksize", std::to_string(limit)}});
    Ref<ExecutionContext> run = runWithStack(test);
    ExecutionThreadStack& stack = run->executionStack();
    auto& node = unit.constant(null());
    for (int round = 0; round < 2; ++round) {  // again after the frames are dropped
      for (;;) {
        const bool answer = stack.canPush();
        bool taken = true;
        try {
          stack.pushFrame(stack.activeFrame().child(node, "f"));
        } catch (const CorvStackOverflowException&) {
          taken = false;
        }
        ASSERT_EQ(answer, taken) << "at depth " << stack.depth();
        if (!taken) break;
      }
      EXPECT_EQ(stack.depth(), limit);
      while (stack.depth() > 1) stack.dropFrame();
    }
  }
}

// A limit below one frame is no limit a run can keep: the setting refuses it by name.
TEST_F(ExecutionContextTest, ALimitOfZeroIsRefusedAsTheSetting) {
  testing::TestContext test({{"com.ostrandel.cv.stacksize", "0"}});
  try {
    runWithStack(test);
    FAIL() << "the root frame was pushed";
  } catch (const model::InvalidSettingValue& refused) {
    EXPECT_STREQ(refused.what(), "Setting 'com.ostrandel.cv.stacksize' must be a whole number from 1 to 2147483647, not \"0\"");
  }
}

TEST_F(ExecutionContextTest, RunInFrameAndRunInNewFrameLeaveTheStackAsTheyFoundIt) {
  HandUnit unit;
  testing::TestContext test({{"com.ostrandel.cv.stacksize", "2"}});
  Ref<ExecutionContext> run = runWithStack(test);
  ExecutionThreadStack& stack = run->executionStack();
  Ref<Frame> active(&stack.activeFrame());
  // The active frame is not pushed again, so the limit is not reached.
  EXPECT_EQ(run->runInFrame(active, [&] {
    return run->runInFrame(active, [&] { return stack.depth(); });
  }), 1);
  EXPECT_EQ(run->runInNewFrame(unit.constant(null()), "Do-Block", [&] { return *stack.activeFrame().name(); }),
            "Do-Block");
  EXPECT_THROW(run->runInNewFrame(unit.constant(null()), std::nullopt, [&]() -> int { throw std::runtime_error("body"); }),
               std::runtime_error);
  EXPECT_EQ(stack.depth(), 1);
  EXPECT_EQ(&stack.activeFrame(), active.get());
}

TEST_F(ExecutionContextTest, AChildSeesItsParentAsItWasWhenItWasMade) {
  HandUnit unit;
  VariableTable variables;
  for (const char* name : {"a", "b", "c"}) variables.createVariable(name);
  Ref<ExecutionContext> run = runWithStack(context, &variables);
  Frame& parent = run->executionStack().activeFrame();
  EXPECT_EQ(*parent.name(), "init");
  parent.updateVariable(0, num(1));
  Ref<Frame> child = parent.child(unit.constant(null()), "f");
  parent.updateVariable(1, num(2));
  child->updateVariable(2, num(3));

  EXPECT_EQ(child->variableAt(0), parent.variableAt(0));  // the same value object
  EXPECT_FALSE(child->variableAt(1));
  EXPECT_FALSE(parent.variableAt(2));
  EXPECT_EQ(child->content().size(), 3u);
  EXPECT_EQ(child->moduleContext(), parent.moduleContext());
  EXPECT_EQ(parent.moduleContext()->getVariableSlot("c"), 2);
  EXPECT_EQ(parent.moduleContext()->getVariableSlot("zz"), -1);
}


TEST_F(ExecutionContextTest, AResetChildIsItsParentAgainInEverySlot) {
  // Enough slots for several blocks of the reset's comparison and a partial last block; slots
  // changed in the child, in the parent after the child was made, and at block edges.
  HandUnit unit;
  VariableTable variables;
  constexpr int kSlots = 37;
  for (int i = 0; i < kSlots; ++i) variables.createVariable("v" + std::to_string(i));
  Ref<ExecutionContext> run = runWithStack(context, &variables);
  Frame& parent = run->executionStack().activeFrame();
  for (int i = 0; i < kSlots; i += 2) parent.updateVariable(i, num(i));
  Ref<Frame> child = parent.child(unit.constant(null()), "f");
  for (int slot : {0, 15, 16, 17, 31, 36}) child->updateVariable(slot, num(100 + slot));
  parent.updateVariable(33, num(-1));

  ASSERT_TRUE(child->resetFrom(parent));
  for (int i = 0; i < kSlots; ++i) EXPECT_EQ(child->variableAt(i), parent.variableAt(i)) << "slot " << i;

  VariableTable fewer;
  fewer.createVariable("a");
  Ref<ExecutionContext> other = runWithStack(context, &fewer);
  child->updateVariable(3, num(7));
  EXPECT_FALSE(child->resetFrom(other->executionStack().activeFrame()));
  EXPECT_NE(child->variableAt(3), parent.variableAt(3));  // unchanged
}
// Random writes of a few values and of empty slots into frames, the same at every run.
struct Scribbler {
  Scribbler(std::uint64_t seed, std::vector<ValueRef> written) : state(seed), values(std::move(written)) {}
  int next(std::uint64_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state >> 33) % bound);
  }
  // `writes` writes into the frame's first `slots` slots.
  void scribble(Frame& frame, int slots, int writes) {
    for (int w = 0; w < writes; ++w) frame.updateVariable(next(slots), values[next(values.size())]);
  }
  std::uint64_t state;
  std::vector<ValueRef> values;
};

// The reset compares only the blocks the child wrote while its parent is unchanged: random rounds
// of writes to the child, to its parent, to another frame it is reset from in turn, and emptied
// slots, over more blocks than the written-block marks tell apart (a mark stands for every 64th).
TEST_F(ExecutionContextTest, AResetAfterAnyWritesIsTheParentAgain) {
  HandUnit unit;
  constexpr int kSlots = 16 * 64 + 70;
  const VariableTable variables = numberedNames(kSlots);
  Ref<ExecutionContext> run = runWithStack(context, &variables);
  Ref<ExecutionContext> otherRun = runWithStack(context, &variables);
  Frame& parent = run->executionStack().activeFrame();
  Frame& other = otherRun->executionStack().activeFrame();
  Scribbler random(12345, someValues());
  const auto next = [&](std::uint64_t bound) { return random.next(bound); };
  const auto scribble = [&](Frame& frame, int writes) { random.scribble(frame, kSlots, writes); };
  scribble(parent, 300);
  scribble(other, 300);
  Ref<Frame> child = parent.child(unit.constant(null()), "f");
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    scribble(*child, next(6));
    if (next(4) == 0) scribble(parent, 1 + next(3));
    if (next(50) == 0) child->clearSlots();
    Frame& from = next(8) == 0 ? other : parent;
    ASSERT_TRUE(child->resetFrom(from));
    for (int i = 0; i < kSlots; ++i) ASSERT_EQ(child->variableAt(i), from.variableAt(i)) << "slot " << i;
  }
  // A child made with its own pairs differs from the parent in those slots only until its reset.
  Ref<Frame> paired = parent.child({{5, num(50)}, {kSlots - 1, num(51)}}, unit.constant(null()), "g");
  ASSERT_TRUE(paired->resetFrom(parent));
  for (int i = 0; i < kSlots; ++i) ASSERT_EQ(paired->variableAt(i), parent.variableAt(i)) << "slot " << i;
}

// A child made with a layout holds the listed slots of its parent, in the layout's order, and a
// reset with that layout makes it so again after any writes (more slots than one block of the
// written-block marks, the sources scattered over the parent's slots).
TEST_F(ExecutionContextTest, AChildWithALayoutHoldsItsParentsListedSlots) {
  HandUnit unit;
  constexpr int kSlots = 16 * 64 + 70;
  const VariableTable variables = numberedNames(kSlots);
  Ref<ExecutionContext> run = runWithStack(context, &variables);
  Frame& parent = run->executionStack().activeFrame();
  FrameLayout layout;
  for (int i = 0; i < 90; ++i) layout.sources.push_back((i * 37 + 11) % kSlots);
  Scribbler random(777, someValues());
  const auto next = [&](std::uint64_t bound) { return random.next(bound); };
  const auto scribble = [&](Frame& frame, int size, int writes) { random.scribble(frame, size, writes); };
  scribble(parent, kSlots, 2000);
  Ref<Frame> child = parent.child(layout, unit.constant(null()), "f");
  ASSERT_EQ(child->content().size(), layout.sources.size());
  EXPECT_EQ(child->layout(), &layout);
  EXPECT_EQ(child->clone()->layout(), &layout);
  const auto holdsTheListedSlots = [&] {
    for (std::size_t i = 0; i < layout.sources.size(); ++i) {
      ASSERT_EQ(child->variableAt(static_cast<int>(i)), parent.variableAt(layout.sources[i])) << "slot " << i;
      ASSERT_EQ(child->unitSlotOf(static_cast<int>(i)), layout.sources[i]);
    }
  };
  holdsTheListedSlots();
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    scribble(*child, static_cast<int>(layout.sources.size()), next(6));
    if (next(4) == 0) {
      for (int w = 0; w < 3; ++w) {
        parent.updateVariable(layout.sources[next(layout.sources.size())], random.values[next(random.values.size())]);
      }
    }
    ASSERT_TRUE(child->resetFrom(parent, &layout));
    holdsTheListedSlots();
  }
  EXPECT_FALSE(child->resetFrom(parent));  // not a whole copy
}

TEST_F(ExecutionContextTest, ExternalBindingsTakeTheValuesOfTheirNames) {
  VariableTable variables;
  ExternalBindings bindings;
  bindings.addVariable({variables.createVariable("payload"), false, false, {}});
  bindings.addVariable({variables.createVariable("vars"), true, false, {}});
  bindings.addVariable({variables.createVariable("missing"), false, false, {}});
  bindings.addVariable({variables.createVariable("payload"), true, false, {}});  // the first declaration wins
  ASSERT_EQ(bindings.externalVars().size(), 3u);

  const ValueRef payload = str("p");
  const ValueRef lazy = model::LazyValue::apply([] { return model::StringValue::fromUtf8("v"); }, {});
  const NamedValues values{{"payload", payload}, {"vars", lazy}, {"undeclared", num(1)}};
  ExecutionContext::Parameters parameters;
  parameters.variableTable = &variables;
  parameters.externalBindings = &bindings;
  parameters.values = &values;
  parameters.evaluationContext = &ctx();
  Ref<ExecutionContext> run = ExecutionContext::create(std::move(parameters));
  ExecutionThreadStack& stack = run->executionStack();
  EXPECT_EQ(stack.getVariable(0), payload);
  ASSERT_TRUE(stack.getVariable(1));
  EXPECT_NE(stack.getVariable(1), lazy);  // its materialised form
  EXPECT_EQ(stack.getVariable(1)->toString(), "v");
  EXPECT_FALSE(stack.getVariable(2));
  EXPECT_EQ(variables.size(), 3);
}

// A value that holds the frame it was made in, as function values and lazy values do.
class FrameCapturingValue final : public model::DelegateValue {
 public:
  FrameCapturingValue(Ref<Frame> frame, std::atomic<int>& destroyed) : frame_(std::move(frame)), destroyed_(destroyed) {}
  ~FrameCapturingValue() override { ++destroyed_; }
  ValueRef value(model::EvaluationContext&) const override { return model::NullValue::instance(); }
  parser::LocationRef location() const override { return nullptr; }

 private:
  Ref<Frame> frame_;
  std::atomic<int>& destroyed_;
};

TEST_F(ExecutionContextTest, ClosingTheRunEmptiesItsFramesButNotAModuleFrame) {
  HandUnit unit;
  VariableTable variables;
  variables.createVariable("f");
  std::atomic<int> destroyed{0};
  testing::TestContext test;
  Ref<Frame> moduleFrame;
  {
    Ref<ExecutionContext> run = runWithStack(test, &variables);
    ExecutionThreadStack& stack = run->executionStack();
    // A cycle through the root frame, one through a child that outlives its push.
    stack.setVariable(0, makeRef<const FrameCapturingValue>(Ref<Frame>(&stack.activeFrame()), destroyed));
    Ref<Frame> child = stack.activeFrame().child(unit.constant(null()), "f");
    run->runInFrame(child, [&] { stack.setVariable(0, makeRef<const FrameCapturingValue>(child, destroyed)); });
    // A module frame pushed on the run's stack stays the module's.
    moduleFrame = Frame::makeModuleFrame(1, stack.activeFrame().moduleContext(), unit.constant(null()), "init");
    run->runInFrame(moduleFrame, [&] { stack.setVariable(0, num(7)); });
  }
  EXPECT_EQ(destroyed, 0);  // kept by their cycles until the run closes
  test.context->close();
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(moduleFrame->variableAt(0)->toString(), "7");
  EXPECT_FALSE(moduleFrame->belongsToRun());
}

// A value bound to the frame it was made in, as a declared function or lazy variable is; it may
// keep a call frame, as a function keeps its last call's.
class BoundValue final : public model::DelegateValue, public FrameBoundValue {
 public:
  BoundValue(Ref<Frame> frame, std::atomic<int>& destroyed) : frame_(std::move(frame)), destroyed_(destroyed) {}
  ~BoundValue() override { ++destroyed_; }
  ValueRef value(model::EvaluationContext&) const override { return model::NullValue::instance(); }
  parser::LocationRef location() const override { return nullptr; }
  const Frame* boundFrame() const noexcept override { return frame_.get(); }
  Frame* keptFrame() const noexcept override { return kept_.get(); }
  void keep(Ref<Frame> kept) const { kept_ = std::move(kept); }

 private:
  Ref<Frame> frame_;
  mutable Ref<Frame> kept_;
  std::atomic<int>& destroyed_;
};

// A declaration's value is told frame-bound by its class where it is a script function of any
// shape, as the cross cast tells it, and by the cast for any other value.
TEST_F(ExecutionContextTest, FrameBoundValuesAreToldAsTheCrossCastTellsThem) {
  testing::TestContext test;
  Ref<ExecutionContext> run = runWithStack(test);
  Ref<Frame> frame(&run->executionStack().activeFrame());
  std::atomic<int> destroyed{0};
  std::vector<ValueRef> values{makeRef<const BoundValue>(frame, destroyed), model::NullValue::instance()};
  for (std::size_t count = 0; count <= 5; ++count) {
    FunctionDefinition definition;
    definition.parameters =
        std::make_shared<const std::vector<model::FunctionParameter>>(count, model::FunctionParameter{"p", nullptr, nullptr, false});
    values.push_back(makeExecutionContextAwareFunction(std::move(definition), frame));
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(i);
    const FrameBoundValue* bound = frameBoundOf(values[i].get());
    EXPECT_EQ(bound, dynamic_cast<const FrameBoundValue*>(values[i].get()));
    EXPECT_EQ(bound ? bound->boundFrame() : nullptr, i == 1 ? nullptr : frame.get());
  }
  EXPECT_EQ(frameBoundOf(nullptr), nullptr);
}

TEST_F(ExecutionContextTest, FramesThatOnlyTheirDeclarationsHoldAreReclaimedDuringTheRun) {
  HandUnit unit;
  VariableTable variables;
  variables.createVariable("f");
  variables.createVariable("g");
  std::atomic<int> destroyed{0};
  testing::TestContext test;
  Ref<ExecutionContext> run = runWithStack(test, &variables);
  ExecutionThreadStack& stack = run->executionStack();
  const auto& node = unit.constant(null());
  // A call's frame whose slot `slot` a declaration fills with a value bound to it.
  const auto declaringCall = [&](std::int32_t slot) {
    Ref<Frame> frame = stack.activeFrame().child(node, "f");
    ValueRef value;
    run->runInFrame(frame, [&] {
      value = makeRef<const BoundValue>(frame, destroyed);
      stack.setVariable(slot, value);
      frame->noteBoundSlot(slot);
    });
    return std::make_pair(frame, value);
  };
  const std::size_t before = stack.joinedRunFrames() ? stack.joinedRunFrames()->size() : 1;
  // What the run still holds is kept: a frame, a value that left its frame, a value held twice in
  // its frame and once outside.
  auto [heldFrame, ignored] = declaringCall(0);
  auto [escapedFrame, escaped] = declaringCall(0);
  auto [twice, twiceValue] = declaringCall(0);
  twice->updateVariable(1, twiceValue);
  twice->noteBoundSlot(1);
  escapedFrame = nullptr;
  twice = nullptr;
  ignored = nullptr;
  constexpr int kCalls = 1000;
  for (int i = 0; i < kCalls; ++i) (void)declaringCall(i % 2);
  const RunFrames& frames = *stack.joinedRunFrames();
  EXPECT_LE(frames.size(), before + 2 * RunFrames::kFirstSweep + 3);
  EXPECT_GE(destroyed, kCalls - 2 * static_cast<int>(RunFrames::kFirstSweep));
  EXPECT_TRUE(heldFrame->variableAt(0));  // still filled
  const auto* kept = dynamic_cast<const FrameBoundValue*>(escaped.get());
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->boundFrame()->variableAt(0), escaped);
  EXPECT_EQ(dynamic_cast<const FrameBoundValue&>(*twiceValue).boundFrame()->variableAt(1), twiceValue);
  // Let go, they are reclaimed by a later look.
  const int reclaimedBefore = destroyed;
  escaped = nullptr;
  twiceValue = nullptr;
  heldFrame = nullptr;
  for (int i = 0; i < kCalls; ++i) (void)declaringCall(0);
  EXPECT_GE(destroyed - reclaimedBefore, kCalls - 2 * static_cast<int>(RunFrames::kFirstSweep) + 3);
  test.context->close();
  EXPECT_EQ(destroyed, 2 * kCalls + 3);
}

TEST_F(ExecutionContextTest, FramesWhoseValuesKeepLaidOutCallFramesAreReclaimedDuringTheRun) {
  HandUnit unit;
  VariableTable variables;
  for (const char* name : {"a", "f", "b"}) variables.createVariable(name);
  FrameLayout layout;
  layout.sources = {1, 0};  // the function's own name first
  std::atomic<int> destroyed{0};
  testing::TestContext test;
  Ref<ExecutionContext> run = runWithStack(test, &variables);
  ExecutionThreadStack& stack = run->executionStack();
  const auto& node = unit.constant(null());
  constexpr int kCalls = 1000;
  for (int i = 0; i < kCalls; ++i) {
    Ref<Frame> frame = stack.activeFrame().child(node, "f");
    run->runInFrame(frame, [&] {
      // Its kept frame is laid out for a function (a module function's, which holds the function
      // again where its body names itself).
      auto value = makeRef<const BoundValue>(frame, destroyed);
      stack.setVariable(1, value);
      frame->noteBoundSlot(1);
      value->keep(frame->child(layout, node, "g"));
    });
  }
  EXPECT_GE(destroyed, kCalls - 2 * static_cast<int>(RunFrames::kFirstSweep));
  test.context->close();
  EXPECT_EQ(destroyed, kCalls);
}

// Recurses through frames until the stack refuses one; answers the depth reached.
struct NativeRecursion {
  ExecutionContext* run;
  const parser::CorvLocationCapable* location;
  int depth = 0;
  void descend() {
    run->runInNewFrame(*location, "deep", [&] {
      ++depth;
      descend();
    });
  }
};

void* recurseOnSmallStack(void* argument) {
  auto* recursion = static_cast<NativeRecursion*>(argument);
  try {
    recursion->descend();
  } catch (const CorvStackOverflowException&) {
    return argument;
  }
  return nullptr;
}

TEST_F(ExecutionContextTest, AHugeFrameLimitStillStopsBeforeTheMachineStackIsSpent) {
  HandUnit unit;
  testing::TestContext test({{"com.ostrandel.cv.stacksize", "100000000"}});
  Ref<ExecutionContext> run = runWithStack(test);
  NativeRecursion recursion{run.get(), &unit.constant(null())};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 1024 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, recurseOnSmallStack, &recursion), 0);
  void* result = nullptr;
  pthread_join(thread, &result);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(result, &recursion);  // refused with the stack-overflow error, not a crash
  EXPECT_GT(recursion.depth, 100);
  EXPECT_EQ(run->executionStack().depth(), 1);
}

// A run made on the small-stack thread itself: the stack answers with the floor it learnt there.
struct RunMadeThere {
  testing::TestContext* test;
  const parser::CorvLocationCapable* location;
  bool refused = false;
  int depth = 0;
  int left = 0;
};

void* makeAndRecurseOnSmallStack(void* argument) {
  auto* there = static_cast<RunMadeThere*>(argument);
  ExecutionContext::Parameters parameters;
  parameters.evaluationContext = there->test->context.get();
  Ref<ExecutionContext> run = ExecutionContext::create(std::move(parameters));
  NativeRecursion recursion{run.get(), there->location};
  there->refused = recurseOnSmallStack(&recursion) == &recursion;
  there->depth = recursion.depth;
  there->left = run->executionStack().depth();
  return nullptr;
}

TEST_F(ExecutionContextTest, ARunMadeOnASmallStackStopsBeforeItIsSpent) {
  HandUnit unit;
  testing::TestContext test({{"com.ostrandel.cv.stacksize", "100000000"}});
  RunMadeThere there{&test, &unit.constant(null())};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 1024 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, makeAndRecurseOnSmallStack, &there), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  EXPECT_TRUE(there.refused);  // the stack-overflow error, not a crash
  EXPECT_GT(there.depth, 100);
  EXPECT_EQ(there.left, 1);
}

TEST(FunctionInfoTest, AnArityHoldsWhenEveryOverloadHasIt) {
  EXPECT_TRUE((FunctionInfo{{2, 2}, true}).isFunctionOfArity(2));
  EXPECT_FALSE((FunctionInfo{{1, 2}, true}).isFunctionOfArity(1));
  EXPECT_FALSE((FunctionInfo{{1, 2}, true}).isFunctionOfArity(2));
  EXPECT_TRUE((FunctionInfo{{}, false}).isFunctionOfArity(3));
  EXPECT_EQ((FunctionInfo{{1, 2}, true}), (FunctionInfo{{1, 2}, true}));
  EXPECT_NE((FunctionInfo{{1, 2}, true}), (FunctionInfo{{1, 2}, false}));
  EXPECT_EQ((FunctionInfo{{1, 2}, true}).toString(), "FunctionInfo(List(1, 2),true)");
}

}  // namespace
}  // namespace corvane::interpreted
