#include <gtest/gtest.h>

#include <future>
#include <sstream>
#include <memory>
#include <string>

#include "debugger/DebugHost.h"
#include "model/CorvServicesProvider.h"
#include "model/ServiceManager.h"
#include "model/service/LoggingService.h"
#include "runtime/engine/CompiledCorvaneScript.h"
#include "runtime/engine/ScriptingEngine.h"
#include "support/HostResolverStub.h"
#include "support/TestStreams.h"
#include "debugger/DebuggerTestClient.h"

namespace corvane::debugger {
namespace {

using testing::DebuggerTestClient;
using testing::kWait;

// Line 3 is the function's body; line 6 the call.
constexpr const char* kScript =
    "%cv 2.0\n"
    "fun inc(x) =\n"
    "  x + 1\n"
    "var a = 10\n"
    "---\n"
    "{ r: inc(a), s: a + 2 }\n";

runtime::EngineSwitches debugSwitches() {
  runtime::EngineSwitches switches;
  switches.debugEnabled = true;
  switches.debugPort = 0;
  return switches;
}

// The text of a frame's variable, "<none>" when the frame has none of that name.
std::string variable(const DebuggerFrame& frame, const std::string& name) {
  for (const auto& [variableName, value] : *frame.values)
    if (variableName == name) return value ? value->toString() : "null";
  return "<none>";
}

std::string resultOf(const MessagePtr& answer) {
  if (!answer || answer->kind() != MessageKind::ScriptResultEvent) return "<no result>";
  return static_cast<const ScriptResultEvent&>(*answer).result()->toString();
}

std::string resultTypeOf(const MessagePtr& answer) {
  if (!answer || answer->kind() != MessageKind::ScriptResultEvent) return "<no result>";
  return static_cast<const ScriptResultEvent&>(*answer).result()->typeName();
}

class DebuggedRunTest : public ::testing::Test {
 protected:
  std::shared_ptr<corvane::testing::HostResolverStub> host = std::make_shared<corvane::testing::HostResolverStub>();
  runtime::DefaultCorvaneScriptingEngine engine{std::make_shared<runtime::SimpleModuleComponentsFactory>(host), {},
                                                debugSwitches()};

  std::int32_t port() {
    engine.debugHost()->startDebugSession();
    return engine.debugHost()->port();
  }
  // A write run on a thread of its own: its output, or the failure's message.
  std::future<std::string> run(const char* script = kScript) {
    auto compiled = engine.compileWith(runtime::CompilationConfig::ofScript(script, {}));
    return std::async(std::launch::async, [compiled] {
      try {
        runtime::CorvaneResult result = compiled->writeCVResult(runtime::ScriptingBindings{});
        return corvane::testing::readText(*result.stream);
      } catch (const std::exception& failure) {
        return std::string("failed: ") + failure.what();
      }
    });
  }
  static std::string outputOf(std::future<std::string>& output) {
    if (output.wait_for(kWait) != std::future_status::ready) return "<no output>";
    return output.get();
  }
  static std::string initialize(DebuggerTestClient& client, std::vector<CorvBreakpoint> breakpoints) {
    const std::string id =
        client.send(InitializeSessionCommand(seqOf(std::move(breakpoints)), seqOf<CorvExceptionBreakpoint>({})));
    MessagePtr answer = client.answerTo(id);
    return answer ? answer->toString() : "<no answer>";
  }
  static MessagePtr command(DebuggerTestClient& client, const DebuggerCommand& command) {
    return client.answerTo(client.send(command));
  }
};

const std::string kOutput = "{\n  r: 11,\n  s: 12\n}";

TEST_F(DebuggedRunTest, BreakpointEvaluationAndNextStepDriveARealRun) {
  std::future<std::string> output;  // destroyed after the client, whose going releases the run
  DebuggerTestClient client(port());
  ASSERT_TRUE(client.connected());
  output = run();
  EXPECT_EQ(initialize(client, {CorvBreakpoint(3, "anonymous")}), "ClientInitializedEvent()");

  auto pause = client.pause();
  ASSERT_TRUE(pause);
  EXPECT_EQ(pause->reason(), ExecutionStopReason::BREAKPOINT);
  EXPECT_FALSE(pause->commandId());
  EXPECT_EQ(pause->startPosition()->line, 3);
  EXPECT_EQ(pause->startPosition()->resourceName, "anonymous");
  ASSERT_EQ(pause->frames()->size(), 2u);
  EXPECT_EQ((*pause->frames())[0].id, 0);
  EXPECT_EQ(variable((*pause->frames())[0], "a"), "10");
  EXPECT_EQ(variable(pause->frames()->back(), "x"), "10");

  EXPECT_EQ(resultOf(command(client, EvaluateScriptCommand("x + 1"))), "11");
  EXPECT_EQ(resultOf(command(client, EvaluateScriptCommand("x + 1", 1))), "11");
  EXPECT_EQ(resultOf(command(client, EvaluateScriptCommand("a + 1", 0))), "11");
  // The function's frame holds only the names its body uses; the header's others are the caller's.
  EXPECT_EQ(resultOf(command(client, EvaluateScriptCommand("a + x"))), "20");
  // Only scopes are checked: a declaration the type checker refuses runs.
  EXPECT_EQ(resultOf(command(client, EvaluateScriptCommand("do { var n: Number = \"seven\" --- x + 1 }"))), "11");
  // The outermost frame has a slot for x but no value in it.
  EXPECT_EQ(resultOf(command(client, EvaluateScriptCommand("x + 1", 0))), "{'Exception': There is no variable named 'x'}");
  const MessagePtr bad = command(client, EvaluateScriptCommand("x +"));
  EXPECT_EQ(resultTypeOf(bad), ":exception");
  EXPECT_EQ(resultOf(command(client, EvaluateScriptCommand("x", 7))).rfind("{'Exception': ", 0), 0u);

  // A next step ends after the call returns, in the caller, with its result.
  EXPECT_EQ(command(client, FieldlessCommand(MessageKind::NextStepDebuggerCommand))->toString(), "NextStepDebuggerEvent()");
  pause = client.pause();
  ASSERT_TRUE(pause);
  EXPECT_EQ(pause->reason(), ExecutionStopReason::STEP);
  ASSERT_EQ(pause->frames()->size(), 1u);
  EXPECT_EQ(variable(pause->frames()->back(), "inc Result"), "11");
  // Then at the caller's next new position.
  (void)command(client, FieldlessCommand(MessageKind::NextStepDebuggerCommand));
  pause = client.pause();
  ASSERT_TRUE(pause);
  EXPECT_EQ(pause->reason(), ExecutionStopReason::STEP);
  EXPECT_EQ(pause->startPosition()->line, 6);

  (void)command(client, FieldlessCommand(MessageKind::ResumeDebuggerCommand));
  EXPECT_EQ(outputOf(output), kOutput);
  // Nothing is paused now: an evaluation answers the error value.
  EXPECT_EQ(resultTypeOf(command(client, EvaluateScriptCommand("1 + 1"))), ":exception");
}

TEST_F(DebuggedRunTest, StepIntoEntersTheCallAndStepOutPausesWhenItReturns) {
  std::future<std::string> output;
  DebuggerTestClient client(port());
  output = run();
  EXPECT_EQ(initialize(client, {CorvBreakpoint(6, "anonymous")}), "ClientInitializedEvent()");
  auto pause = client.pause();
  ASSERT_TRUE(pause);
  EXPECT_EQ(pause->reason(), ExecutionStopReason::BREAKPOINT);
  EXPECT_EQ(pause->frames()->size(), 1u);

  (void)command(client, FieldlessCommand(MessageKind::StepIntoDebuggerCommand));
  pause = client.pause();
  ASSERT_TRUE(pause);
  EXPECT_EQ(pause->reason(), ExecutionStopReason::STEP);
  EXPECT_EQ(pause->startPosition()->line, 3);
  EXPECT_EQ(pause->frames()->size(), 2u);

  (void)command(client, FieldlessCommand(MessageKind::StepOutDebuggerCommand));
  pause = client.pause();
  ASSERT_TRUE(pause);
  EXPECT_EQ(pause->reason(), ExecutionStopReason::STEP);
  ASSERT_EQ(pause->frames()->size(), 1u);
  EXPECT_EQ(variable(pause->frames()->back(), "inc Result"), "11");

  // Back in the caller's frame line 6 is a new position, where the breakpoint would stop again.
  EXPECT_EQ(command(client, FieldlessCommand(MessageKind::ClearBreakpointsCommand))->toString(), "BreakpointsCleanedEvent()");
  (void)command(client, FieldlessCommand(MessageKind::ResumeDebuggerCommand));
  EXPECT_EQ(outputOf(output), kOutput);
}

TEST_F(DebuggedRunTest, AConditionStopsOnlyWhenItHoldsAndAFailingOneNever) {
  DebuggerTestClient client(port());
  EXPECT_EQ(initialize(client, {}), "ClientInitializedEvent()");
  const struct {
    const char* condition;
    bool pauses;
  } cases[] = {{"x > 5", true}, {"x > 50", false}, {"x +", false}, {"x.y.z", false}, {"\"text\"", false}};
  for (const auto& c : cases) {
    // The same key: each breakpoint replaces the one before, condition and all.
    const MessagePtr added = command(client, BreakpointCommand(MessageKind::AddBreakpointCommand,
                                                               CorvBreakpoint(3, "anonymous", -1, c.condition)));
    ASSERT_TRUE(added && added->kind() == MessageKind::BreakpointAddedEvent) << c.condition;
    std::future<std::string> output = run();
    // Should the test end here, the client's going lets the run finish.
    struct Release {
      DebuggerTestClient& client;
      std::future<std::string>& output;
      ~Release() {
        if (output.valid() && output.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) client.close();
      }
    } release{client, output};
    if (c.pauses) {
      auto pause = client.pause();
      ASSERT_TRUE(pause) << c.condition;
      EXPECT_EQ(pause->reason(), ExecutionStopReason::BREAKPOINT);
      (void)command(client, FieldlessCommand(MessageKind::ResumeDebuggerCommand));
    }
    EXPECT_EQ(outputOf(output), kOutput) << c.condition;
    EXPECT_FALSE(client.pause(std::chrono::milliseconds(50))) << c.condition;
  }
  EXPECT_EQ(engine.debugHost()->session().breakpointManager().breakpoints().size(), 1u);
}

TEST_F(DebuggedRunTest, ADisconnectWhilePausedLetsTheRunFinishAndANewClientIn) {
  std::future<std::string> output;
  {
    DebuggerTestClient client(port());
    output = run();
    EXPECT_EQ(initialize(client, {CorvBreakpoint(3, "anonymous")}), "ClientInitializedEvent()");
    ASSERT_TRUE(client.pause());
  }
  EXPECT_EQ(outputOf(output), kOutput);

  // A later run starts at once (the session was initialised) and nothing of the old client stays.
  std::future<std::string> unattended = run();
  EXPECT_EQ(outputOf(unattended), kOutput);
  std::future<std::string> again;
  DebuggerTestClient next(port());
  ASSERT_TRUE(next.connected());
  EXPECT_EQ(initialize(next, {CorvBreakpoint(3, "anonymous")}), "ClientInitializedEvent()");
  again = run();
  auto pause = next.pause();
  ASSERT_TRUE(pause);
  EXPECT_EQ(pause->reason(), ExecutionStopReason::BREAKPOINT);
  (void)command(next, FieldlessCommand(MessageKind::ResumeDebuggerCommand));
  EXPECT_EQ(outputOf(again), kOutput);
}

TEST_F(DebuggedRunTest, AFailingScriptReachesItsCallerAndAnExceptionBreakpointPausesOnIt) {
  std::future<std::string> output;
  DebuggerTestClient client(port());
  const std::string id = client.send(InitializeSessionCommand(seqOf<CorvBreakpoint>({}),
                                                              seqOf<CorvExceptionBreakpoint>({{std::nullopt}})));
  ASSERT_TRUE(client.answerTo(id));
  output = run("%cv 2.0\n---\n{ a: ??? }\n");
  auto pause = client.pause();
  ASSERT_TRUE(pause);
  EXPECT_EQ(pause->reason(), ExecutionStopReason::EXCEPTION);
  // A failure passing through several nodes pauses at each; a disconnect lets it go.
  client.close();
  EXPECT_EQ(outputOf(output).rfind("failed: ", 0), 0u);
}

TEST_F(DebuggedRunTest, AFailingCommandIsAnsweredWithTheErrorEventUnderItsId) {
  DebuggerTestClient client(port());
  const std::string id = client.send(BreakpointCommand(MessageKind::AddBreakpointCommand, std::nullopt));
  MessagePtr answer = client.answerTo(id);
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->kind(), MessageKind::UnexpectedServerErrorEvent);
  EXPECT_EQ(static_cast<const UnexpectedServerErrorEvent&>(*answer).stacktrace().rfind("invalid_argument: ", 0), 0u);
  EXPECT_EQ(initialize(client, {}), "ClientInitializedEvent()");
}

TEST_F(DebuggedRunTest, TheServerDropsWhatIsNotACommandAndGoesOn) {
  const std::int32_t listening = port();
  EXPECT_EQ(engine.debugHost()->address(), "127.0.0.1");
  DebuggerTestClient client(listening);
  client.sendRaw(std::string("\0\0\0\2\x0c\0", 6));  // an unknown kind
  client.sendRaw(std::string("\0\0\0\3\x02\x00\x7f", 7));  // a truncated command
  client.sendRaw(encodeUnit(FieldlessEvent(MessageKind::ClientInitializedEvent)));   // an engine message, not a command
  EXPECT_EQ(initialize(client, {}), "ClientInitializedEvent()");
  EXPECT_FALSE(client.await([](const RemoteServerMessage& m) { return m.kind() != MessageKind::OnFrameEvent; },
                            std::chrono::milliseconds(50)));

  client.sendRaw(std::string("\x7f\xff\xff\xff", 4));  // longer than any command may be
  EXPECT_TRUE(client.closedByServer());
  DebuggerTestClient next(listening);
  ASSERT_TRUE(next.connected());
  EXPECT_EQ(initialize(next, {}), "ClientInitializedEvent()");
}

TEST_F(DebuggedRunTest, AnExecutionRunIsDebuggedAndAnswersItsWholeValue) {
  std::future<std::string> output;
  DebuggerTestClient client(port());
  auto compiled = engine.compileWith(runtime::CompilationConfig::ofScript(kScript, {}));
  output = std::async(std::launch::async, [compiled] {
    runtime::ExecuteResult result = compiled->doExec(
        runtime::ScriptingBindings{}, *model::ServiceManager::apply(model::EmptyCorvServicesProvider::instance()));
    return result.value()->toString().empty() ? std::string("<empty>") : std::string("value");
  });
  EXPECT_EQ(initialize(client, {CorvBreakpoint(3, "anonymous")}), "ClientInitializedEvent()");
  auto pause = client.pause();
  ASSERT_TRUE(pause);
  EXPECT_EQ(variable(pause->frames()->back(), "x"), "10");
  (void)command(client, FieldlessCommand(MessageKind::ResumeDebuggerCommand));
  EXPECT_EQ(outputOf(output), "value");
}

TEST(DebugHostTest, ScriptsThatOutliveTheirEngineRunUndebugged) {
  auto host = std::make_shared<corvane::testing::HostResolverStub>();
  std::shared_ptr<const runtime::CompiledCorvaneScript> script;
  {
    runtime::DefaultCorvaneScriptingEngine engine{std::make_shared<runtime::SimpleModuleComponentsFactory>(host), {},
                                                  debugSwitches()};
    script = engine.compileWith(runtime::CompilationConfig::ofScript(kScript, {}));
  }
  auto output = std::async(std::launch::async, [script] {
    return corvane::testing::readText(*script->writeCVResult(runtime::ScriptingBindings{}).stream);
  });
  ASSERT_EQ(output.wait_for(kWait), std::future_status::ready);
  EXPECT_EQ(output.get(), kOutput);
}

TEST(TcpServerProtocolTest, ListensOnLoopbackUnlessToldOtherwiseAndRefusesABusyPort) {
  std::ostringstream out, err, otherOut, otherErr;
  TcpServerProtocol first(TcpServerSettings{0, "127.0.0.1"}, out, err);
  first.start();
  EXPECT_EQ(first.boundAddress(), "127.0.0.1");
  TcpServerProtocol busy(TcpServerSettings{first.boundPort(), "127.0.0.1"}, otherOut, otherErr);
  try {
    busy.start();
    ADD_FAILURE() << "a busy port was opened";
  } catch (const std::runtime_error& refused) {
    EXPECT_EQ(std::string(refused.what()).rfind("Cannot open port " + std::to_string(first.boundPort()), 0), 0u);
  }
  EXPECT_FALSE(busy.isStarted());
  TcpServerProtocol everywhere(TcpServerSettings{0, "0.0.0.0"}, otherOut, otherErr);
  everywhere.start();
  EXPECT_EQ(everywhere.boundAddress(), "0.0.0.0");
  everywhere.stop();
  first.stop();
  EXPECT_EQ(out.str(), "[cv-debugger] Starting debugger at: `" + std::to_string(first.boundPort()) + "`\n");
}

}  // namespace
}  // namespace corvane::debugger
