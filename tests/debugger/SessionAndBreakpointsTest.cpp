#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "debugger/BreakpointManager.h"
#include "debugger/DebuggingSession.h"
#include "parser/location/CorvLocation.h"
#include "parser/location/Position.h"

namespace corvane::debugger {
namespace {

parser::CorvLocationRef at(const char* resource, std::int32_t line, std::int32_t column) {
  return parser::CorvLocation::make(parser::SimpleParserPosition::make(0, line, column, nullptr),
                                    parser::SimpleParserPosition::make(0, line, column + 3, nullptr),
                                    parser::ResourceIdentifier(resource));
}

TEST(BreakpointManagerTest, MatchesResourceLineAndColumnAndAsksTheFirstMatchingCondition) {
  BreakpointManager manager;
  manager.addBreakpoint(CorvBreakpoint(3, "main"));
  manager.addBreakpoint(CorvBreakpoint(5, "main", 7));
  manager.addBreakpoint(CorvBreakpoint(3, "lib", CorvBreakpoint::ANY_COLUMN, "holds"));
  const auto holds = [](const std::string& condition) { return condition == "holds"; };
  const struct {
    const char* resource;
    std::int32_t line;
    std::int32_t column;
    bool stops;
  } cases[] = {
      {"main", 3, 1, true},   {"main", 3, 40, true},  // any column
      {"Main", 3, 1, false},                          // resources compare as exact text
      {"main", 5, 7, true},   {"main", 5, 8, false},  {"main", 4, 1, false},
      {"lib", 3, 2, true},                            // its own breakpoint, not main's
  };
  for (const auto& c : cases)
    EXPECT_EQ(manager.hasBreakpointOn(*at(c.resource, c.line, c.column), holds), c.stops)
        << c.resource << " " << c.line << ":" << c.column;

  // The same key replaces the stored breakpoint; a failing or false condition never stops.
  manager.addBreakpoint(CorvBreakpoint(3, "lib", CorvBreakpoint::ANY_COLUMN, "fails"));
  EXPECT_EQ(manager.breakpoints().size(), 3u);
  EXPECT_FALSE(manager.hasBreakpointOn(*at("lib", 3, 2), [](const std::string&) -> bool { throw std::runtime_error("x"); }));
  EXPECT_FALSE(manager.hasBreakpointOn(*at("lib", 3, 2), holds));
  manager.removeBreakpoint(CorvBreakpoint(3, "lib"));
  EXPECT_TRUE(manager.hasBreakpointOn(*at("main", 3, 1), holds));
  EXPECT_FALSE(manager.hasBreakpointOn(*at("lib", 3, 2), holds));

  manager.addExceptionBreakpoint(CorvExceptionBreakpoint{"InvalidScriptException"});
  EXPECT_TRUE(manager.hasExceptionBreakpoint("InvalidScriptException"));
  EXPECT_FALSE(manager.hasExceptionBreakpoint("NotImplementedYetException"));
  manager.clearBreakpoints();
  EXPECT_FALSE(manager.hasBreakpointOn(*at("main", 3, 1), holds));
  EXPECT_FALSE(manager.hasExceptionBreakpoint("InvalidScriptException"));
}

// Keeps what the session sends.
class RecordingProtocol final : public ServerProtocol {
 public:
  void setCommandHandler(CommandHandler& handler) override { (void)handler; }
  bool isStarted() const override { return started; }
  void start() override { started = true; }
  void send(const RemoteServerMessage& message) override {
    sent.push_back(message.toString() + " " + message.commandId().value_or("-"));
  }
  void stop() override { started = false; }

  bool started = false;
  std::vector<std::string> sent;
};

class CountingListener final : public SessionListener {
 public:
  void onSessionInitialized() override { ++told; }
  int told = 0;
};

class IdleExecutor final : public SteppingControl {
 public:
  void nextStep() override {}
  void stepInto() override {}
  void stepOut() override {}
  void resume() override {}
  DebuggerValueRef evalScript(const std::string&, std::int32_t) override { return nullptr; }
  void release() override { ++released; }
  int released = 0;
};

TEST(DebuggingSessionTest, ListenersAreToldOnceAndAnswersCarryTheCommandId) {
  RecordingProtocol protocol;
  std::ostringstream out, err;
  DebuggingSession session(protocol, out, err);
  IdleExecutor executor;
  session.start(executor);
  EXPECT_TRUE(protocol.started);

  auto before = std::make_shared<CountingListener>();
  session.addSessionListener(before);
  EXPECT_EQ(before->told, 0);
  InitializeSessionCommand init(seqOf<CorvBreakpoint>({}), seqOf<CorvExceptionBreakpoint>({}));
  session.handle(init);
  EXPECT_EQ(before->told, 1);
  auto after = std::make_shared<CountingListener>();
  session.addSessionListener(after);
  EXPECT_EQ(after->told, 1);  // at once, on the adding thread
  session.handle(InitializeSessionCommand(seqOf<CorvBreakpoint>({}), seqOf<CorvExceptionBreakpoint>({})));
  EXPECT_EQ(before->told, 1);  // a second initialisation starts nothing again
  EXPECT_EQ(after->told, 1);
  ASSERT_EQ(protocol.sent.size(), 2u);
  EXPECT_EQ(protocol.sent[0], "ClientInitializedEvent() " + init.id());

  // A failing command: the error answer, stamped, and the lines on both streams.
  BreakpointCommand broken(MessageKind::RemoveBreakpointCommand, std::nullopt);
  session.handle(broken);
  EXPECT_EQ(protocol.sent.back(),
            "UnexpectedServerErrorEvent(invalid_argument: The command carries no breakpoint) " + broken.id());
  EXPECT_EQ(out.str(), "Unexpected error : invalid_argument: The command carries no breakpoint\n");
  EXPECT_EQ(err.str(), "invalid_argument: The command carries no breakpoint\n");

  // Paused-frame events go out only while a client is connected; its going releases the executor.
  session.onClientConnected();
  session.breakpointManager().addBreakpoint(CorvBreakpoint(1, "main"));
  session.onExecutionPaused(seqOf<DebuggerFrame>({}), *at("main", 2, 4), ExecutionStopReason::STEP);
  EXPECT_EQ(protocol.sent.back().rfind("OnFrameEvent([],DebuggerPosition(0,2,4,main),DebuggerPosition(0,2,7,main),1)", 0), 0u);
  session.onClientDisconnected();
  EXPECT_EQ(executor.released, 1);
  EXPECT_TRUE(session.breakpointManager().breakpoints().empty());
  const std::size_t count = protocol.sent.size();
  session.onExecutionPaused(seqOf<DebuggerFrame>({}), *at("main", 2, 4), ExecutionStopReason::STEP);
  EXPECT_EQ(protocol.sent.size(), count);
}

}  // namespace
}  // namespace corvane::debugger
