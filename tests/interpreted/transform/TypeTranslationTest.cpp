// Types as calls see them: a type parameter of a function stands for its upper bound (the
// innermost declaration of the name), built-in names are the built-in types with Array keeping
// its item type, and an object type whose entries keyed by a type parameter are dropped is open.

#include <gtest/gtest.h>

#include <string>

#include "TranslatedScript.h"

namespace corvane::interpreted {
namespace {

using TypeTranslationTest = TranslatedScriptTest;

constexpr const char* kExpectsNumber = "But it expects arguments of these types:\n  1: Number";

TEST_F(TypeTranslationTest, ParametersAreCheckedAgainstTheTypesTheirDeclarationsStandFor) {
  struct Case {
    const char* declarations;
    const char* body;
    const char* output;  // compact JSON, or a part of the failure
  };
  const Case cases[] = {
      {"fun f<T <: Number>(x: T) = x\n", "f(1)", "1"},
      {"fun f<T <: Number>(x: T) = x\n", "f('a')", kExpectsNumber},
      {"fun f<T>(x: T) = x\n", "f('a')", "\"a\""},
      {"fun outer<T <: String>(x: T) = do { fun inner<T <: Number>(y: T) = y --- inner(2) }\n", "outer('a')", "2"},
      {"fun outer<T <: String>(x: T) = do { fun inner<T <: Number>(y: T) = y --- inner('b') }\n", "outer('a')",
       kExpectsNumber},
      {"fun h<K>(x: {|(K): Number|}) = x\n", "h({a: 1, b: 'x'})", R"({"a":1,"b":"x"})"},
      {"fun h(x: {|a: Number|}) = x\n", "h({a: 1, b: 2})", "But it expects arguments of these types"},
      {"fun g(x: Array<String>) = x\n", "g(['a'])", R"(["a"])"},
      {"fun g(x: Array<String>) = x\n", "g('a')", "But it expects arguments of these types:\n  1: Array"},
      {"type P<L, R> = {l: L, r: R}\nfun p(x: P<String, Number>) = x.l\n", "p({l: 'a', r: 1})", "\"a\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.declarations) + "--- " + c.body);
    std::shared_ptr<InterpretedExecutable> executable = compile(c.declarations, c.body);
    ASSERT_TRUE(executable);
    const std::string outcome = runCompact(*executable);
    EXPECT_NE(outcome.find(c.output), std::string::npos) << outcome;
  }
}

}  // namespace
}  // namespace corvane::interpreted
