/*
 * Runs real scripts through the engine and checks how the debugger client is shown their values
 * and what a telemetry service hears of the run. For values, a script is compiled, executed and
 * converted to debugger values under the element and depth limits, and the resulting text is
 * compared. For telemetry, a recording or a throwing service is handed in through the caller's
 * service manager. The property that switches telemetry on is set before the script is compiled
 * and run, and the records are read after the output.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "debugger/DebuggerValueFactory.h"
#include "model/CorvServicesProvider.h"
#include "model/ServiceManager.h"
#include "model/service/TelemetryService.h"
#include "model/service/LoggingService.h"
#include "runtime/engine/CompiledCorvaneScript.h"
#include "runtime/engine/ScriptingEngine.h"
#include "support/HostResolverStub.h"
#include "support/ScopedProperty.h"
#include "support/TestStreams.h"

namespace corvane::debugger {
namespace {

// GoogleTest builds a new fixture for each test, so no engine or host is shared between tests.
class RunsTest : public ::testing::Test {
 protected:
  // Declared before the engine because members are initialised in this order and the engine's
  // factory takes the host.
  std::shared_ptr<corvane::testing::HostResolverStub> host = std::make_shared<corvane::testing::HostResolverStub>();
  runtime::DefaultCorvaneScriptingEngine engine{std::make_shared<runtime::SimpleModuleComponentsFactory>(host)};

  // The script's value as the client is shown it.
  DebuggerValueRef shown(const std::string& script) {
    auto compiled = engine.compileWith(runtime::CompilationConfig::ofScript(script, {}));
    // The result is kept in a local variable because the conversion below reads both its value and
    // its context.
    runtime::ExecuteResult result =
        compiled->doExec(runtime::ScriptingBindings{}, *model::ServiceManager::apply(model::EmptyCorvServicesProvider::instance()));
    return DebuggerValueFactory::create(*result.value(), DebuggerValueFactory::kMaxElements,
                                        DebuggerValueFactory::kMaxDepth, 0, result.context());
  }
};

// Moves on by one character after a hit, so overlapping pieces count too: "aa" is found twice in
// "aaa".
std::size_t countOf(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

TEST_F(RunsTest, ValuesOfRealRunsKeepTheLimitsAndTheirTexts) {
  // The script builds 150 fields, k1 to k150. The client is shown the first 100 in their order, so
  // the last one visible is k100.
  const auto object = shown("(1 to 150) reduce ((i, acc = {}) -> acc ++ {(\"k\" ++ i): i})");
  ASSERT_EQ(object->kind(), DebuggerValueKind::Object);
  const auto& fields = *static_cast<const ObjectDebuggerValue&>(*object).fields();
  ASSERT_EQ(fields.size(), 100u);
  EXPECT_EQ(fields.front()->toString(), "'k1': 1");
  EXPECT_EQ(fields.back()->toString(), "'k100': 100");

  // nest(n) wraps the text "leaf" in n arrays. With 30, the arrays sit at depths 0 to 29 and the
  // leaf at depth 30, still shown. With 31, the innermost array itself lands on depth 30 and loses
  // its content, so the leaf disappears.
  const char* nesting = "fun nest(n) = if (n == 0) \"leaf\" else [nest(n - 1)]\n---\n";
  const std::string thirty = shown(std::string(nesting) + "nest(30)")->toString();
  EXPECT_EQ(countOf(thirty, "[ "), 30u);
  EXPECT_NE(thirty.find("\"leaf\""), std::string::npos);  // a string at depth 30 is shown in full
  const std::string thirtyOne = shown(std::string(nesting) + "nest(31)")->toString();
  EXPECT_NE(thirtyOne.find("[  ]"), std::string::npos);  // the array at depth 30 is shown empty
  EXPECT_EQ(thirtyOne.find("leaf"), std::string::npos);

  // Texts that are easy to change by accident: a range stays a pair of bounds, a key's prefix
  // gives way to its namespace URI, attributes follow the name inside the key's quotes, a single
  // quote in a string is not escaped, and an empty array keeps two spaces.
  const struct {
    const char* script;
    const char* text;
  } cases[] = {
      {"1 to 5", "[1..5]"},
      {"do { ns p urn:x --- {p#n: 1} }", "{'{urn:x}n': 1}"},
      {"{n @(id: 7): 1}", "{'n @('id' : 7)': 1}"},
      {"null", "null"},
      {"\"it's\"", "\"it's\""},
      {"[]", "[  ]"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.script)->toString(), c.text) << c.script;
  const auto function = shown("fun f(a: Number, b: String) = a\n---\nf");
  ASSERT_EQ(function->kind(), DebuggerValueKind::Function);
  // Parameters come as name and type joined by a colon without a space, whatever the spacing in
  // the script.
  EXPECT_EQ(*static_cast<const DebuggerFunction&>(*function).parameters(), (std::vector<std::string>{"a:Number", "b:String"}));
}

// Keeps the names of the reported nodes and pairs their events.
class FakeTelemetry final : public model::TelemetryService {
 public:
  // Only a PRE_EXECUTION event can store a name, and only if it carries the name property, so a
  // node without one appears in open but not in names.
  void nodeEvent(std::string_view event, const parser::Location& location, const std::string& node,
                 const model::TelemetryProperties& properties) override {
    (void)location;
    std::lock_guard<std::mutex> guard(lock);
    if (event == model::TelemetryEvent::PRE_EXECUTION) {
      for (const auto& [property, value] : properties)
        if (property == model::TelemetryEvent::NAME_PROPERTY) names[node] = value;
      // A node seen for the first time starts from zero, as the map creates the count on access.
      ++open[node];
    } else {
      // Any other event counts as the closing one. A node left above zero was never closed, and
      // one below zero was closed more often than opened.
      --open[node];
    }
  }
  void executionEnded() override { ++ended; }

  std::mutex lock;
  std::map<std::string, std::string> names;  // by node
  std::map<std::string, int> open;
  int ended = 0;
};

TEST_F(RunsTest, TheTelemetryServiceHearsTheSelectedNodes) {
  corvane::testing::ScopedProperty enabled("com.ostrandel.cv.telemetry.enabled", "true");
  auto service = makeRef<FakeTelemetry>();
  auto caller = model::ServiceManager::apply(makeRef<model::UserDefinedServicesProvider>(
      model::UserDefinedServicesProvider::Services{model::UserDefinedServicesProvider::entry<model::TelemetryService>(service)}));
  // The fields exercise different constructs in one run: a function with a match, an update, a
  // coercion, additions, a descendants selector, a slice and a filter.
  auto compiled = engine.compileWith(runtime::CompilationConfig::ofScript(
      "fun f(v) = v match { case n is Number -> n + 1 else -> 0 }\n---\n"
      "{ c: f(1), u: {x: 1} update { case .x -> $ + 10 }, a: 5 as String, p: 1 + 2, d: {a: {b: 1}}..b, s: [1, 2, 3][0 to 1], k: [1, 2] filter ($ > 1)}",
      {}));
  runtime::CorvaneResult result = compiled->write(runtime::ScriptingBindings{}, *caller);
  (void)corvane::testing::readText(*result.stream);
  // The names are keyed by node, so a node that runs several times still adds one entry. A count
  // of 1 below therefore means one distinct node of that name, not one execution.
  std::multiset<std::string> names;
  for (const auto& [node, name] : service->names) names.insert(name);
  for (const char* expected : {"main", "f", "match", "update", "as", "Descendants Selector ..", "filter"})
    EXPECT_EQ(names.count(expected), 1u) << expected;
  // The script adds in three places, in f, in the update and in p, yet no node may be reported
  // under that name.
  EXPECT_EQ(names.count("+"), 0u);
  for (const auto& [node, balance] : service->open) EXPECT_EQ(balance, 0) << service->names[node];
  EXPECT_EQ(service->ended, 1);

  // Without the setting no listener joins.
  corvane::testing::ScopedProperty disabled("com.ostrandel.cv.telemetry.enabled", std::nullopt);
  // A second service and a fresh compilation keep this run apart from the names recorded above.
  auto quiet = makeRef<FakeTelemetry>();
  auto other = model::ServiceManager::apply(makeRef<model::UserDefinedServicesProvider>(
      model::UserDefinedServicesProvider::Services{model::UserDefinedServicesProvider::entry<model::TelemetryService>(quiet)}));
  runtime::CorvaneResult plain = engine.compileWith(runtime::CompilationConfig::ofScript("[1] ++ []\n", {}))->write(runtime::ScriptingBindings{}, *other);
  (void)plain;
  EXPECT_TRUE(quiet->names.empty());
}

// A service that fails on every event does not fail the run.
class FailingTelemetry final : public model::TelemetryService {
 public:
  // Throws for opening and closing events alike. The end of the execution is not overridden, so
  // the base class handles it.
  void nodeEvent(std::string_view, const parser::Location&, const std::string&, const model::TelemetryProperties&) override {
    throw std::runtime_error("telemetry is down");
  }
};

TEST_F(RunsTest, AFailingTelemetryServiceDoesNotFailTheRun) {
  // Telemetry has to be on here, or the service would not be called and the test would prove
  // nothing.
  corvane::testing::ScopedProperty enabled("com.ostrandel.cv.telemetry.enabled", "true");
  auto caller = model::ServiceManager::apply(makeRef<model::UserDefinedServicesProvider>(model::UserDefinedServicesProvider::Services{
      model::UserDefinedServicesProvider::entry<model::TelemetryService>(makeRef<FailingTelemetry>())}));
  auto compiled = engine.compileWith(runtime::CompilationConfig::ofScript("fun f(v) = v + 1\n---\nf(1)", {}));
  runtime::CorvaneResult result = compiled->write(runtime::ScriptingBindings{}, *caller);
  // f(1) is 1 + 1, so the right output shows that the run went on to its result in spite of the
  // exceptions.
  EXPECT_EQ(corvane::testing::readText(*result.stream), "2");
}

}  // namespace
}  // namespace corvane::debugger
