// Data formats written as modules, served by a host resolver: a descriptor lists the modules, a
// script reads and writes the media type of a module's format with the options of its settings
// types; a module or descriptor that does not compile is logged and skipped, a listed module that
// does not exist fails the lookup.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "interpreted/extension/CorvBasedDataFormatExtensionLoaderService.h"
#include "interpreted/extension/CorvBasedDataFormatProxy.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "module/reader/SourceProvider.h"
#include "parser/phase/ParsingContext.h"
#include "parser/phase/metrics/ParsingMetricsCollectorListener.h"
#include "platform/charset/Charset.h"
#include "runtime/CorvScriptingLanguageConfigProperties.h"
#include "runtime/engine/CompiledCorvaneScript.h"
#include "runtime/engine/ScriptingEngine.h"
#include "support/CapturedLog.h"
#include "support/HostResolverStub.h"
#include "support/TestStreams.h"
#include "support/TestContexts.h"
#include "support/TestRuntimeTypes.h"

namespace corvane::runtime {
namespace {

// A format of text lines: the reader gives the text with the charset and the options it was
// given; the writer writes the prefix before the value's text.
constexpr const char* kLines = R"(%cv 2.0
import * from cv::extension::DataFormat

type Shown = String {defaultValue: "> "}

/** How a text is written. */
type LineSettings = {
  /** The text before the line. */
  prefix?: Shown,
  upper?: Boolean {defaultValue: "false"},
  limit?: Number {defaultValue: 7},
  mode?: String {possibleValues: "a, b ,c"},
  tags?: Array<String>,
  plain?: Boolean
}

@DataFormatExtension
var lines: DataFormat<EncodingSettings, LineSettings> = {
  acceptedMimeTypes: ["application/lines", "text/lines"],
  fileExtensions: [".lines"],
  reader: (content, charset, settings) -> {text: content as String {encoding: charset}, charset: charset, options: settings},
  writer: (value, settings) -> (settings.prefix ++ value as String) as Binary
}

@DataFormatExtension
var stringly = {
  acceptedMimeTypes: ["application/stringly"],
  reader: (content, charset, settings) -> null,
  writer: (value, settings) -> "not bytes"
}

@DataFormatExtension
var silent = {
  acceptedMimeTypes: ["application/silent"],
  reader: (content: Binary, charset: String, settings: {}) -> null
}
)";

// The text's bytes are copied into a shared buffer, and the binding gets the UTF-8 charset
// directly, apart from its properties. With no properties given, an `encoding` among the reader's
// options is therefore the settings type's default and not something the binding said.
BindingValue linesBinding(const std::string& text, const char* mimeType, BindingProperties properties = {}) {
  return BindingValue(std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()), std::string(mimeType),
                      std::move(properties), platform::Charset::utf8());
}

// Each test gets a host, factory and engine of its own. The host is shared with the factory, so
// modules that a test adds after the engine was built are still found when a script runs.
class ModuleDataFormatsTest : public ::testing::Test {
 protected:
  // gtest calls this after the fixture's members are constructed, so the engine below exists
  // before the types are installed; they are in place before a test body compiles anything.
  void SetUp() override { corvane::testing::installTestRuntimeTypes(); }

  // The order of these three members matters: the factory is built from the host and the engine
  // from the factory, and members are initialised in the order they are declared.
  std::shared_ptr<testing::HostResolverStub> host = std::make_shared<testing::HostResolverStub>();
  std::shared_ptr<const SimpleModuleComponentsFactory> factory = std::make_shared<SimpleModuleComponentsFactory>(host);
  DefaultCorvaneScriptingEngine engine{factory};

  // The written output of the script, or the failure's message.
  std::string run(const std::string& script, const ScriptingBindings& bindings = {}) {
    // Compiling, running and reading the output all happen inside the try, so a failure of any of
    // these steps comes back as text starting with "failed: ", and a test can compare outcomes
    // without catching.
    try {
      CorvaneResult result = engine.compileWith(CompilationConfig::ofScript(script, {}))->writeCVResult(bindings);
      return testing::readText(*result.stream);
    } catch (const std::exception& e) {
      return std::string("failed: ") + e.what();
    }
  }
};

TEST_F(ModuleDataFormatsTest, AScriptReadsAndWritesTheMediaTypeOfAModulesFormat) {
  // One module holds three declarations, of which this test uses `lines`, then `stringly`, then
  // `silent`.
  host->add("META-INF::cv-extensions", R"(["test::Lines"])").add("test::Lines", kLines);
  ScriptingBindings bindings;
  bindings.addBinding("payload", linesBinding("héllo", "application/lines"));
  // The reader echoes what it was handed. No option was given, yet `options` holds `encoding`,
  // since the default of the settings type is filled in before the reader is called.
  EXPECT_EQ(run("%cv 2.0\ninput payload application/lines\noutput application/json\n---\npayload", bindings),
            "{\n  \"text\": \"héllo\",\n  \"charset\": \"UTF-8\",\n  \"options\": {\n    \"encoding\": \"UTF-8\"\n  }\n}");
  // The byte 0xE9 is é in ISO-8859-1 and no complete character in UTF-8, so the text comes out
  // right only if the binding's charset reaches the reader. The option stays as it was written,
  // `latin1`, while `charset` carries the charset's own name, ISO-8859-1. The media type is the
  // second one the format accepts.
  ScriptingBindings latin;
  latin.addBinding("payload", BindingValue(std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{'h', 0xE9}),
                                           std::string("text/lines"), {{"encoding", std::string("latin1")}},
                                           *platform::Charset::forName("ISO-8859-1")));
  EXPECT_EQ(run("%cv 2.0\ninput payload text/lines\noutput application/json indent=false\n---\npayload", latin),
            R"({"text": "hé","charset": "ISO-8859-1","options": {"encoding": "latin1"}})");
  // With no prefix given, the writer sees the default that the `Shown` type declares, two types
  // away from the option itself.
  EXPECT_EQ(run("%cv 2.0\noutput application/lines\n---\n\"text\""), "> text");
  // `deferred` and `bufferSize` are no fields of `LineSettings`; a module's writer accepts them
  // besides its own options. The prefix given here replaces the default.
  EXPECT_EQ(run("%cv 2.0\noutput application/lines prefix=\"# \", deferred=true, bufferSize=64\n---\n\"text\""), "# text");
  // The directive may name the format by its variable, `lines`, in place of a media type.
  EXPECT_EQ(run("%cv 2.0\noutput lines\n---\n\"by name\""), "> by name");
  // An option that neither the settings type nor the writer's added ones know is refused. A search
  // with `rfind(text, 0)` looks at position 0 only, so a result of 0 means "starts with".
  EXPECT_EQ(run("%cv 2.0\noutput application/lines nothing=1\n---\n1").rfind("failed: ", 0), 0u);
  // The writer of `stringly` returns a String. It has no declared type to be checked against at
  // compile time, so the mismatch shows up when the value is written.
  EXPECT_NE(run("%cv 2.0\noutput application/stringly\n---\n1").find("gave String where Binary was expected"),
            std::string::npos);
  // A declaration without a writer fails at the first write.
  EXPECT_EQ(run("%cv 2.0\noutput application/silent\n---\n1").rfind("failed: Missing field `writer` with function value was found.\n", 0),
            0u);
}

// The parser profiler (off unless the process's property says true) puts a metrics listener on
// every context the loader makes, descriptors' and modules' alike, and that listener times the
// compilations run under the context; off, the contexts have no listener.
TEST_F(ModuleDataFormatsTest, TheParserProfilerTimesEveryCompilationOfTheLoader) {
  // Only the word "true" turns the property on, in whatever case. Nothing is trimmed, so " true"
  // is off, as are an empty value and a property that is not set.
  const struct {
    std::optional<std::string> value;
    bool on;
  } properties[] = {{"true", true}, {"TRUE", true}, {"tRuE", true}, {"1", false},     {"yes", false},
                    {" true", false}, {"", false},  {"false", false}, {std::nullopt, false}};
  for (const auto& property : properties) {
    EXPECT_EQ(CorvScriptingLanguageConfigProperties::isTrue(property.value), property.on) << property.value.value_or("<none>");
  }
  EXPECT_FALSE(CorvScriptingLanguageConfigProperties::PARSER_PROFILER());  // the tests' process does not set it

  host->add("META-INF::cv-extensions", R"(["test::Lines"])").add("test::Lines", kLines);
  // Picks the metrics listeners out of a context by their dynamic type, so other listeners on the
  // context do not disturb the counts below.
  const auto metricsOf = [](const parser::ParsingContext& context) {
    std::vector<std::shared_ptr<parser::ParsingMetricsCollectorListener>> found;
    for (const auto& listener : context.notificationManager().listeners()) {
      if (auto metrics = std::dynamic_pointer_cast<parser::ParsingMetricsCollectorListener>(listener)) found.push_back(metrics);
    }
    return found;
  };
  // The switch is handed to the loader's constructor, so both settings are tried without touching
  // the process's property.
  for (const bool profiling : {false, true}) {
    ModuleComponents components = factory->create();
    interpreted::CorvBasedDataFormatExtensionLoaderService loader(components, profiling);
    // The second argument of `parsingContext` must make no difference to the listener: one with
    // profiling, none without, for either value.
    for (const bool comments : {false, true}) {
      EXPECT_EQ(metricsOf(*loader.parsingContext(parser::ResourceIdentifier("test::Lines"), comments)).size(), profiling ? 1u : 0u);
    }
    // The formats load either way.
    Ref<model::EvaluationContext> ctx = model::EvaluationContext::create(model::ServiceManager::apply(model::EmptyCorvServicesProvider::instance()));
    // The three are `lines`, `stringly` and `silent`, all from the single listed module. A faulty
    // writer or a missing one does not keep a declaration from loading.
    EXPECT_EQ(loader.loadModules(*ctx).size(), 3u);
    ctx->close();

    // The descriptor is compiled here by hand under a context from the loader, so that the
    // listener can be looked at afterwards; `loadModules` does not hand out the contexts it uses.
    std::unique_ptr<parser::ParsingContext> context =
        loader.parsingContext(parser::ResourceIdentifier(interpreted::CorvBasedDataFormatExtensionLoaderService::kDescriptor), false);
    const auto descriptor = (*host->resolve(parser::ResourceIdentifier("META-INF::cv-extensions")));
    ASSERT_TRUE(compileScriptWithNoCheck(descriptor, *context, components.moduleCompiler).isSuccessful());
    // Without profiling there is no listener, and the index into `metrics` below would have
    // nothing to read.
    if (!profiling) continue;
    const auto metrics = metricsOf(*context);
    ASSERT_EQ(metrics.size(), 1u);
    EXPECT_FALSE(metrics[0]->parsingMetrics().children.empty());
  }
}

// A descriptor is checked for scopes only: a declaration the type checker refuses still lists its modules.
TEST_F(ModuleDataFormatsTest, ADescriptorWithATypeErrorStillLoads) {
  // The type error sits in a variable that the body does not use, so the body still evaluates to
  // the list of modules. Here the descriptor is a script with a header, not a bare array.
  host->add("META-INF::cv-extensions", "%cv 2.0\nvar unused: Number = \"none\"\n---\n[\"test::Lines\"]")
      .add("test::Lines", kLines);
  EXPECT_EQ(run("%cv 2.0\noutput application/lines\n---\n\"text\""), "> text");
}

TEST_F(ModuleDataFormatsTest, TheOptionsComeFromTheSettingsTypes) {
  host->add("META-INF::cv-extensions", R"(["test::Lines"])").add("test::Lines", kLines);
  // The script's own body is irrelevant. It is compiled for its service manager, through which the
  // lookups below find the formats of the host's modules.
  const auto script = engine.compileWith(CompilationConfig::ofScript("1", {}));
  const Ref<model::EvaluationContext> ctx = model::EvaluationContext::create(
      script->createResolvedServiceManager(*model::ServiceManager::apply(model::EmptyCorvServicesProvider::instance())));
  // The lookup goes by the second accepted media type, while the default media type checked below
  // is the first in the record's list.
  const module::DataFormat* lines = module::DataFormatManager::byContentType(std::string("text/lines"), *ctx);
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines->name(), "lines");
  EXPECT_EQ(lines->defaultMimeType().toString(), "application/lines");
  EXPECT_EQ(lines->fileExtensions(), std::vector<std::string>{".lines"});
  // The record states neither a binary flag nor a default charset, and this is what such a record
  // gets.
  EXPECT_FALSE(lines->binaryFormat());
  EXPECT_EQ(lines->defaultCharset(), nullptr);
  // Pointer equality: the lookup by extension gives the very object that the lookup by media type
  // gave, not a second copy of the format.
  EXPECT_EQ(module::DataFormatManager::byExtension(".lines", *ctx), lines);
  EXPECT_EQ(lines->readerSettingsDefinition()->optionNames(), std::vector<std::string>{"encoding"});
  // The type's fields come first, in the order they are declared, followed by the two options that
  // each module's writer settings here receive in addition.
  EXPECT_EQ(lines->writerSettingsDefinition()->optionNames(),
            (std::vector<std::string>{"prefix", "upper", "limit", "mode", "tags", "plain", "bufferSize", "deferred"}));
  const module::OptionMap& options = lines->writerOptions();
  // `std::get` throws if the variant holds another type, so these lines check the type of a
  // default as well as its value. For example, `upper` declares the text "false" and yields a
  // bool, and `limit` yields a 32-bit integer.
  EXPECT_EQ(std::get<std::string>(options.find("prefix")->defaultValue()), "> ");
  EXPECT_EQ(options.find("prefix")->simpleDescription(), "The text before the line.");
  EXPECT_EQ(std::get<bool>(options.find("upper")->defaultValue()), false);
  EXPECT_EQ(std::get<std::int32_t>(options.find("limit")->defaultValue()), 7);
  // The declared text "a, b ,c" is split at the commas and the blanks around each part are
  // dropped, giving a, b and c.
  EXPECT_EQ(options.find("mode")->possibleValues(),
            (std::set<module::SettingValue>{std::string("a"), std::string("b"), std::string("c")}));
  // The next three options declare no default, and what they get depends on their type: a String
  // has an empty optional, an Array an empty text, and a Boolean true, not false.
  EXPECT_EQ(std::get<std::optional<std::string>>(options.find("mode")->defaultValue()), std::nullopt);
  EXPECT_EQ(std::get<std::string>(options.find("tags")->defaultValue()), "");
  EXPECT_EQ(std::get<bool>(options.find("plain")->defaultValue()), true);
  EXPECT_EQ(std::get<std::string>(lines->readerOptions().find("encoding")->defaultValue()), "UTF-8");
  // The silent format's settings are its reader's own parameter type.
  const module::DataFormat* silent = module::DataFormatManager::byName("silent", *ctx);
  ASSERT_NE(silent, nullptr);
  EXPECT_TRUE(silent->readerOptions().empty());
  // The context is closed last, after the final use of the format pointers looked up through it.
  ctx->close();
}

// A record that describes no format fails the lookup that loaded it with its first fault, in the
// record's order: a media type without a subtype, then a charset that does not resolve, then no media
// type at all.
TEST_F(ModuleDataFormatsTest, ARecordThatDescribesNoFormatFailsTheLookup) {
  struct Case {
    const char* members;
    const char* failure;
  };
  // The first record has two faults and reports the media type; the second has a valid media type,
  // so its charset is reported; the third has a charset that resolves, which leaves the empty
  // list. The name `bad` in the messages is the variable's.
  const Case cases[] = {
      {R"(acceptedMimeTypes: ["nosubtype"], defaultCharset: "no-such-charset",)", "Unable to find a sub type in `nosubtype`."},
      {R"(acceptedMimeTypes: ["application/bad"], defaultCharset: "no-such-charset",)",
       "Unsupported charset `no-such-charset` of the data format `bad`"},
      {R"(acceptedMimeTypes: [], defaultCharset: "latin1",)", "The data format `bad` declares no acceptedMimeTypes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    // A resolver and an engine for each case, so that no case meets the module of another.
    auto resolver = std::make_shared<testing::HostResolverStub>();
    // Each `members` text ends with a comma, because the reader is appended right after it in the
    // same record.
    resolver->add("META-INF::cv-extensions", R"(["test::Bad"])")
        .add("test::Bad", std::string("%cv 2.0\nimport * from cv::extension::DataFormat\n\n@DataFormatExtension\n"
                                      "var bad = {") +
                              c.members + " reader: (content, charset, settings) -> null }\n");
    DefaultCorvaneScriptingEngine other{std::make_shared<SimpleModuleComponentsFactory>(resolver)};
    try {
      // In the first and third cases no record declares application/bad, yet the expected failure
      // is the record's own and not one about an unknown media type: the lookup loads the listed
      // modules first.
      other.compileWith(CompilationConfig::ofScript("%cv 2.0\noutput application/bad\n---\n1", {}))
          ->writeCVResult(ScriptingBindings{});
      ADD_FAILURE() << "written";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.failure, 0), 0u) << e.what();
    }
  }
}

TEST_F(ModuleDataFormatsTest, WhatDoesNotCompileIsLoggedAndSkippedAndAMissingModuleFailsTheLookup) {
  // Two descriptors share one identifier, and the third argument tells them apart in the log. The
  // broken module is listed before the good one, so the run below succeeds only if loading goes on
  // after a failure.
  host->add("META-INF::cv-extensions", R"(["test::Broken", "test::Lines"])", "host:first")
      .add("META-INF::cv-extensions", "[", "host:second")
      .add("test::Broken", "%cv 2.0\n---\nfun x( = 1")
      .add("test::Lines", kLines);
  // The capture has to exist before the run, since the loader logs while the run looks up its
  // format.
  corvane::testing::CapturedLog log;
  EXPECT_EQ(run("%cv 2.0\noutput application/lines\n---\n\"x\""), "> x");
  const std::vector<std::string> messages = log.messages();
  auto logged = [&](const std::string& start) {
    return std::any_of(messages.begin(), messages.end(), [&](const std::string& m) { return m.rfind(start, 0) == 0; });
  };
  EXPECT_TRUE(logged("Unable to load module `test::Broken` reasons: "));
  EXPECT_TRUE(logged("Unable to load descriptor `host:second` reasons: "));

  // A module that is listed but cannot be found is treated more strictly than one that does not
  // compile: the lookup fails.
  auto missing = std::make_shared<testing::HostResolverStub>();
  missing->add("META-INF::cv-extensions", R"(["test::Nowhere"])");
  DefaultCorvaneScriptingEngine other{std::make_shared<SimpleModuleComponentsFactory>(missing)};
  // Compilation stands outside the try because it must succeed; the missing module comes to light
  // when a run looks up the output format.
  const auto script = other.compileWith(CompilationConfig::ofScript("%cv 2.0\noutput application/lines\n---\n1", {}));
  // The second attempt uses the same compiled script and must fail alike, so a failed load may not
  // be remembered as an empty set of formats.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      script->writeCVResult(ScriptingBindings{});
      ADD_FAILURE() << "written";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Unable to found resource test::Nowhere", 0), 0u) << e.what();
    }
  }
  // Without descriptors the built-in formats answer as before.
  DefaultCorvaneScriptingEngine plain{std::make_shared<SimpleModuleComponentsFactory>(nullptr)};
  // With a null host resolver there are no descriptors to find, and a script without an output
  // directive is written as indented JSON.
  EXPECT_EQ(testing::readText(*plain.compileWith(CompilationConfig::ofScript("[1]", {}))->writeCVResult(ScriptingBindings{}).stream), "[\n  1\n]");
}

}  // namespace
}  // namespace corvane::runtime
