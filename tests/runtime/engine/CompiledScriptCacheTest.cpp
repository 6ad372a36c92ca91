#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/service/LoggingService.h"
#include "parser/phase/PhaseResult.h"
#include "platform/charset/Charset.h"
#include "runtime/engine/CompiledCorvaneScript.h"
#include "runtime/engine/ScriptingEngine.h"
#include "support/EngineBindings.h"
#include "support/HostResolverStub.h"
#include "support/TestStreams.h"

namespace corvane::runtime {
namespace {

using testing::jsonBinding;
using testing::readText;

ScriptingBindings payload(const std::string& json) {
  ScriptingBindings bindings;
  bindings.addBinding("payload", jsonBinding(json));
  return bindings;
}

std::string written(const CompiledCorvaneScript& script, const ScriptingBindings& bindings = {}) {
  CorvaneResult result = script.writeCVResult(bindings);
  return readText(*result.stream);
}

EngineSwitches keeping(std::size_t entries, std::size_t bytes = std::size_t{64} << 20) {
  EngineSwitches switches;
  switches.compiledScripts = CompiledScriptCacheLimits{entries, bytes};
  return switches;
}

class CompiledScriptCacheTest : public ::testing::Test {
 protected:
  std::shared_ptr<const SimpleModuleComponentsFactory> factory =
      std::make_shared<SimpleModuleComponentsFactory>(std::make_shared<testing::HostResolverStub>());
  std::shared_ptr<model::InMemoryLoggingService::Entries> log = std::make_shared<model::InMemoryLoggingService::Entries>();
  DefaultCorvaneScriptingEngine engine{factory, ParserConfiguration{}, EngineSwitches{},
                                       makeRef<model::InMemoryLoggingService>(log)};
};

// The warning of an unused import goes to the engine's log once, for the request that compiled;
// a request answered from the kept script with a log of its own gets it there, in the same words,
// and so does every later one.
TEST_F(CompiledScriptCacheTest, TheSameRequestCompilesOnceAndHandsItsWarningsToEveryRequestsOwnLog) {
  const char* text = "import * from cv::core::Strings\noutput application/json\n---\npayload.n + 1";
  const auto first = engine.compileWith(CompilationConfig::ofScript(text, {"payload"}));
  const auto second = engine.compileWith(CompilationConfig::ofScript(text, {"payload"}));
  EXPECT_EQ(&first->executable(), &second->executable());
  EXPECT_NE(first, second);
  const CompiledScriptCache::Stats stats = engine.compiledScriptStats();
  EXPECT_EQ(stats.misses, 1u);
  EXPECT_EQ(stats.hits, 1u);
  EXPECT_EQ(stats.entries, 1u);
  EXPECT_GT(stats.bytes, 0u);
  ASSERT_EQ(log->size(), 1u);
  EXPECT_EQ((*log)[0].level, "WARN");
  EXPECT_EQ(written(*first, payload(R"({"n": 1})")), "2");
  EXPECT_EQ(written(*second, payload(R"({"n": 5})")), "6");

  for (int request = 0; request < 2; ++request) {
    auto own = std::make_shared<model::InMemoryLoggingService::Entries>();
    CompilationConfig config = CompilationConfig::ofScript(text, {"payload"});
    config.log = makeRef<model::InMemoryLoggingService>(own);
    const auto kept = engine.compileWith(config);
    EXPECT_EQ(&kept->executable(), &first->executable());
    ASSERT_EQ(own->size(), 1u);
    EXPECT_EQ((*own)[0].level, "WARN");
    EXPECT_EQ((*own)[0].message, (*log)[0].message);
  }
  EXPECT_EQ(log->size(), 1u);
}

// A script kept from a compilation whose warnings went to a request's own log gives them to the
// engine's log at the first request without one, and only then.
TEST_F(CompiledScriptCacheTest, TheEnginesLogGetsTheWarningsOfAKeptScriptOnce) {
  const char* text = "import * from cv::core::Strings\noutput application/json\n---\npayload.n + 1";
  auto own = std::make_shared<model::InMemoryLoggingService::Entries>();
  CompilationConfig config = CompilationConfig::ofScript(text, {"payload"});
  config.log = makeRef<model::InMemoryLoggingService>(own);
  engine.compileWith(config);
  EXPECT_EQ(own->size(), 1u);
  EXPECT_TRUE(log->empty());
  engine.compileWith(CompilationConfig::ofScript(text, {"payload"}));
  engine.compileWith(CompilationConfig::ofScript(text, {"payload"}));
  EXPECT_EQ(log->size(), 1u);
  EXPECT_EQ(engine.compiledScriptStats().misses, 1u);
}

// Every part of a request that changes what the compilation makes is part of the key.
TEST_F(CompiledScriptCacheTest, ARequestThatCompilesOtherwiseIsNotAnsweredFromAnother) {
  const auto base = [] { return CompilationConfig::ofScript("output application/json\n---\n1", {"payload"}); };
  struct Variant {
    const char* what;
    void (*change)(CompilationConfig&);
  };
  const Variant variants[] = {
      {"text", [](CompilationConfig& c) { c.script = "output application/json\n---\n 1"; }},
      {"inputs", [](CompilationConfig& c) { c.inputs = {"payload", "vars"}; }},
      {"input order", [](CompilationConfig& c) { c.inputs = {"vars", "payload"}; }},
      {"no inputs", [](CompilationConfig& c) { c.inputs = {}; }},
      {"identifier", [](CompilationConfig& c) { c.identifier = parser::ResourceIdentifier("scripts::One"); }},
      {"time limit", [](CompilationConfig& c) { c.maxTime = 60000; }},
      {"component levels",
       [](CompilationConfig& c) {
         c.componentLanguageLevels = std::map<std::string, utils::CorvaneVersion>{{"billing", utils::CorvaneVersion(2, 3)}};
       }},
      {"materialised runs", [](CompilationConfig& c) { c.materializedValues = true; }},
  };
  const auto kept = engine.compileWith(base());
  for (const Variant& variant : variants) {
    CompilationConfig config = base();
    variant.change(config);
    const std::size_t misses = engine.compiledScriptStats().misses;
    const auto compiled = engine.compileWith(config);
    EXPECT_EQ(engine.compiledScriptStats().misses, misses + 1) << variant.what;
    EXPECT_NE(&compiled->executable(), &kept->executable()) << variant.what;
    // The variant is kept under its own key.
    EXPECT_EQ(&engine.compileWith(config)->executable(), &compiled->executable()) << variant.what;
  }
  EXPECT_EQ(&engine.compileWith(base())->executable(), &kept->executable());
}

// What only a run reads (the default output, its writer's options, the language level) belongs to
// each script handed out, as do its own properties.
TEST_F(CompiledScriptCacheTest, EachScriptHandedOutKeepsWhatOnlyItsRunsRead) {
  CompilationConfig plain = CompilationConfig::ofScript("{a: 1}", {});
  CompilationConfig json = plain;
  json.defaultOutputMimeType = "application/json";
  json.defaultWriterProperties = {{"indent", false}};
  json.languageLevel = utils::CorvaneVersion(2, 4);
  const auto first = engine.compileWith(plain);
  const auto second = engine.compileWith(json);
  EXPECT_EQ(&first->executable(), &second->executable());
  EXPECT_EQ(written(*first), "{\n  a: 1\n}");
  EXPECT_EQ(written(*second), "{\"a\": 1}");
  const Ref<model::ServiceManager> caller = model::ServiceManager::apply(model::EmptyCorvServicesProvider::instance());
  EXPECT_EQ(second->createResolvedServiceManager(*caller)->languageLevelService()->get(), utils::CorvaneVersion(2, 4));
  EXPECT_NE(first->createResolvedServiceManager(*caller)->languageLevelService()->get(), utils::CorvaneVersion(2, 4));

  first->properties().set("com.ostrandel.cv.cacheTest.a", "first");
  EXPECT_EQ(first->settingsService()->runtimeSettings()->stringProp("com.ostrandel.cv.cacheTest.a"), "first");
  EXPECT_NE(second->settingsService()->runtimeSettings()->stringProp("com.ostrandel.cv.cacheTest.a"), "first");
}

// A failed compilation is compiled again each time and fails with the same text; warnings of a
// failing compilation are logged each time too.
TEST_F(CompiledScriptCacheTest, FailedCompilationsAreNotKept) {
  const char* failing = "import * from cv::core::Strings\nvar payload = 1\noutput application/json\n---\nnope";
  std::vector<std::string> messages;
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      engine.compileWith(CompilationConfig::ofScript(failing, {"payload"}));
      ADD_FAILURE() << "compiled";
    } catch (const parser::CompilationException& e) {
      messages.emplace_back(e.what());
    }
  }
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], messages[1]);
  EXPECT_NE(messages[0].find("nope"), std::string::npos);
  EXPECT_EQ(engine.compiledScriptStats().misses, 2u);
  EXPECT_EQ(engine.compiledScriptStats().entries, 0u);
  ASSERT_EQ(log->size(), 2u);
  EXPECT_EQ((*log)[0].message, (*log)[1].message);
}

// A run that fails (a division by zero) leaves nothing on the kept script: the next run of it, and
// the next request for it, run as the first did.
TEST_F(CompiledScriptCacheTest, AFailingRunLeavesTheKeptScriptUsable) {
  const char* text = "output application/json indent=false\n---\n{q: payload.a / payload.b}";
  const auto script = engine.compileWith(CompilationConfig::ofScript(text, {"payload"}));
  EXPECT_EQ(written(*script, payload(R"({"a": 6, "b": 3})")), R"({"q": 2})");
  EXPECT_ANY_THROW(written(*script, payload(R"({"a": 6, "b": 0})")));
  EXPECT_EQ(written(*script, payload(R"({"a": 8, "b": 4})")), R"({"q": 2})");
  const auto again = engine.compileWith(CompilationConfig::ofScript(text, {"payload"}));
  EXPECT_EQ(&again->executable(), &script->executable());
  EXPECT_ANY_THROW(written(*again, payload(R"({"a": 1, "b": 0})")));
  EXPECT_EQ(written(*again, payload(R"({"a": 9, "b": 3})")), R"({"q": 3})");
}

// Threads run the one kept script at once, each with its own inputs, through scripts handed out to
// each of them and through one shared handle.
TEST_F(CompiledScriptCacheTest, ThreadsRunOneKeptScriptAtOnce) {
  const char* text =
      "import * from cv::core::Strings\noutput application/json indent=false\n---\n"
      "{n: payload.n, s: capitalize(payload.s), sum: (payload.items map $ * payload.n) reduce ($ + $$)}";
  const auto shared = engine.compileWith(CompilationConfig::ofScript(text, {"payload"}));
  constexpr int kThreads = 8;
  constexpr int kRuns = 20;
  std::vector<std::string> answers(kThreads * kRuns);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int run = 0; run < kRuns; ++run) {
        const std::string n = std::to_string(t * kRuns + run);
        const ScriptingBindings bindings = payload("{\"n\": " + n + ", \"s\": \"ab" + n + "\", \"items\": [1, 2, 3]}");
        try {
          const auto script = run % 2 ? shared : engine.compileWith(CompilationConfig::ofScript(text, {"payload"}));
          answers[t * kRuns + run] = written(*script, bindings);
        } catch (const std::exception& e) {
          answers[t * kRuns + run] = e.what();
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads * kRuns; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(answers[i], "{\"n\": " + n + ",\"s\": \"Ab" + n + "\",\"sum\": " + std::to_string(6 * i) + "}");
  }
  EXPECT_EQ(engine.compiledScriptStats().misses, 1u);
}

// A log that threads may write at once: it counts the warnings.
class CountedWarnings final : public model::LoggingService {
 public:
  bool isDebugEnabled() const override { return false; }
  bool isInfoEnabled() const override { return false; }
  void logDebug(std::string_view) const override {}
  void logError(std::string_view) const override {}
  void logInfo(std::string_view) const override {}
  void logWarn(std::string_view) const override { ++warnings; }
  mutable std::atomic<int> warnings = 0;
};

// Threads that request one new text at the same moment: each request's answer, or its failure's text.
std::vector<std::string> requestedAtOnce(const DefaultCorvaneScriptingEngine& engine, const char* text, int threads) {
  std::vector<std::string> answers(static_cast<std::size_t>(threads));
  std::latch start(threads);
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) {
    running.emplace_back([&, t] {
      start.arrive_and_wait();
      try {
        answers[t] = written(*engine.compileWith(CompilationConfig::ofScript(text, {"payload"})), payload(R"({"n": 1})"));
      } catch (const parser::CompilationException& e) {
        answers[t] = e.what();
      }
    });
  }
  for (std::thread& thread : running) thread.join();
  return answers;
}

// Requests for one new text that come together wait for the first one's compilation and take its
// unit: the engine's log gets its warning once.
TEST_F(CompiledScriptCacheTest, RequestsThatComeTogetherShareOneCompilation) {
  const auto counted = makeRef<CountedWarnings>();
  const DefaultCorvaneScriptingEngine together(factory, ParserConfiguration{}, EngineSwitches{}, counted);
  constexpr int kThreads = 8;
  const char* text = "import * from cv::core::Strings\noutput application/json\n---\npayload.n + 1";
  for (const std::string& answer : requestedAtOnce(together, text, kThreads)) EXPECT_EQ(answer, "2");
  EXPECT_EQ(counted->warnings, 1);
  EXPECT_EQ(together.compiledScriptStats().misses, 1u);
  EXPECT_EQ(together.compiledScriptStats().hits, static_cast<std::size_t>(kThreads - 1));
}

// A failed compilation is not shared: the requests that waited for it compile on their own, each
// failing with the same text and logging its warnings.
TEST_F(CompiledScriptCacheTest, RequestsThatWaitedForAFailedCompilationCompileOnTheirOwn) {
  const auto counted = makeRef<CountedWarnings>();
  const DefaultCorvaneScriptingEngine together(factory, ParserConfiguration{}, EngineSwitches{}, counted);
  constexpr int kThreads = 8;
  const char* failing = "import * from cv::core::Strings\nvar payload = 1\noutput application/json\n---\nnope";
  const std::vector<std::string> answers = requestedAtOnce(together, failing, kThreads);
  for (const std::string& answer : answers) EXPECT_EQ(answer, answers[0]);
  EXPECT_NE(answers[0].find("nope"), std::string::npos);
  EXPECT_EQ(counted->warnings, kThreads);
  EXPECT_EQ(together.compiledScriptStats().misses, static_cast<std::size_t>(kThreads));
  EXPECT_EQ(together.compiledScriptStats().entries, 0u);
}

// Scripts handed out are held, so that an executable let go by the cache is not mistaken for a new
// one made at its address.
TEST_F(CompiledScriptCacheTest, TheLeastRecentlyUsedGoFirstPastEitherLimit) {
  std::vector<std::shared_ptr<const CompiledCorvaneScript>> held;
  const auto compile = [&](DefaultCorvaneScriptingEngine& on, const char* text) {
    held.push_back(on.compileWith(CompilationConfig::ofScript(text, {})));
    return &held.back()->executable();
  };
  DefaultCorvaneScriptingEngine two(factory, ParserConfiguration{}, keeping(2));
  const auto* a = compile(two, "1");
  const auto* b = compile(two, "2");
  EXPECT_EQ(compile(two, "1"), a);  // "1" is now the more recent
  compile(two, "3");                // "2" goes
  EXPECT_EQ(two.compiledScriptStats().entries, 2u);
  EXPECT_EQ(compile(two, "1"), a);
  const std::size_t misses = two.compiledScriptStats().misses;
  EXPECT_NE(compile(two, "2"), b);
  EXPECT_EQ(two.compiledScriptStats().misses, misses + 1);

  // Room in bytes for one small script: each new one puts out the one before.
  const std::size_t one = two.compiledScriptStats().bytes / 2;
  DefaultCorvaneScriptingEngine small(factory, ParserConfiguration{}, keeping(10, one + one / 2));
  const auto* first = compile(small, "1");
  EXPECT_EQ(compile(small, "1"), first);
  compile(small, "2");
  EXPECT_EQ(small.compiledScriptStats().entries, 1u);
  EXPECT_LE(small.compiledScriptStats().bytes, one + one / 2);
  EXPECT_NE(compile(small, "1"), first);
}

// Nothing is kept with the cache off, for components made anew per compilation, or for a request
// whose runs hear a caller's listeners.
TEST_F(CompiledScriptCacheTest, SomeEnginesAndRequestsKeepNothing) {
  const std::shared_ptr<ModuleComponentsFactory> dynamic = DynamicModuleComponentFactory::apply();
  struct Keeping {
    const char* what;
    DefaultCorvaneScriptingEngine engine;
  };
  Keeping none[] = {{"off", DefaultCorvaneScriptingEngine(factory, ParserConfiguration{}, keeping(0))},
                    {"dynamic components", DefaultCorvaneScriptingEngine(dynamic)}};
  for (Keeping& keeping : none) {
    const auto first = keeping.engine.compileWith(CompilationConfig::ofScript("output application/json\n---\n1", {}));
    const auto second = keeping.engine.compileWith(CompilationConfig::ofScript("output application/json\n---\n1", {}));
    EXPECT_NE(&first->executable(), &second->executable()) << keeping.what;
    EXPECT_EQ(written(*second), "1") << keeping.what;
    EXPECT_EQ(keeping.engine.compiledScriptStats().entries, 0u) << keeping.what;
  }
  CompilationConfig heard = CompilationConfig::ofScript("1", {});
  heard.executionListeners.push_back(std::make_shared<interpreted::CorvExecutionListener>());
  EXPECT_NE(&engine.compileWith(heard)->executable(), &engine.compileWith(heard)->executable());
}

// The kept units go with the engine once no script handed out holds them.
TEST_F(CompiledScriptCacheTest, KeptScriptsGoWithTheEngine) {
  std::weak_ptr<const CompiledUnit> kept;
  std::shared_ptr<const CompiledCorvaneScript> held;
  std::weak_ptr<const CompiledUnit> heldUnit;
  {
    DefaultCorvaneScriptingEngine owner(factory);
    kept = owner.compileWith(CompilationConfig::ofScript("output application/json\n---\n[1, 2]", {}))->unit();
    held = owner.compileWith(CompilationConfig::ofScript("output application/json\n---\n3", {}));
    heldUnit = held->unit();
    EXPECT_FALSE(kept.expired());
  }
  EXPECT_TRUE(kept.expired());
  EXPECT_FALSE(heldUnit.expired());
  EXPECT_EQ(written(*held), "3");
  held.reset();
  EXPECT_TRUE(heldUnit.expired());
}

}  // namespace
}  // namespace corvane::runtime
