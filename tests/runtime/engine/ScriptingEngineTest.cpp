#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/exception/OptionExceptions.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/values/Content.h"
#include "platform/charset/Charset.h"
#include "runtime/engine/CompiledCorvaneScript.h"
#include "runtime/engine/ScriptingEngine.h"
#include "support/HostResolverStub.h"

namespace corvane::runtime {
namespace {

std::string readText(core::InputStream& stream) {
  std::string text;
  std::uint8_t chunk[4096];
  for (std::int64_t count; (count = stream.read(std::span<std::uint8_t>(chunk, sizeof chunk))) > 0;) {
    text.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(count));
  }
  return text;
}

BindingValue jsonBinding(const std::string& text) {
  return BindingValue(std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()),
                      std::string("application/json"), {}, platform::Charset::utf8());
}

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

}  // namespace
}  // namespace corvane::runtime
