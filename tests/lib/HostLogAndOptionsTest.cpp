// The engine options a host makes an engine with, and the host's log callback: each run's lines
// handed over with the thread handle of the run's call, through every run function.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "lib/EngineOptions.h"
#include "lib/EngineRegistry.h"
#include "lib/FakeScriptingEngine.h"
#include "lib/HostLog.h"
#include "lib/Isolate.h"
#include "lib/NativeLib.h"
#include "lib/ScriptRuntime.h"

namespace corvane::lib {
namespace {

TEST(EngineOptionsTest, MembersSetTheSwitchesAndTheRestKeepTheirDefaults) {
  // No options text at all and an empty object both give the defaults; an empty string does not,
  // as the next test shows.
  const EngineOptions read = readEngineOptions(std::nullopt);
  const runtime::EngineSettings& defaults = read.settings;
  EXPECT_FALSE(defaults.debugEnabled);
  EXPECT_EQ(defaults.debugPort, 6565);
  EXPECT_EQ(defaults.debugAddress, "127.0.0.1");
  EXPECT_TRUE(defaults.commonSubexpressionReductionEnabled);
  EXPECT_FALSE(defaults.parsingMetricsEnabled);
  EXPECT_FALSE(read.failureKinds);
  EXPECT_EQ(readEngineOptions("{}").settings.debugPort, 6565);

  // Each value differs from its default, so a member that is accepted but not applied shows up
  // below. Port 0 is also the lower end of the accepted range, and 65535 further down the upper
  // end.
  const EngineOptions all = readEngineOptions(
      R"({"debugEnabled": true, "debugPort": 0, "debugAddress": "0.0.0.0",
          "commonSubexpressionReductionEnabled": false, "parsingMetricsEnabled": true, "failureKinds": true})");
  const runtime::EngineSettings& set = all.settings;
  EXPECT_TRUE(set.debugEnabled);
  EXPECT_EQ(set.debugPort, 0);
  EXPECT_EQ(set.debugAddress, "0.0.0.0");
  EXPECT_FALSE(set.commonSubexpressionReductionEnabled);
  EXPECT_TRUE(set.parsingMetricsEnabled);
  EXPECT_TRUE(all.failureKinds);
  EXPECT_EQ(readEngineOptions(R"({"debugPort": 65535})").settings.debugPort, 65535);
}

TEST(EngineOptionsTest, AnOptionThatDoesNotReadIsRefusedByName) {
  const struct {
    const char* text;
    const char* message;
  } refused[] = {
      {"{", "The engine options are not well-formed JSON: unexpected end of the text at line 1, column 2"},
      {"", "The engine options are not well-formed JSON: unexpected end of the text at line 1, column 1"},
      {" \n", "The engine options are not well-formed JSON: unexpected end of the text at line 2, column 1"},
      {R"({"debugPort": x})", "The engine options are not well-formed JSON: unexpected character 'x' at line 1, column 15"},
      {"null", "The engine options must be a JSON object, not null"},
      {"[]", "The engine options must be a JSON object, not array"},
      {R"({"debug": true})", "Unknown engine option 'debug'"},
      {R"({"debugEnabled": "true"})", "Engine option 'debugEnabled' must be true or false, not \"true\""},
      {R"({"parsingMetricsEnabled": 1})", "Engine option 'parsingMetricsEnabled' must be true or false, not 1"},
      {R"({"commonSubexpressionReductionEnabled": null})",
       "Engine option 'commonSubexpressionReductionEnabled' must be true or false, not null"},
      {R"({"debugPort": 65536})", "Engine option 'debugPort' must be a whole number from 0 to 65535, not 65536"},
      {R"({"debugPort": -1})", "Engine option 'debugPort' must be a whole number from 0 to 65535, not -1"},
      {R"({"debugPort": 80.5})", "Engine option 'debugPort' must be a whole number from 0 to 65535, not 80.5"},
      {R"({"debugPort": 18446744073709551615})",
       "Engine option 'debugPort' must be a whole number from 0 to 65535, not 18446744073709551615"},
      {R"({"debugAddress": "localhost"})", "Engine option 'debugAddress' must be a numeric IPv4 address, not \"localhost\""},
      {R"({"debugAddress": "::1"})", "Engine option 'debugAddress' must be a numeric IPv4 address, not \"::1\""},
      {R"({"debugAddress": 127})", "Engine option 'debugAddress' must be a numeric IPv4 address, not 127"},
      {R"({"failureKinds": "yes"})", "Engine option 'failureKinds' must be true or false, not \"yes\""},
  };
  for (const auto& c : refused) {
    // A text that is wrongly accepted is recorded without ending the loop, so the remaining rows
    // still run. An exception of a type other than std::runtime_error leaves the loop and fails
    // the whole test.
    try {
      readEngineOptions(c.text);
      ADD_FAILURE() << c.text << " was read";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.text;
    }
  }
}

struct Line {
  graal_isolatethread* thread;
  std::int32_t level;
  // A copy of the callback's text, so the comparisons do not depend on how long the pointer handed
  // over stays valid.
  std::string text;
  // Lets the tests compare whole vectors, which checks the order and the number of lines as well
  // as their content.
  bool operator==(const Line&) const = default;
};

// What the host's callback was handed.
struct Received {
  // Taken by the callback alone; the tests read lines without it, after the calls that log have
  // returned.
  std::mutex lock;
  std::vector<Line> lines;
  // Static, so that it converts to a plain function pointer; the object comes back through
  // userData and must therefore outlive every log that holds the receiver.
  static void callback(graal_isolatethread* thread, void* userData, std::int32_t level, const char* text) {
    auto* self = static_cast<Received*>(userData);
    std::lock_guard<std::mutex> guard(self->lock);
    self->lines.push_back(Line{thread, level, text});
  }
};

// The handles are made-up numbers that point at nothing: they can be passed on and compared, but
// not dereferenced.
graal_isolatethread* handle(std::uintptr_t value) { return reinterpret_cast<graal_isolatethread*>(value); }

TEST(HostLogTest, EveryRunFunctionHandsTheRunsLinesOverWithItsCallsThread) {
  auto engine = std::make_shared<fake::FakeScriptingEngine>();
  Received received;
  EngineRegistry registry;
  // The receiver belongs to the ScriptRuntime, not to the engine, which is why the same engine can
  // serve a second runtime without a callback below.
  const std::int64_t id = registry.add(std::make_shared<const ScriptRuntime>(engine, HostLogReceiver(Received::callback, &received)));
  // The fake engine's log command reads no input and writes its text as the result, so neither
  // callback has to move any bytes for the log lines to appear.
  auto writeNothing = [](void*, const std::uint8_t*, std::int32_t) -> std::int32_t { return 0; };
  auto readNothing = [](void*, std::uint8_t*, std::int32_t) -> std::int32_t { return 0; };
  {
    // Each call has a block of its own, so its entry ends before the next one begins; a line that
    // carried an earlier call's handle would fail the comparison.
    ThreadEntry entry(handle(0x10));
    NativeLib::runScriptEngine(registry, id, "log first", nullptr);
  }
  {
    ThreadEntry entry(handle(0x20));
    NativeLib::runScriptCallbackEngine(registry, id, "log second", nullptr, writeNothing, nullptr);
  }
  {
    ThreadEntry entry(handle(0x30));
    NativeLib::runScriptInputOutputCallbackEngine(registry, id, "log third", nullptr, "in", "text/plain", nullptr,
                                                  readNothing, writeNothing, nullptr);
  }
  EXPECT_EQ(received.lines, (std::vector<Line>{{handle(0x10), CORVANE_LOG_WARN, "first"},
                                               {handle(0x20), CORVANE_LOG_WARN, "second"},
                                               {handle(0x30), CORVANE_LOG_WARN, "third"}}));

  // Without a callback the runs have no log of their own: the engine's takes their lines.
  EngineRegistry plain;
  const std::int64_t quiet = plain.add(std::make_shared<const ScriptRuntime>(engine));
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // answer begins with the success member. The count after it stays at 3 because this run's line
  // must not reach the callback.
  EXPECT_EQ(NativeLib::runScriptEngine(plain, quiet, "log unseen", nullptr).rfind(R"({"success":true)", 0), 0u);
  EXPECT_EQ(received.lines.size(), 3u);
}

TEST(HostLogTest, ARunsLogHandsOverValidTextUntilItsCallIsOver) {
  Received received;
  // This log is given its handle directly and no ThreadEntry is open, so the handle in the lines
  // below can come only from the constructor.
  auto log = makeRef<RunLog>(HostLogReceiver(Received::callback, &received), handle(0x40));
  log->logDebug("d");
  log->logInfo("i");
  // The length 4 keeps the zero byte inside the string. The callback takes a C string, which that
  // zero would cut off after "a", and 0xFF never occurs in UTF-8, so both must arrive as U+FFFD,
  // the bytes EF BF BD.
  log->logError(std::string("a\0b\xFF", 4));
  log->close();
  log->logWarn("after the call");  // to standard error
  // Exactly three lines: the warning logged after close must not be among them. The last expected
  // text is split in two literals because the b would otherwise be read as one more hex digit of
  // the escape before it.
  EXPECT_EQ(received.lines, (std::vector<Line>{{handle(0x40), CORVANE_LOG_DEBUG, "d"},
                                               {handle(0x40), CORVANE_LOG_INFO, "i"},
                                               {handle(0x40), CORVANE_LOG_ERROR, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"}}));

  // The engine's own lines carry the handle of the call on whose thread they come, else none.
  HostEngineLog engineLog(HostLogReceiver(Received::callback, &received));
  // No entry is open on this thread yet, so the line carries a null handle. Unlike the run's log,
  // this one is given no handle when made and finds it as each line comes.
  engineLog.logInfo("told");
  {
    ThreadEntry entry(handle(0x50));
    engineLog.logWarn("in a call");
  }
  // Indexes 3 and 4 follow the three lines of the run's log, which went to the same receiver.
  EXPECT_EQ(received.lines[3], (Line{nullptr, CORVANE_LOG_INFO, "told"}));
  EXPECT_EQ(received.lines[4], (Line{handle(0x50), CORVANE_LOG_WARN, "in a call"}));
}

TEST(HostLogTest, AnEngineWhoseOptionsDoNotReadIsNotMadeAndTheReasonIsLogged) {
  Received received;
  EngineRegistry registry;
  {
    ThreadEntry entry(handle(0x60));
    // The port is a string here, so reading the options fails and the call answers 0 in place of
    // an engine id. The reason still reaches the callback, with the handle of the calling thread,
    // although no engine was made.
    EXPECT_EQ(NativeLib::createEngineWithOptions(registry, R"({"debugPort": "6565"})", nullptr, nullptr, Received::callback,
                                                 &received),
              0);
  }
  EXPECT_EQ(received.lines,
            (std::vector<Line>{{handle(0x60), CORVANE_LOG_ERROR,
                                "Cannot create the engine: Engine option 'debugPort' must be a whole number from 0 to "
                                "65535, not \"6565\""}}));
  // With no callback to tell, malformed options must still end in 0 and not in a call through the
  // null pointer or an exception.
  EXPECT_EQ(NativeLib::createEngineWithOptions(registry, "[", nullptr, nullptr, nullptr, nullptr), 0);
}

}  // namespace
}  // namespace corvane::lib
