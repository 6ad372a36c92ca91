// What the header's directives compile to: the privileges of an untrusted script, and the loop of
// a function whose self calls in tail position rebind its parameters.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "TranslatedScript.h"
#include "interpreted/node/expressions/TailRecNodes.h"
#include "interpreted/node/structure/function/FunctionParameterNode.h"
#include "model/values/FunctionValue.h"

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

// A declared function whose parameters are all untyped and without defaults has its parameter
// records made once by the compiler, shared with the functions over the same names in the same
// order; the others' are made by each value.
TEST_F(DirectiveTranslationTest, DeclaredFunctionsOverTheSameUntypedNamesShareTheirParameterRecords) {
  const std::string declarations =
      "fun f(x, y) = x - y\nfun g(x, y) = y\nfun h(y, x) = x - y\nfun d(x, y = 1) = x - y\n"
      "fun t(x: Number, y) = x\nfun z() = 0\nfun one(x) = x\nfun a(p, q) = p\nfun b(q, p) = p\n"
      "fun c(p, q, r) = r\nfun e(r) = r\nfun f2(x, y) = x + y\nfun h2(y, x) = x\n";
  std::shared_ptr<InterpretedExecutable> executable =
      compile(declarations, "[f(5, 2), g(5, 2), h(5, 2), d(5), t(1, 2), z(), one(3), a(1, 2), b(1, 2), c(1, 2, 3), "
                            "e(4), f2(5, 2), h2(5, 2)]");
  ASSERT_TRUE(executable);
  EXPECT_EQ(runCompact(*executable), "[3,2,-3,4,1,0,3,1,2,3,4,7,2]");
  std::map<std::string, const StaticFunctionNode*> nodes;
  for (const DirectiveNode* directive : document(*executable).header().directives()) {
    if (const auto* function = dynamic_cast<const FunctionDirective*>(directive))
      nodes[function->variable().name] = dynamic_cast<const StaticFunctionNode*>(&function->function());
  }
  struct Case {
    const char* function;
    std::vector<std::string> names;  // empty: no records of the compiler's
  };
  const Case cases[] = {
      {"f", {"x", "y"}}, {"g", {"x", "y"}}, {"h", {"y", "x"}}, {"d", {}},         {"t", {}},
      {"z", {}},         {"one", {"x"}},    {"a", {"p", "q"}}, {"b", {"q", "p"}}, {"c", {"p", "q", "r"}},
      {"e", {"r"}},      {"f2", {"x", "y"}}, {"h2", {"y", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    const StaticFunctionNode* node = nodes[c.function];
    ASSERT_NE(node, nullptr);
    if (c.names.empty()) {
      EXPECT_EQ(node->records(), nullptr);
      continue;
    }
    ASSERT_NE(node->records(), nullptr);
    std::vector<std::string> names;
    for (const model::FunctionParameter& record : *node->records()) {
      names.push_back(record.name);
      EXPECT_EQ(record.type, FunctionParameterNode::untypedType());
      EXPECT_EQ(record.defaultValue, nullptr);
      EXPECT_FALSE(record.materialize);
    }
    EXPECT_EQ(names, c.names);
  }
  EXPECT_EQ(nodes["f"]->records(), nodes["g"]->records());
  EXPECT_NE(nodes["f"]->records(), nodes["h"]->records());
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
