// What the header's directives compile to: the privileges of an untrusted script, and the loop of
// a function whose self calls in tail position rebind its parameters.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "TranslatedScript.h"
#include "interpreted/node/expressions/TailRecNodes.h"

namespace corvane::interpreted {
namespace {

using DirectiveTranslationTest = TranslatedScriptTest;

TEST_F(DirectiveTranslationTest, TheDocumentCarriesThePrivilegesOfItsVersionDirectivesMark) {
  struct Case {
    const char* annotation;
    std::optional<std::vector<std::string>> privileges;
  } cases[] = {
      {"", std::nullopt},
      {"@UntrustedCode()\n", std::vector<std::string>{}},
      {"@UntrustedCode(privileges = [])\n", std::vector<std::string>{}},
      {"@UntrustedCode(privileges = [\"Resource\", \"Host::Reflection\"])\n",
       std::vector<std::string>{"Resource", "Host::Reflection"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.annotation);
    auto compiled = pipeline_.compile(std::string(c.annotation) + "%cv 2.0\noutput application/json\n---\n1");
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<InterpretedExecutable>>(compiled)) << std::get<std::string>(compiled);
    EXPECT_EQ(document(*std::get<0>(compiled)).privileges(), c.privileges);
  }
}

// A tail call that leaves parameters out gets their defaults: the leading ones when the last
// parameter has none, else the trailing ones; a count that still differs fails the compilation. A
// default that may read a name the body rebinds (here `a`, which the default reads from the
// header) keeps the call a call.
TEST_F(DirectiveTranslationTest, ATailSelfCallLoopsWithTheMissingArgumentsFromTheDefaults) {
  struct Case {
    const char* declarations;
    const char* body;
    const char* outcome;  // compact JSON, or the compilation's error
    bool loops = true;
  } cases[] = {
      {"var f = (n) -> if (n > 0) f(n - 1) else n\n", "f(10000)", "0"},
      {"fun f(n, acc = 0) = if (n <= 0) acc else f(n - 1)\n", "f(10000, 7)", "0"},
      {"fun f(n, acc = 1, k = 2) = if (n <= 0) [acc, k] else f(n - 1)\n", "f(10000, 5, 6)", "[1,2]"},
      {"fun f(n, acc = 1, k = 2) = if (n <= 0) [acc, k] else f(n - 1, acc + 1)\n", "f(10000, 0, 6)", "[10000,2]"},
      {"fun f(step = 3, n) = if (n <= 0) [step, n] else f(n - step)\n", "f(1, 10000)", "[3,0]"},
      {"var f = (n, acc = []) -> if (n <= 0) acc else f(n - 1)\n", "f(10000, [1])", "[]"},
      {"var limit = random() * 0 + 3\nfun f(n, cap = limit) = if (n >= cap) [n, limit] else f(n + 1)\n", "f(0, 9)",
       "[3,3]"},
      {"var a = random() * 0 + 10\nfun f(n, a = 0, b = a + 1) = if (n <= 0) [a, b] else f(n - 1)\n", "f(1, 5, 5)",
       "[0,11]", false},
      {"fun f(n, acc) = if (n <= 0) acc else f(n - 1)\n", "f(1, 2)",
       "Not enough arguments: `1`, function: `f` requires: `2`."},
      {"fun f(n, acc = 0) = if (n <= 0) acc else f()\n", "1", "Not enough arguments: `1`, function: `f` requires: `2`."},
      {"var f = (n) -> if (n <= 0) n else f(n - 1, 2)\n", "1",
       "Not enough arguments: `2`, function: `f` requires: `1`."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declarations);
    auto compiled = pipeline_.compile(scriptText(c.declarations, c.body));
    if (auto* error = std::get_if<std::string>(&compiled)) {
      EXPECT_NE(error->find(c.outcome), std::string::npos) << *error;
      continue;
    }
    const InterpretedExecutable& executable = *std::get<0>(compiled);
    EXPECT_EQ(dynamic_cast<const TailRecFunctionBodyNode*>(&functionBody(executable, "f")) != nullptr, c.loops);
    EXPECT_EQ(runCompact(executable), c.outcome);
  }
}

}  // namespace
}  // namespace corvane::interpreted
