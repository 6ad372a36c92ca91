#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/exception/OptionExceptions.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/LoggingService.h"
#include "model/values/Content.h"
#include "platform/charset/Charset.h"
#include "runtime/engine/CompiledCorvaneScript.h"
#include "runtime/engine/ModuleComponents.h"
#include "runtime/engine/ScriptingEngine.h"
#include "model/service/ComponentLanguageLevelService.h"
#include "model/service/CpuLimitService.h"
#include "parser/phase/ModuleParsingPhasesManagers.h"
#include "parser/phase/ParsingContext.h"
#include "parser/phase/PhaseResult.h"
#include "core/exception/ExecutionException.h"
#include "support/EngineBindings.h"
#include "support/HostResolverStub.h"
#include "support/TestStreams.h"
#include "support/ScopedProperty.h"

namespace corvane::runtime {
namespace {

using testing::jsonBinding;
using testing::readText;

class ScriptingEngineTest : public ::testing::Test {
 protected:
  std::shared_ptr<testing::HostResolverStub> host = std::make_shared<testing::HostResolverStub>();
  std::shared_ptr<const SimpleModuleComponentsFactory> factory = std::make_shared<SimpleModuleComponentsFactory>(host);
  DefaultCorvaneScriptingEngine engine{factory};

  std::string written(const CompilationConfig& config, const ScriptingBindings& bindings = {}) {
    CorvaneResult result = engine.compileWith(config)->writeCVResult(bindings);
    return readText(*result.stream);
  }
};

TEST_F(ScriptingEngineTest, ExecutionRunKeepsItsContextOpenUntilTheResultCloses) {
  const auto script = engine.compileWith(CompilationConfig::ofScript("payload.items map $ * 2", {"payload"}));
  ScriptingBindings bindings;
  bindings.addBinding("payload", jsonBinding(R"({"items": [1, 2, 3]})"));
  ExecuteResult first = script->doExec(bindings, *model::ServiceManager::apply(model::EmptyCorvServicesProvider::instance()));
  // The value is lazy: its input is read now, after doExec has returned.
  EXPECT_FALSE(first.context().isClosed());
  ASSERT_TRUE(first.value());
  const model::Content items = first.value()->evaluate(first.context());
  ASSERT_TRUE(items.is<model::ArraySeqRef>()) << items.index();
  std::vector<std::int64_t> doubled;
  const model::ArraySeqRef array = items.as<model::ArraySeqRef>()->eagerMaterialize(first.context());
  for (std::int64_t i = 0; i < array->size(); ++i) {
    doubled.push_back(array->apply(i, first.context())->evaluate(first.context()).asNumber().toLong());
  }
  EXPECT_EQ(doubled, (std::vector<std::int64_t>{2, 4, 6}));
  first.close();
  EXPECT_TRUE(first.context().isClosed());
  first.close();  // a second close does nothing

  ExecuteResult second = script->doExec(bindings, *model::ServiceManager::apply(model::EmptyCorvServicesProvider::instance()));
  EXPECT_NE(&second.context(), &first.context());
  EXPECT_FALSE(second.context().isClosed());
}

TEST_F(ScriptingEngineTest, ExecutionRunFailsBeforeEvaluatingWhenAnInputCannotBeRead) {
  const auto script = engine.compileWith(CompilationConfig::ofScript("payload", {"payload"}));
  ScriptingBindings bindings;
  bindings.addBinding("payload", BindingValue(std::make_shared<const std::vector<std::uint8_t>>(), std::nullopt, {},
                                              platform::Charset::utf8()));
  EXPECT_THROW(script->doExec(bindings, *model::ServiceManager::apply(model::EmptyCorvServicesProvider::instance())),
               ScriptingEngineSetupException);
}

TEST_F(ScriptingEngineTest, ScriptsAreNamedByIdentifierOrGivenAsText) {
  host->add("scripts::Hello", "output application/json\n---\n{hello: \"world\"}");

  CompilationConfig named;
  named.identifier = parser::ResourceIdentifier("scripts::Hello");
  EXPECT_EQ(written(named), "{\n  \"hello\": \"world\"\n}");
  EXPECT_GT(host->resolveCalls(), 0);

  // A text with an identifier is compiled as given: nothing is looked up.
  const int before = host->resolveCalls();
  CompilationConfig both = named;
  both.script = "output application/json\n---\n2";
  EXPECT_EQ(written(both), "2");
  EXPECT_EQ(host->resolveCalls(), before);
  EXPECT_EQ(both.getResource(*factory)->url(), "/scripts/Hello.cvl");
  EXPECT_EQ(CompilationConfig::ofScript("1", {}).getResource(*factory)->url(), "anonymous");
  EXPECT_EQ(CompilationConfig::ofScript("1", {}).getIdentifier().name(), "anonymous");

  struct Unresolvable {
    std::optional<std::string> identifier;
    const char* message;
  };
  for (const Unresolvable& unresolvable : {Unresolvable{std::nullopt, "Unable to resolve resource"},
                                           Unresolvable{"scripts::Missing", "Unable to resolve resource for scripts::Missing"}}) {
    CompilationConfig config;
    if (unresolvable.identifier) config.identifier = parser::ResourceIdentifier(*unresolvable.identifier);
    try {
      engine.compileWith(config);
      ADD_FAILURE() << unresolvable.message;
    } catch (const ScriptingEngineSetupException& e) {
      EXPECT_STREQ(e.what(), unresolvable.message);
    }
  }
}

// A deferred write evaluates the script on a task after the run returns, while the caller has let
// the script go already (written() keeps no handle to it): the output is the one written at once.
TEST_F(ScriptingEngineTest, DeferredOutputOutlivesTheCallersHandleToTheScript) {
  const std::string body = "---\n(1 to 70000) map {id: $, name: \"user\" ++ $}";
  const std::string expected = written(CompilationConfig::ofScript("output application/json indent=false\n" + body, {}));
  ASSERT_GT(expected.size(), 1000000u);
  EXPECT_TRUE(written(CompilationConfig::ofScript("output application/json indent=false, deferred=true\n" + body, {})) ==
              expected);
}

// A result names the charset its writer wrote: the "encoding" option where the format has one,
// else the format's own.
TEST_F(ScriptingEngineTest, AResultsCharsetIsItsWritersEncodingOrItsFormats) {
  const struct {
    const char* header;
    const char* body;
    const char* charset;
  } cases[] = {
      {"output application/json", "\"x\"", "UTF-8"},
      {"output application/json encoding=\"ISO-8859-1\"", "\"x\"", "ISO-8859-1"},
      {"output application/json encoding=\"UTF-16\", deferred=true", "\"x\"", "UTF-16"},
      {"output application/xml encoding=\"ISO-8859-1\"", "{a: \"x\"}", "ISO-8859-1"},
      {"output text/plain encoding=\"ISO-8859-1\"", "\"x\"", "ISO-8859-1"},
      {"output application/csv", "[{a: \"x\"}]", "UTF-8"},
  };
  for (const auto& c : cases) {
    const CorvaneResult result =
        engine.compileWith(CompilationConfig::ofScript(std::string(c.header) + "\n---\n" + c.body, {}))
            ->writeCVResult(ScriptingBindings{});
    ASSERT_NE(result.charset, nullptr) << c.header;
    EXPECT_EQ(result.charset->name(), c.charset) << c.header;
    readText(*result.stream);
  }
}

TEST_F(ScriptingEngineTest, DefaultWriterPropertiesConfigureTheWriterOfAScriptWithoutOutput) {
  CompilationConfig config = CompilationConfig::ofScript("{a: 1}", {});
  config.defaultOutputMimeType = "application/json";
  config.defaultWriterProperties = {{"indent", false}};
  EXPECT_EQ(written(config), "{\"a\": 1}");

  // The directive's writer is not the default one: the properties do not reach it.
  CompilationConfig declared = CompilationConfig::ofScript("output application/json\n---\n{a: 1}", {});
  declared.defaultWriterProperties = {{"noSuchOption", true}};
  EXPECT_EQ(written(declared), "{\n  \"a\": 1\n}");

  config.defaultWriterProperties = {{"noSuchOption", true}};
  EXPECT_THROW(written(config), core::InvalidOptionException);
}

TEST_F(ScriptingEngineTest, ParserConfigurationAppliesToEveryCompilation) {
  const char* script = "output application/json\n---\ncapitalize(\"ab\")";
  EXPECT_THROW(engine.compileWith(CompilationConfig::ofScript(script, {})), parser::CompilationException);
  ParserConfiguration configuration;
  configuration.implicitImports = {"cv::core::Strings"};
  DefaultCorvaneScriptingEngine importing(factory, configuration);
  CorvaneResult result = importing.compileWith(CompilationConfig::ofScript(script, {}))->writeCVResult(ScriptingBindings{});
  EXPECT_EQ(readText(*result.stream), "\"Ab\"");

  // Skipping verification lets a script through that only a verifier refuses (two variables of one
  // name; the first is the one read), never one with a syntax error.
  const char* twice = "var a = 1\nvar a = 2\noutput application/json\n---\n3";
  EXPECT_THROW(engine.compileWith(CompilationConfig::ofScript(twice, {})), parser::CompilationException);
  ParserConfiguration skipping;
  skipping.skipVerification = true;
  DefaultCorvaneScriptingEngine unverified(factory, skipping);
  CorvaneResult passed = unverified.compileWith(CompilationConfig::ofScript(twice, {}))->writeCVResult(ScriptingBindings{});
  EXPECT_EQ(readText(*passed.stream), "3");
  EXPECT_THROW(unverified.compileWith(CompilationConfig::ofScript("output application/json\n---\n{a: }", {})),
               parser::CompilationException);

  // Switches that change how, not what, a script compiles: the same result.
  DefaultCorvaneScriptingEngine switched(factory, configuration, EngineSwitches{true, false, false, 6565});
  CorvaneResult same = switched.compileWith(CompilationConfig::ofScript(script, {}))->writeCVResult(ScriptingBindings{});
  EXPECT_EQ(readText(*same.stream), "\"Ab\"");
}

// A request with a log of its own: its compilation's warnings, what its runs log and the warnings
// of a script its run compiles (run) all go there, and none to the engine's log.
TEST_F(ScriptingEngineTest, ARequestsOwnLogGetsItsWarningsAndWhatItsRunsLog) {
  auto engineEntries = std::make_shared<model::InMemoryLoggingService::Entries>();
  DefaultCorvaneScriptingEngine logging(factory, ParserConfiguration{}, EngineSwitches{},
                                        makeRef<model::InMemoryLoggingService>(engineEntries));
  auto own = std::make_shared<model::InMemoryLoggingService::Entries>();
  CompilationConfig config = CompilationConfig::ofScript(
      "import * from cv::core::Strings\nimport * from cv::Runtime\noutput application/json\n---\n"
      "{a: log(\"step\", 1), b: run(\"main.cvl\", {\"main.cvl\": \"import * from cv::core::Arrays\\n---\\n2\"}).success}",
      {});
  config.log = makeRef<model::InMemoryLoggingService>(own);
  CorvaneResult result = logging.compileWith(config)->writeCVResult(ScriptingBindings{});
  EXPECT_EQ(readText(*result.stream), "{\n  \"a\": 1,\n  \"b\": true\n}");
  std::vector<std::string> lines;
  for (const auto& entry : *own) lines.push_back(entry.level + ": " + entry.message.substr(0, entry.message.find('\n')));
  EXPECT_EQ(lines, (std::vector<std::string>{"WARN: `run` is experimental this means that it may change or even be removed "
                                             "in the future. Use it at your own risk.",
                                             "WARN: Import directive `cv::core::Strings` is not being used.",
                                             "INFO: step - 1",
                                             "WARN: Import directive `cv::core::Arrays` is not being used."}));
  EXPECT_TRUE(engineEntries->empty());
}

// Warnings are logged with their places before the outcome is looked at, so a failing
// compilation logs them too; an engine without a logging service drops them.
TEST_F(ScriptingEngineTest, CompilationWarningsGoToTheEnginesLog) {
  auto entries = std::make_shared<model::InMemoryLoggingService::Entries>();
  DefaultCorvaneScriptingEngine logging(factory, ParserConfiguration{}, EngineSwitches{},
                                        makeRef<model::InMemoryLoggingService>(entries));
  const char* unused = "import * from cv::core::Strings\noutput application/json\n---\n1";
  logging.compileWith(CompilationConfig::ofScript(unused, {}));
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].level, "WARN");
  EXPECT_EQ((*entries)[0].message.substr(0, 56), "Import directive `cv::core::Strings` is not being used.\n");
  EXPECT_NE((*entries)[0].message.find("1| import * from cv::core::Strings"), std::string::npos);
  const char* failing = "var payload = 1\noutput application/json\n---\nnope";
  EXPECT_THROW(logging.compileWith(CompilationConfig::ofScript(failing, {"payload"})), parser::CompilationException);
  EXPECT_EQ(entries->size(), 2u);
  EXPECT_NO_THROW(engine.compileWith(CompilationConfig::ofScript(unused, {})));
}

// A verified compilation type-checks the script and the modules it imports; skipping verification
// and the no-check compile take the scope-only chain. Input names are inputs of type Any.
TEST_F(ScriptingEngineTest, TypeErrorsFailOnlyAVerifiedCompilation) {
  host->add("my::Typed", "fun half(n: Number): Number = \"half\"\n");
  ParserConfiguration skipping;
  skipping.skipVerification = true;
  DefaultCorvaneScriptingEngine unverified(factory, skipping);
  struct Case {
    const char* script;
    std::vector<std::string> inputs;
    const char* error;  // of the verified compilation; none: it compiles
  };
  const Case cases[] = {
      {"var n: Number = \"seven\"\noutput application/json\n---\n1", {}, "Expecting Type: `Number`, but got: `\"seven\"`"},
      {"import * from my::Typed\noutput application/json\n---\nhalf(2)", {}, "Expecting Type: `Number`, but got: `\"half\"`"},
      {"output application/json\n---\npayload.a + 1", {"payload"}, nullptr},
      {"output application/json\n---\nupper(vars.name)", {"payload", "vars"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const CompilationConfig config = CompilationConfig::ofScript(c.script, c.inputs);
    if (c.error) {
      try {
        engine.compileWith(config);
        ADD_FAILURE() << "compiled";
      } catch (const parser::CompilationException& failure) {
        EXPECT_NE(failure.getMessage().find(c.error), std::string::npos) << failure.getMessage();
      }
    } else {
      EXPECT_NO_THROW(engine.compileWith(config));
    }
    EXPECT_NO_THROW(unverified.compileWith(config));

    ModuleComponents components = factory->create();
    std::unique_ptr<parser::ParsingContext> context = parser::ParsingContext::apply(
        parser::ResourceIdentifier("anonymous"), components.moduleParser, 1, false, components.componentManager);
    for (const std::string& input : c.inputs) context->addImplicitInput(parser::ImplicitInputData{input, nullptr, std::nullopt});
    const auto resource = sdk::DefaultCorvResource::make("anonymous", c.script);
    EXPECT_TRUE(compileScriptWithNoCheck(resource, *context, components.moduleCompiler).isSuccessful());
  }
}

// One engine's compilations share its chains: requests that check and that do not, in any order,
// each take their own chain, whichever came first (each text new, so none is a kept script).
TEST_F(ScriptingEngineTest, CheckedAndUncheckedRequestsOfOneEngineEachTakeTheirChain) {
  const std::string mistyped = "var n: Number = \"seven\"\noutput application/json\n---\n[n]\n// ";
  int request = 0;
  for (const bool checkFirst : {false, true}) {
    SCOPED_TRACE(checkFirst);
    DefaultCorvaneScriptingEngine fresh(factory);
    for (const bool checkTypes : {checkFirst, !checkFirst, checkFirst, !checkFirst}) {
      CompilationConfig config = CompilationConfig::ofScript(mistyped + std::to_string(request++), {});
      config.checkTypes = checkTypes;
      if (checkTypes) {
        EXPECT_THROW(fresh.compileWith(config), parser::CompilationException);
      } else {
        EXPECT_EQ(readText(*fresh.compileWith(config)->writeCVResult(ScriptingBindings()).stream), "[\n  \"seven\"\n]");
      }
    }
  }
}

// The script-mode reads of an engine's runs compile over components of the engine's, over the
// embedded modules only: the modules a read imports are compiled for the first read alone.
TEST_F(ScriptingEngineTest, ScriptReadsCompileTheirModulesOncePerEngine) {
  host->add("my::Greeting", "var hello = \"hi\"\n");
  const std::shared_ptr<const ModuleComponents> inputs = factory->create().scriptInputs;
  ASSERT_TRUE(inputs);
  EXPECT_EQ(factory->create().scriptInputs, inputs);
  const auto* modules = dynamic_cast<const parser::DefaultModuleParsingPhasesManager*>(inputs->moduleParser.get());
  ASSERT_TRUE(modules);
  const auto reading = [](const char* body) {
    return std::string("output application/json\n---\nread(\"%cv 2.0\\n---\\n") + body +
           "\", \"application/cv\", {onlyData: false})";
  };
  EXPECT_EQ(written(CompilationConfig::ofScript(reading("upper('a')"), {})), "\"A\"");
  const std::size_t cached = modules->cachedModules();
  EXPECT_GT(cached, 0u);
  EXPECT_EQ(written(CompilationConfig::ofScript(reading("upper('b') ++ lower('C')"), {})), "\"Bc\"");
  EXPECT_EQ(modules->cachedModules(), cached);
  // The host's modules are the engine's scripts' own, not its reads'.
  EXPECT_EQ(written(CompilationConfig::ofScript("import * from my::Greeting\noutput application/json\n---\nhello", {})),
            "\"hi\"");
  EXPECT_THROW(written(CompilationConfig::ofScript(reading("my::Greeting::hello"), {})), core::ExecutionException);

  // An engine without a host resolver shares its own components with its reads.
  const SimpleModuleComponentsFactory embedded(nullptr);
  EXPECT_EQ(embedded.create().scriptInputs->moduleParser, embedded.create().moduleParser);
}

// The warnings of a standard-library module are its own: a script that uses it logs none of them,
// while those of a module of the host's reach the log.
TEST_F(ScriptingEngineTest, StandardLibraryModulesKeepTheirWarnings) {
  const char* module = "fun orOne(x) = if (x == null) 1 else x\n";
  host->add("cv::testing::Warned", module).add("my::Warned", module);
  auto entries = std::make_shared<model::InMemoryLoggingService::Entries>();
  DefaultCorvaneScriptingEngine logging(factory, ParserConfiguration{}, EngineSwitches{},
                                        makeRef<model::InMemoryLoggingService>(entries));
  struct Case {
    const char* module;
    bool logged;
  };
  for (const Case c : {Case{"cv::testing::Warned", false}, Case{"my::Warned", true}}) {
    SCOPED_TRACE(c.module);
    entries->clear();
    const std::string script = std::string("import * from ") + c.module + "\noutput application/json\n---\norOne(null)";
    EXPECT_EQ(written(CompilationConfig::ofScript(script, {})), "1");
    logging.compileWith(CompilationConfig::ofScript(script, {}));
    bool found = false;
    for (const auto& entry : *entries) found = found || entry.message.find("default") != std::string::npos;
    EXPECT_EQ(found, c.logged);
  }
}

// Common-subexpression reduction rewrites scripts and imported modules; the switch only changes how.
TEST_F(ScriptingEngineTest, RepeatedSelectionsGiveOneResultWithReductionOnAndOff) {
  host->add("lib::Pick", "fun pick(v) = [v.a.b, v.a.c, v.a.b, v.x.y]");
  const char* script =
      "import * from lib::Pick\noutput application/json indent=false\n---\n"
      "[payload.a.b, payload.a.c, payload.x.y, payload.a.b?, payload.x.y?] ++ pick(payload)";
  ScriptingBindings bindings;
  bindings.addBinding("payload", jsonBinding(R"({"a": {"b": 1, "c": 2}})"));
  const char* expected = "[1,2,null,true,false,1,2,1,null]";
  EXPECT_EQ(written(CompilationConfig::ofScript(script, {"payload"}), bindings), expected);
  DefaultCorvaneScriptingEngine unreduced(factory, ParserConfiguration{}, EngineSwitches{false, false, false, 6565});
  CorvaneResult result = unreduced.compileWith(CompilationConfig::ofScript(script, {"payload"}))->writeCVResult(bindings);
  EXPECT_EQ(readText(*result.stream), expected);
}

TEST_F(ScriptingEngineTest, RunsGetTheScriptsLevelsSettingsAndTimeLimit) {
  CompilationConfig config = CompilationConfig::ofScript("1", {});
  config.languageLevel = utils::CorvaneVersion(2, 4);
  config.componentLanguageLevels = std::map<std::string, utils::CorvaneVersion>{{"billing", utils::CorvaneVersion(2, 3)}};
  config.maxTime = 60000;  // 1 or more limits the runs (and the compilation)
  const auto script = engine.compileWith(config);
  const Ref<model::ServiceManager> caller = model::ServiceManager::apply(model::EmptyCorvServicesProvider::instance());
  const Ref<model::ServiceManager> run = script->createResolvedServiceManager(*caller);
  EXPECT_EQ(run->languageLevelService()->get(), utils::CorvaneVersion(2, 4));
  EXPECT_EQ(run->componentLanguageLevelService()->languageLevelFor("billing"), utils::CorvaneVersion(2, 3));
  EXPECT_NE(dynamic_cast<model::DefaultCpuLimitService*>(run->cpuLimitService().get()), nullptr);
  EXPECT_EQ(run->settingsService().get(), script->settingsService().get());

  // The script's own properties first, the system properties for the rest.
  const testing::ScopedProperty system("com.ostrandel.cv.engineTest.a", "system");
  const testing::ScopedProperty fallback("com.ostrandel.cv.engineTest.b", "system");
  script->properties().set("com.ostrandel.cv.engineTest.a", "script");
  const Ref<model::RuntimeSettings>& settings = script->settingsService()->runtimeSettings();
  EXPECT_EQ(settings->stringProp("com.ostrandel.cv.engineTest.a"), "script");
  EXPECT_EQ(settings->stringProp("com.ostrandel.cv.engineTest.b"), "system");

  config.maxTime = -1;
  const Ref<model::ServiceManager> unlimited = engine.compileWith(config)->createResolvedServiceManager(*caller);
  EXPECT_EQ(unlimited->cpuLimitService().get(), model::NoOpCpuLimitService::instance().get());
}

// A module's header runs under a context of its own over the run's services: its matches stop at the
// run's time limit too.
TEST_F(ScriptingEngineTest, AMatchWithoutEndInAModulesHeaderStopsAtTheRunsTimeLimit) {
  host->add("slow::Header", "%cv 2.0\nvar stuck = \"" + std::string(40, 'a') + "!\" matches /(a+)+$/\n");
  CompilationConfig config = CompilationConfig::ofScript("import * from slow::Header\noutput application/json\n---\nstuck", {});
  config.maxTime = 2000;  // the compilation counts too
  const auto started = std::chrono::steady_clock::now();
  try {
    (void)written(config);
    FAIL() << "the run ended";
  } catch (const core::ExecutionTimeOutException& e) {
    EXPECT_EQ(e.maxTime(), 2000);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}

TEST_F(ScriptingEngineTest, ThreadsCompileAndRunThroughOneEngineAtOnce) {
  // A new engine: the first imports are compiled while the threads race for them.
  constexpr int kThreads = 8;
  constexpr int kRuns = 10;
  std::vector<std::string> answers(kThreads * kRuns);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int run = 0; run < kRuns; ++run) {
        const std::string text = "import * from cv::core::Strings\noutput application/json\n---\n"
                                 "{n: payload.n + " + std::to_string(run) + ", s: capitalize(\"ab\")}";
        ScriptingBindings bindings;
        bindings.addBinding("payload", jsonBinding("{\"n\": " + std::to_string(t) + "}"));
        try {
          CorvaneResult result = engine.compileWith(CompilationConfig::ofScript(text, {"payload"}))->writeCVResult(bindings);
          answers[t * kRuns + run] = readText(*result.stream);
        } catch (const std::exception& e) {
          answers[t * kRuns + run] = e.what();
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int run = 0; run < kRuns; ++run) {
      EXPECT_EQ(answers[t * kRuns + run], "{\n  \"n\": " + std::to_string(t + run) + ",\n  \"s\": \"Ab\"\n}");
    }
  }
}

TEST_F(ScriptingEngineTest, RunsOfOneScriptOnSeveralThreadsShareTheLibrarysFunctionsAndTheirFrames) {
  // valuesOf, keysOf and joinBy make a lambda at every call: the library function keeps the call
  // frame a lambda still held, and the defining frame the lambda's own, for the next call, whatever
  // thread lets go. Runs written now and deferred (evaluated on a task) answer as one run alone.
  std::string records = "[";
  for (int i = 0; i < 300; ++i) {
    records += (i ? ", {\"a\": " : "{\"a\": ") + std::to_string(i) + ", \"b\": \"s" + std::to_string(i % 7) + "\"}";
  }
  records += "]";
  const char* const bodies[] = {
      "payload map {v: valuesOf($), k: keysOf($), j: valuesOf($) joinBy \"-\"}",
      // Every call's result held at once, and let go after the sort.
      "do { var vs = payload map valuesOf($) --- vs orderBy -$[0] map ($ joinBy \",\") }",
      "payload map (r) -> (r pluck (v, k) -> [k, v]) map ($ joinBy \":\") joinBy \"/\"",
  };
  constexpr int kThreads = 6;
  constexpr int kRuns = 4;
  for (const char* output : {"output application/json indent=false\n---\n",
                             "output application/json indent=false, deferred=true\n---\n"}) {
    for (const char* body : bodies) {
      SCOPED_TRACE(std::string(output) + body);
      const auto script = engine.compileWith(CompilationConfig::ofScript(std::string(output) + body, {"payload"}));
      const auto runOnce = [&] {
        ScriptingBindings bindings;
        bindings.addBinding("payload", jsonBinding(records));
        try {
          CorvaneResult result = script->writeCVResult(bindings);
          return readText(*result.stream);
        } catch (const std::exception& e) {
          return std::string(e.what());
        }
      };
      const std::string expected = runOnce();
      ASSERT_EQ(expected.substr(0, 1), "[") << expected;
      std::vector<std::string> answers(kThreads * kRuns);
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
          for (int run = 0; run < kRuns; ++run) answers[t * kRuns + run] = runOnce();
        });
      }
      for (std::thread& thread : threads) thread.join();
      for (const std::string& answer : answers) EXPECT_TRUE(answer == expected) << answer.substr(0, 200);
    }
  }
}

TEST(DynamicModuleComponentFactoryTest, ParentLevelIsSharedAndAskedFirstUnlessTurnedAround) {
  auto parent = std::make_shared<testing::HostResolverStub>(
      std::initializer_list<std::pair<std::string, std::string>>{{"lib::Which", "fun which() = \"parent\""}});
  auto child = std::make_shared<testing::HostResolverStub>(std::initializer_list<std::pair<std::string, std::string>>{
      {"lib::Which", "fun which() = \"child\""}, {"lib::Own", "fun own() = \"child only\""}});
  for (const bool parentFirst : {true, false}) {
    int provided = 0;
    // Both levels carry the embedded resources (the standard library) too, as a run's resolver does.
    const auto withLibrary = [](sdk::ResolverRef level) {
      return std::make_shared<sdk::ChainedCorvResourceResolver>(
          std::vector<sdk::ResolverRef>{sdk::ClassLoaderCorvResourceResolver::apply(), std::move(level)});
    };
    const sdk::ResolverRef fixed = withLibrary(parent);
    const sdk::ResolverRef perCompilation = withLibrary(child);
    auto factory = std::make_shared<DynamicModuleComponentFactory>(
        fixed, [&] { return ++provided, perCompilation; }, parentFirst);
    const ModuleComponents first = factory->create();
    const ModuleComponents second = factory->create();
    EXPECT_EQ(provided, 2);
    EXPECT_NE(first.moduleParser, second.moduleParser);

    DefaultCorvaneScriptingEngine engine(factory);
    const auto run = [&](const char* module, const char* call) {
      const std::string text = std::string("import * from ") + module + "\noutput application/json\n---\n" + call;
      CorvaneResult result = engine.compileWith(CompilationConfig::ofScript(text, {}))->writeCVResult(ScriptingBindings{});
      return readText(*result.stream);
    };
    EXPECT_EQ(run("lib::Which", "which()"), parentFirst ? "\"parent\"" : "\"child\"");
    EXPECT_EQ(run("lib::Own", "own()"), "\"child only\"");
  }
}

}  // namespace
}  // namespace corvane::runtime
