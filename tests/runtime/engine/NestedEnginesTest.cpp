/*
 * Runs scripts that themselves evaluate scripts, through `eval` and `run`, and checks what the
 * nested run takes from its surroundings. Modules come from the file map passed to the call and
 * from the resolver of the host engine that runs the caller, without mixing between threads or
 * engines. The resolver held per thread is set by nested scopes that put back the previous one. A
 * recording listener on the caller's configuration shows that nested runs report to it and follow
 * the caller's choice on materialising values.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "interpreted/ExecutionContext.h"
#include "model/service/LoggingService.h"
#include "platform/charset/Charset.h"
#include "runtime/engine/CompiledCorvaneScript.h"
#include "runtime/engine/NestedEngines.h"
#include "runtime/engine/ScriptingEngine.h"
#include "support/HostResolverStub.h"
#include "support/TestStreams.h"

namespace corvane::runtime {
namespace {

using testing::readText;

// A script that evaluates `main.cvl` of its input `fs` and writes the nested value.
std::string evalOf(const DefaultCorvaneScriptingEngine& engine, const std::string& fsJson) {
  // A nested failure does not fail the outer script: the result is a record, and the script writes
  // the error's kind when `success` is false. Both outcomes are written as JSON, so a text comes
  // back with its quotes.
  const std::string text = "import * from cv::Runtime\noutput application/json\n---\n"
                           "do { var r = eval(\"main.cvl\", fs) --- if (r.success) r.result.value else r.error.kind }";
  ScriptingBindings bindings;
  bindings.addBinding("fs", BindingValue(std::make_shared<const std::vector<std::uint8_t>>(fsJson.begin(), fsJson.end()),
                                         std::string("application/json"), {}, platform::Charset::utf8()));
  try {
    // The input name declared here must match the name of the binding, or `fs` would not resolve
    // in the script.
    CorvaneResult result = engine.compileWith(CompilationConfig::ofScript(text, {"fs"}))->writeCVResult(bindings);
    return readText(*result.stream);
  } catch (const std::exception& e) {
    // The message is returned, not thrown on, since an exception leaving a thread's function would
    // end the whole process.
    return e.what();
  }
}

// The body is pasted into a JSON string without escaping, so it must hold no quotes or
// backslashes; the callers pass digits. The raw string needs its `j` delimiter because `value()"`
// contains the `)"` that would end a plain one.
std::string fsWithModule(const std::string& moduleBody) {
  return R"j({"main.cvl": "Utils::value()", "/Utils.cvl": "fun value() = )j" + moduleBody + "\"}";
}

TEST(NestedEnginesTest, ThreadsRunningNestedScriptsResolveModulesFromTheirOwnFs) {
  const DefaultCorvaneScriptingEngine engine(std::make_shared<SimpleModuleComponentsFactory>(nullptr));
  constexpr int kThreads = 4;
  constexpr int kRuns = 5;
  // Sized before the threads start and never resized, so each thread writes to slots of its own
  // without a lock. Thread 2 in run 3 writes slot 2 * 5 + 3 = 13 and expects 203; as no two runs
  // share a number, a module taken from another run's map would show.
  std::vector<std::string> answers(kThreads * kRuns);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is captured by value, because the loop changes it while the threads are running.
    threads.emplace_back([&, t] {
      for (int run = 0; run < kRuns; ++run) answers[t * kRuns + run] = evalOf(engine, fsWithModule(std::to_string(t * 100 + run)));
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int run = 0; run < kRuns; ++run) EXPECT_EQ(answers[t * kRuns + run], std::to_string(t * 100 + run));
  }
}

TEST(NestedEnginesTest, EachHostEngineKeepsItsOwnResolverForNestedScripts) {
  // Two tenants: the host module of each is seen by its own nested scripts only.
  auto hostA = std::make_shared<testing::HostResolverStub>();
  hostA->add("tenant::Lib", "fun who() = \"a\"");
  auto hostB = std::make_shared<testing::HostResolverStub>();
  hostB->add("tenant::Other", "fun who() = \"b\"");
  const DefaultCorvaneScriptingEngine a(std::make_shared<SimpleModuleComponentsFactory>(hostA));
  const DefaultCorvaneScriptingEngine b(std::make_shared<SimpleModuleComponentsFactory>(hostB));
  // The file map does not contain the module, so the nested script can get it only from the host's
  // resolver.
  const std::string usesLib = R"j({"main.cvl": "tenant::Lib::who()"})j";
  EXPECT_EQ(evalOf(a, usesLib), "\"a\"");
  EXPECT_EQ(evalOf(b, usesLib), "\"CompilationException\"");
  // The reverse direction shows that the second engine does reach its host, so the failure above
  // comes from the module being foreign to it.
  EXPECT_EQ(evalOf(b, R"j({"main.cvl": "tenant::Other::who()"})j"), "\"b\"");
  EXPECT_EQ(evalOf(a, R"j({"main.cvl": "tenant::Other::who()"})j"), "\"CompilationException\"");
}

TEST(NestedEnginesTest, ThreadResolverScopesRestoreTheResolverTheyReplaced) {
  const sdk::ResolverRef outer = std::make_shared<testing::HostResolverStub>();
  const sdk::ResolverRef inner = std::make_shared<testing::HostResolverStub>();
  EXPECT_FALSE(NestedEngines::threadResolver());
  {
    // The scope must be a named variable: a temporary would be destroyed at the end of the
    // statement and the resolver put back at once.
    const NestedEngines::ThreadResolverScope outerScope(outer);
    {
      const NestedEngines::ThreadResolverScope innerScope(inner);
      EXPECT_EQ(NestedEngines::threadResolver(), inner);
    }
    EXPECT_EQ(NestedEngines::threadResolver(), outer);
  }
  EXPECT_FALSE(NestedEngines::threadResolver());
}

// Counts run starts and the node events of runs that do not materialise their values.
class RunRecorder final : public interpreted::CorvExecutionListener {
 public:
  void onExecutionStarted(const interpreted::ExecutableCorv&, model::EvaluationContext&) override { ++starts; }
  void preExecution(const interpreted::ValueNode&, interpreted::ExecutionContext& ctx) override {
    if (!ctx.materializeValues()) ++lazyEvents;
  }
  int starts = 0;
  int lazyEvents = 0;
};

TEST(NestedEnginesTest, NestedRunsHearTheCallersListenersAndMaterialiseAsItDoes) {
  const DefaultCorvaneScriptingEngine engine(std::make_shared<SimpleModuleComponentsFactory>(nullptr));
  for (const char* function : {"eval", "run"}) {
    SCOPED_TRACE(function);
    const std::string text = std::string("import * from cv::Runtime\noutput application/json\n---\n") + function +
                             "(\"main.cvl\", {\"main.cvl\": \"[1, 2] map (x) -> x + 1\"}).success";
    for (const bool materialized : {false, true}) {
      // A new recorder for each configuration, so that the counts start at zero.
      auto recorder = std::make_shared<RunRecorder>();
      CompilationConfig config = CompilationConfig::ofScript(text, {});
      config.executionListeners.push_back(recorder);
      config.materializedValues = materialized;
      CorvaneResult result = engine.compileWith(config)->writeCVResult(ScriptingBindings());
      // The output is read to its end before the counters are looked at.
      EXPECT_EQ(readText(*result.stream), "true");
      EXPECT_EQ(recorder->starts, 2);  // the caller's run and the nested one
      if (materialized) EXPECT_EQ(recorder->lazyEvents, 0);
      else EXPECT_GT(recorder->lazyEvents, 0);
    }
  }
}

}  // namespace
}  // namespace corvane::runtime
