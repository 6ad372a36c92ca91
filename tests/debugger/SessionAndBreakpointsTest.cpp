#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "debugger/BreakpointManager.h"
#include "debugger/DebuggerTestClient.h"
#include "debugger/DebuggingSession.h"
#include "debugger/TcpServerProtocol.h"
#include "parser/location/CorvLocation.h"
#include "parser/location/Position.h"

namespace corvane::debugger {
namespace {

using namespace std::chrono_literals;
using testing::DebuggerTestClient;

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
  std::atomic<int> told{0};  // told on the transport's poll thread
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

// The transport's hold on its one client: a client that stops reading inside a unit, or that never
// initialises the session, is dropped, and the next one is served as after any client that goes.

// Counts the clients that came and went.
class ConnectionsSeen final : public CommandHandler {
 public:
  void handle(const DebuggerCommand&) override {}
  void onClientConnected() override { count(connected_); }
  void onClientDisconnected() override { count(disconnected_); }
  bool awaitConnected(int n) { return await(connected_, n); }
  bool awaitDisconnected(int n) { return await(disconnected_, n); }

 private:
  void count(int& counter) {
    std::lock_guard<std::mutex> guard(lock_);
    ++counter;
    changed_.notify_all();
  }
  bool await(int& counter, int n) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, testing::kWait, [&] { return counter >= n; });
  }

  std::mutex lock_;
  std::condition_variable changed_;
  int connected_ = 0;
  int disconnected_ = 0;
};

std::string stacktraceOf(const MessagePtr& message) {
  if (!message || message->kind() != MessageKind::UnexpectedServerErrorEvent) return "<none>";
  return static_cast<const UnexpectedServerErrorEvent&>(*message).stacktrace();
}

TEST(TcpServerProtocolTest, AClientThatTakesNoPartOfAUnitInTimeIsDroppedNotLeftInsideIt) {
  std::ostringstream out, err;
  TcpServerSettings settings{0, "127.0.0.1"};
  settings.sendTimeOut = 200ms;
  TcpServerProtocol protocol(settings, out, err);
  ConnectionsSeen handler;
  protocol.setCommandHandler(handler);
  protocol.start();
  DebuggerTestClient stalled(protocol.boundPort(), 4096);
  ASSERT_TRUE(stalled.connected());
  ASSERT_TRUE(handler.awaitConnected(1));
  // Far more than both sockets' buffers hold, while the client reads nothing.
  const UnexpectedServerErrorEvent large(std::string(32u << 20, 'x'));
  protocol.send(large);
  protocol.send(UnexpectedServerErrorEvent("after"));
  // The client finds the connection closed inside the unit, with no unit after it.
  const std::optional<std::string> bytes = stalled.bytesUntilClosed(60s);
  ASSERT_TRUE(bytes) << "the connection stayed open";
  EXPECT_LT(bytes->size(), encodeUnit(large).size());
  EXPECT_EQ(bytes->find("after"), std::string::npos);
  ASSERT_TRUE(handler.awaitDisconnected(1));

  DebuggerTestClient next(protocol.boundPort());
  ASSERT_TRUE(handler.awaitConnected(2));
  protocol.send(UnexpectedServerErrorEvent("to the next"));
  EXPECT_EQ(stacktraceOf(next.await([](const RemoteServerMessage&) { return true; })), "to the next");
  protocol.stop();
  EXPECT_NE(err.str().find("[cv-debugger] Dropped a client that took no part of a message for 200 ms\n"), std::string::npos)
      << err.str();
}

// A debugging session served over loopback with those settings, its executor stepping nothing;
// `waiting` is told of each client that initialises.
struct ServedSession {
  explicit ServedSession(const TcpServerSettings& settings)
      : protocol(settings, out, err), session(protocol, out, err) {
    session.start(executor);
    session.addSessionListener(waiting);
  }

  std::ostringstream out, err;
  TcpServerProtocol protocol;
  DebuggingSession session;
  IdleExecutor executor;
  std::shared_ptr<CountingListener> waiting = std::make_shared<CountingListener>();
};

TEST(TcpServerProtocolTest, AClientThatDoesNotInitialiseByTheDeadlineIsDroppedAndTheNextServed) {
  TcpServerSettings settings{0, "127.0.0.1"};
  settings.initDeadline = 2s;  // the next client initialises within it on a loaded machine too
  ServedSession served(settings);

  // Commands other than the initialisation are answered, and do not keep the client.
  DebuggerTestClient silent(served.protocol.boundPort());
  const std::string clear = silent.send(FieldlessCommand(MessageKind::ClearBreakpointsCommand));
  EXPECT_TRUE(silent.answerTo(clear));
  EXPECT_TRUE(silent.closedByServer(60s));
  EXPECT_EQ(served.waiting->told.load(), 0);

  DebuggerTestClient next(served.protocol.boundPort());
  const std::string init = next.send(InitializeSessionCommand(seqOf<CorvBreakpoint>({}), seqOf<CorvExceptionBreakpoint>({})));
  const MessagePtr initialized = next.answerTo(init);
  ASSERT_TRUE(initialized);
  EXPECT_EQ(initialized->kind(), MessageKind::ClientInitializedEvent);
  EXPECT_EQ(served.waiting->told.load(), 1);
  // Initialised, it stays past the deadline.
  std::this_thread::sleep_for(2 * settings.initDeadline);
  const std::string later = next.send(FieldlessCommand(MessageKind::ClearBreakpointsCommand));
  EXPECT_TRUE(next.answerTo(later));
  served.protocol.stop();
  EXPECT_NE(served.err.str().find("[cv-debugger] Dropped a client that did not initialise the session within 2000 ms\n"),
            std::string::npos)
      << served.err.str();
}

InitializeSessionCommand initializeWithoutBreakpoints() {
  return InitializeSessionCommand(seqOf<CorvBreakpoint>({}), seqOf<CorvExceptionBreakpoint>({}));
}

// Idle connections that came first hold nothing: each waits with a deadline of its own, a client
// that initialises is answered at once and served alone (a waiting one's command is not read), and
// the idle ones are dropped at their deadlines.
TEST(TcpServerProtocolTest, IdleConnectionsThatCameFirstDoNotHoldOffAClientThatInitialises) {
  TcpServerSettings settings{0, "127.0.0.1"};
  settings.initDeadline = 10s;
  ServedSession served(settings);

  std::vector<std::unique_ptr<DebuggerTestClient>> idle;
  for (int i = 0; i < 5; ++i) {
    idle.push_back(std::make_unique<DebuggerTestClient>(served.protocol.boundPort()));
    ASSERT_TRUE(idle.back()->connected());
  }
  DebuggerTestClient client(served.protocol.boundPort());
  const auto connected = std::chrono::steady_clock::now();
  // Held off, it would be answered once the idle ones are dropped, at their deadline.
  const MessagePtr initialized = client.answerTo(client.send(initializeWithoutBreakpoints()), settings.initDeadline);
  ASSERT_TRUE(initialized) << "no answer before the deadline of the " << idle.size() << " idle connections";
  EXPECT_EQ(initialized->kind(), MessageKind::ClientInitializedEvent);
  EXPECT_LT(std::chrono::steady_clock::now() - connected, settings.initDeadline);
  EXPECT_EQ(served.waiting->told.load(), 1);

  const std::string ignored = idle.front()->send(FieldlessCommand(MessageKind::ClearBreakpointsCommand));
  for (const auto& connection : idle) EXPECT_TRUE(connection->closedByServer(2 * settings.initDeadline));
  EXPECT_FALSE(idle.front()->answerTo(ignored, 0ms));
  const std::string later = client.send(FieldlessCommand(MessageKind::ClearBreakpointsCommand));
  EXPECT_TRUE(client.answerTo(later));
  served.protocol.stop();
  EXPECT_NE(
      served.err.str().find("[cv-debugger] Dropped a client that did not initialise the session within 10000 ms\n"),
      std::string::npos)
      << served.err.str();
}

// Idle connections past the bound: the one held longest makes room for each that comes, so the last
// comer is still answered at once.
TEST(TcpServerProtocolTest, PastTheBoundTheConnectionHeldLongestMakesRoom) {
  TcpServerSettings settings{0, "127.0.0.1"};
  settings.maxConnections = 4;
  settings.initDeadline = 600s;  // far past the waits below: only making room drops a connection in time
  ServedSession served(settings);

  std::vector<std::unique_ptr<DebuggerTestClient>> idle;
  for (int i = 0; i < 12; ++i) {
    idle.push_back(std::make_unique<DebuggerTestClient>(served.protocol.boundPort()));
    ASSERT_TRUE(idle.back()->connected());
  }
  DebuggerTestClient client(served.protocol.boundPort());
  const MessagePtr initialized = client.answerTo(client.send(initializeWithoutBreakpoints()), 60s);
  ASSERT_TRUE(initialized);
  EXPECT_EQ(initialized->kind(), MessageKind::ClientInitializedEvent);
  EXPECT_TRUE(idle.front()->closedByServer(60s));
  EXPECT_FALSE(idle.back()->closedByServer(100ms));
  served.protocol.stop();
}

}  // namespace
}  // namespace corvane::debugger
