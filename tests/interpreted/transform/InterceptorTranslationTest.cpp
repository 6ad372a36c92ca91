// Functions declared with an interceptor annotation run their interceptor before the body, on
// every way they are called: by name, as a value passed around, as a member of an overload group,
// as a qualified module member, and with their self tail calls run as a loop.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "TranslatedScript.h"
#include "model/service/SecurityManagerService.h"

namespace corvane::interpreted {
namespace {

using corvane::testing::ScriptPipeline;
using corvane::testing::TestContext;

constexpr const char* kGuardedModule = R"(%cv 2.0
@RuntimePrivilege(requires = "Execution")
fun guarded(x) = x + 1

@RuntimePrivilege(requires = "Execution")
fun pick(x: String) = "string"
fun pick(x: Number) = "number"

@RuntimePrivilege(requires = "Execution")
fun countdown(n) = if (n > 0) countdown(n - 1) else "done"

@RuntimePrivilege(requires = "Execution")
var lambda = (x) -> x * 10
)";

// A script function as interceptor: it reports what it was handed and the intercepted result.
constexpr const char* kAuditModule = R"(%cv 2.0
fun audit(annotationArgs, targetFunctionName, args, callback) =
  { name: targetFunctionName, tag: annotationArgs.tag, args: args, result: callback(args) }

@Interceptor(interceptorFunction = audit)
annotation Audited(tag: String)

@Interceptor(interceptorFunction = audit)
annotation Logged(tag: String, level: Number)

@Audited(tag = "a")
fun double(x) = x * 2

@Audited(tag = "inner") @Logged(tag = "outer", level = 1)
fun twice(x) = x * 2
)";

TestContext::Services granting(std::vector<model::CorvRuntimePrivilege> privileges) {
  return {model::UserDefinedServicesProvider::entry<model::SecurityManagerService>(
      makeRef<model::DefaultSecurityManagerService>(std::move(privileges)))};
}

class InterceptorTranslationTest : public TranslatedScriptTest {
 protected:
  InterceptorTranslationTest() {
    pipeline_.module("m::Guarded", kGuardedModule);
    pipeline_.module("m::Audit", kAuditModule);
  }

  ScriptPipeline::Outcome run(const std::string& body, TestContext::Services services,
                              const std::string& header = "import * from m::Guarded\n") {
    auto compiled = pipeline_.compile(scriptText(header, body));
    if (auto* error = std::get_if<std::string>(&compiled)) return {false, *error};
    return runCompact(*std::get<0>(compiled), std::move(services));
  }
};

constexpr const char* kRefused =
    "The given required privilege: `Execution` was not being granted for this execution.";

TEST_F(InterceptorTranslationTest, EveryCallPathChecksThePrivilege) {
  struct Case {
    const char* body;
    const char* granted;
  };
  const Case cases[] = {
      {"guarded(1)", "2"},
      {"m::Guarded::guarded(1)", "2"},
      {"map([1, 2], guarded)", "[2,3]"},
      {"[1, 2] map ((x) -> guarded(x))", "[2,3]"},
      {"do { var f = guarded --- f(5) }", "6"},
      {"pick('s')", "\"string\""},
      {"countdown(100000)", "\"done\""},
      {"lambda(2)", "20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const ScriptPipeline::Outcome allowed = run(c.body, granting({model::CorvRuntimePrivilege::Execution()}));
    ASSERT_TRUE(allowed.ok) << allowed.text;
    EXPECT_EQ(allowed.text, c.granted);
    const ScriptPipeline::Outcome refused = run(c.body, granting({model::CorvRuntimePrivilege::Resource()}));
    ASSERT_FALSE(refused.ok) << refused.text;
    EXPECT_NE(refused.text.find(kRefused), std::string::npos) << refused.text;
  }
}

// The refusal is the check's, located where the interceptor is bound (the core module's
// annotation declaration), with the call in the trace. readUrl checks the privilege itself too:
// the interceptor refuses first.
TEST_F(InterceptorTranslationTest, TheRefusalIsTheChecksWithTheCallInTheTrace) {
  struct Case {
    const char* body;
    const char* message;
    const char* trace;
  };
  const Case cases[] = {
      // The frame names the module of the guarded function; the place is the check's.
      {"guarded(1)", kRefused, "at m::Guarded::guarded (line: 48, column: 36)\n  at script::main (line: 5, column: 1)"},
      {"readUrl('classpath://nothing.json', 'json')",
       "The given required privilege: `Resource` was not being granted for this execution.",
       "at cv::Core::readUrl (line: 48, column: 36)\n  at script::main (line: 5, column: 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const ScriptPipeline::Outcome refused = run(c.body, granting({}));
    ASSERT_FALSE(refused.ok);
    EXPECT_EQ(refused.text, std::string(c.message) + "\n\nTrace:\n  " + c.trace);
  }
}

TEST_F(InterceptorTranslationTest, AnUnguardedOverloadRunsWithoutThePrivilege) {
  const ScriptPipeline::Outcome outcome = run("pick(1)", granting({}));
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(outcome.text, "\"number\"");
}

TEST_F(InterceptorTranslationTest, AFunctionOfTheScriptItselfIsGuarded) {
  const std::string header = "@RuntimePrivilege(requires = \"Execution\")\nfun local(x) = [x]\n";
  EXPECT_EQ(run("local(1)", granting({model::CorvRuntimePrivilege::Execution()}), header).text, "[1]");
  const ScriptPipeline::Outcome refused = run("map([1], local)", granting({}), header);
  ASSERT_FALSE(refused.ok);
  EXPECT_NE(refused.text.find(kRefused), std::string::npos) << refused.text;
}

TEST_F(InterceptorTranslationTest, AScriptInterceptorReceivesTheCallAndWrapsInDeclarationOrder) {
  const ScriptPipeline::Outcome single = run("double(4)", {}, "import * from m::Audit\n");
  ASSERT_TRUE(single.ok) << single.text;
  EXPECT_EQ(single.text, R"({"name":"double","tag":"a","args":[4],"result":8})");
  const ScriptPipeline::Outcome nested = run("map([3], twice)", {}, "import * from m::Audit\n");
  ASSERT_TRUE(nested.ok) << nested.text;
  EXPECT_EQ(nested.text, R"([{"name":"twice","tag":"outer","args":[3],)"
                         R"("result":{"name":"twice","tag":"inner","args":[3],"result":6}}])");
}

// A native interceptor's text must start with "@native": another text fails the compilation at the
// Interceptor annotation rather than dropping the check. (A named interceptor that does not
// resolve is refused by the reference checks before translation.)
TEST_F(InterceptorTranslationTest, AnInterceptorThatDoesNotResolveFailsTheCompilation) {
  pipeline_.module("m::Unprefixed", R"(%cv 2.0
@Interceptor(interceptorFunction = "system::SecurityManagerCheckFunctionValue")
annotation Unprefixed()

@Unprefixed()
fun f() = 1
)");
  const ScriptPipeline::Outcome outcome = run("f()", {}, "import * from m::Unprefixed\n");
  ASSERT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text,
            "Unable to resolve reference to `system::SecurityManagerCheckFunctionValue`\n\n"
            "Trace:\n  at m::Unprefixed::main (line: 2, column: 1)");
}

}  // namespace
}  // namespace corvane::interpreted
