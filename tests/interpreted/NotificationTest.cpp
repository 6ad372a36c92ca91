/*
 * Checks which events execution listeners receive, in what order, and what a failing listener or
 * node does to them. Whole runs go through an executable built by hand from one constant node,
 * with two recording listeners and a recording CPU-limit service writing to one shared log. Single
 * nodes run under a context that holds a manager with one listener. The tests compare the log with
 * the exact list of expected events, so an extra or missing event fails as well as a wrong order.
 */
#include "interpreted/listener/NotificationManager.h"

#include <gtest/gtest.h>

#include "interpreted/InterpretedMappingExecutableCorv.h"
#include "interpreted/InterpreterFixtures.h"
#include "interpreted/listener/WatchdogExecutionListener.h"
#include "model/values/wrappers/DelegateValues.h"
#include "support/CapturedLog.h"

namespace corvane::interpreted {
namespace {

using fixtures::EventLog;
using fixtures::HandUnit;
using fixtures::LambdaNode;
using fixtures::RecordingListener;
using model::ValueRef;
using Events = std::vector<std::string>;

// A script whose body is one constant node, with the listeners A and B.
struct ListenedScript {
  // The members below are initialised before this body runs, so unit, a and b are ready to use
  // here.
  explicit ListenedScript(ValueRef result) {
    auto& header = unit.make<HeaderNode>(std::vector<const DirectiveNode*>{}, VariableTable{}, VariableTable{},
                                         ExternalBindings{});
    body = &unit.constant(std::move(result), "Body");
    document = &unit.make<DocumentNode>(header, *body);
    executable = InterpretedMappingExecutableCorv::create(*document, *unit.ast, unit.tree, unit.nodes, std::nullopt);
    // The order of these two calls is the order the tests expect in the log: A before B for the
    // same event.
    executable->addExecutionListener(a);
    executable->addExecutionListener(b);
  }

  HandUnit unit;
  const LambdaNode* body;
  const DocumentNode* document;
  // Must stay declared before a and b, whose initialisers copy this pointer. Members are
  // initialised in declaration order, so below them it would still be uninitialised when they read
  // it.
  std::shared_ptr<EventLog> log = std::make_shared<EventLog>();
  std::shared_ptr<RecordingListener> a = std::make_shared<RecordingListener>("A", log);
  std::shared_ptr<RecordingListener> b = std::make_shared<RecordingListener>("B", log);
  std::shared_ptr<InterpretedMappingExecutableCorv> executable;
};

class NotificationTest : public testing::ValueTest {
 protected:
  // A context whose CPU-limit service records into the log.
  static std::unique_ptr<testing::TestContext> watchedContext(const std::shared_ptr<EventLog>& log) {
    // The service gets the same log as the listeners, so its entries fall between theirs and the
    // order across both can be compared.
    return std::make_unique<testing::TestContext>(
        testing::TestContext::Properties{},
        testing::TestContext::Services{model::UserDefinedServicesProvider::entry<model::CpuLimitService>(
            makeRef<fixtures::RecordingCpuLimitService>(log))});
  }
};

TEST_F(NotificationTest, ListenersHearEveryEventInRegistrationOrderTheWatchdogLast) {
  ListenedScript script(num(1));
  // The budget has to be set before the run. It is what brings the watchdog in, and its value
  // comes back in the log as "watchdog start 1000".
  script.executable->withMaxTime(1000);
  auto test = watchedContext(script.log);
  ValueRef result = script.executable->execute({}, {}, *test->context);
  EXPECT_EQ(result->toString(), "1");
  // Two nodes run, the document and its body, nested: pre events go from the outside in, post
  // events from the inside out. The watchdog checks after both the pre and the post event of a
  // node, which makes four checks. Taking the events also empties the log, so the next take shows
  // just what came later.
  EXPECT_EQ(script.log->take(),
            (Events{"A start", "B start", "watchdog start 1000",                       //
                    "A pre DocumentNode", "B pre DocumentNode", "watchdog check",     //
                    "A pre Body", "B pre Body", "watchdog check",                     //
                    "A post Body", "B post Body", "watchdog check",                   //
                    "A post DocumentNode", "B post DocumentNode", "watchdog check"}));
  // The end event waits for the caller to close its context.
  test->context->close();
  EXPECT_EQ(script.log->take(), (Events{"A end", "B end", "watchdog end"}));
  // The watchdog is told from the other listeners (a nested run takes the others only).
  const WatchdogExecutionListener watchdog(1000);
  // The cast makes the call go through the listener base class, the way code that holds a mixed
  // list of listeners would ask.
  EXPECT_EQ(static_cast<const CorvExecutionListener&>(watchdog).asWatchdog(), &watchdog);
  EXPECT_EQ(script.a->asWatchdog(), nullptr);
}

TEST_F(NotificationTest, AListenerThatFailsToStartKeepsNoOtherFromStarting) {
  // Must exist before the run, as the failure is logged while the listeners are being started.
  testing::CapturedLog captured;
  ListenedScript script(num(1));
  // A still records its start and then throws. The failure goes to the log and not to the caller,
  // so B and the watchdog start and the script gives its result.
  script.a->failStart = true;
  script.executable->withMaxTime(0);  // a budget of 0 is a budget
  auto test = watchedContext(script.log);
  EXPECT_EQ(script.executable->execute({}, {}, *test->context)->toString(), "1");
  const Events events = script.log->take();
  // Stops the test here if the list is too short, since begin() + 3 below would then run past its
  // end.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ((Events{events.begin(), events.begin() + 3}), (Events{"A start", "B start", "watchdog start 0"}));
  EXPECT_TRUE(captured.contains(
      "Internal error when executing `onExecutionStarted` notification manager: A refuses to start"));
  test->context->close();
  // A hears the end event although its start failed: a failed start does not take a listener off
  // the list.
  EXPECT_EQ(script.log->take(), (Events{"A end", "B end", "watchdog end"}));
}

TEST_F(NotificationTest, WithoutListenersOrBudgetARunSendsNothingAndRegistersNothing) {
  ListenedScript script(num(1));
  // A second executable over the same nodes, because the one inside script already has A and B
  // attached.
  auto executable = InterpretedMappingExecutableCorv::create(*script.document, *script.unit.ast, script.unit.tree,
                                                             script.unit.nodes, std::nullopt);
  // Counted before the run, so resources the context already holds do not matter and the
  // difference alone is tested.
  const std::size_t before = fixtures::registeredResources(ctx());
  EXPECT_EQ(executable->execute({}, {}, ctx())->toString(), "1");
  EXPECT_EQ(script.body->shouldNotifyCalls, 0);  // EMPTY is never asked about nodes
  // Only the run's frames are registered, for clearing them when the run closes.
  EXPECT_EQ(fixtures::registeredResources(ctx()), before + 1);
}

// Runs one node under a context whose manager holds the listener.
ValueRef runNode(const ValueNode& node, const std::shared_ptr<RecordingListener>& listener, model::EvaluationContext& ctx,
                 bool materialize = false) {
  // The context is passed by address, so it must outlive the run. Exceptions of the node or the
  // listener are not caught here and reach the test.
  ExecutionContext::Parameters parameters;
  parameters.notifications = NotificationManager::apply({listener});
  parameters.evaluationContext = &ctx;
  parameters.materializeValues = materialize;
  return node.execute(*ExecutionContext::create(std::move(parameters)));
}

TEST_F(NotificationTest, NodeEventsFollowTheOutcomeOfTheNode) {
  HandUnit unit;
  auto log = std::make_shared<EventLog>();
  auto listener = std::make_shared<RecordingListener>("L", log);

  // A failing node sends pre and then failed, with no post event, and its exception still reaches
  // the caller.
  auto& failing = unit.lambda([](ExecutionContext&) -> ValueRef { throw std::runtime_error("broken"); }, "Failing");
  EXPECT_THROW(runNode(failing, listener, ctx()), std::runtime_error);
  EXPECT_EQ(log->take(), (Events{"L pre Failing", "L failed Failing"}));

  auto& timedOut = unit.lambda(
      [](ExecutionContext&) -> ValueRef { throw core::ExecutionTimeOutException(nullptr, 5, 1); }, "TimedOut");
  EXPECT_THROW(runNode(timedOut, listener, ctx()), core::ExecutionTimeOutException);
  EXPECT_EQ(log->take(), (Events{"L pre TimedOut"}));  // an internal failure has no failure event

  // Made with false as the last argument, this node sends neither a pre nor a post event.
  auto& silent = unit.lambda([](ExecutionContext&) { return model::NullValue::instance(); }, "TypeNode", false);
  runNode(silent, listener, ctx());
  EXPECT_EQ(log->take(), Events{});

  // Comes last because the flag stays set. A failure in the pre event, unlike one in the start
  // event, reaches the caller: the node's body never runs and no failed event follows.
  listener->failPre = true;
  bool ran = false;
  auto& refused = unit.lambda([&](ExecutionContext&) { return ran = true, model::NullValue::instance(); }, "Refused");
  EXPECT_THROW(runNode(refused, listener, ctx()), std::runtime_error);
  EXPECT_FALSE(ran);
  EXPECT_EQ(log->take(), (Events{"L pre Refused"}));
}

TEST_F(NotificationTest, MaterializedRunsHandTheMaterializedValueToListenersAndCaller) {
  HandUnit unit;
  auto listener = std::make_shared<RecordingListener>("L", std::make_shared<EventLog>());
  // The value is lazy so that the two runs can be told apart: without materializing the caller
  // gets this very value back, with it another one.
  const ValueRef lazy = model::LazyValue::apply([] { return model::StringValue::fromUtf8("x"); }, {});
  auto& node = unit.constant(lazy);
  const ValueRef plain = runNode(node, listener, ctx());
  EXPECT_EQ(plain, lazy);
  const ValueRef materialized = runNode(node, listener, ctx(), true);
  EXPECT_NE(materialized, lazy);
  // The listener must see the value the caller gets, not the lazy one from before materializing.
  EXPECT_EQ(listener->lastValue, materialized);
}

}  // namespace
}  // namespace corvane::interpreted
