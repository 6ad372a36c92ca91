#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/Casting.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/phase/listener/ParsingNotificationListener.h"
#include "support/ScopeEngine.h"
#include "support/TypeCheckedScript.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/graph/TypeCheckingPhase.h"
#include "ts/graph/TypeNode.h"
#include "ts/resolvers/FunctionCallNodeResolver.h"

namespace corvane::ts {
namespace call_typing_test {

using scope::testing::ScopeEngine;

using Checked = corvane::testing::TypeCheckedScript;
Checked check(ScopeEngine& engine, const std::string& script) { return corvane::testing::typeCheckScript(engine, script); }

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Calls as data: the first line of each error and warning, and the types of named variables.
TEST(CallTypingTest, CallsPickOverloadsAndReportTheirProblems) {
  struct Case {
    const char* script;
    std::vector<std::string> errors;    // prefixes, in order
    std::vector<std::string> warnings;  // prefixes, in order
    std::vector<std::pair<const char*, const char*>> types;
  };
  const Case cases[] = {
      // The road of a call: a declared function applied to a Number.
      {"fun f(n: Number): Number = n\nvar x = 2\nvar r = f(x)\n---\nr", {}, {}, {{"r", "Number"}}},
      // A body that does not give the declared return: the error is the body's.
      {"fun f(x: Number): String = x\n---\n1", {"Expecting Type: `String`, but got: `Number`."}, {}, {}},
      {"%cv 2.5\nfun f<T>(x: T): T = x\nvar r = f<String, Number>(\"a\")\n---\nr",
       {"Function expects 1 type parameters but got 2"}, {}, {{"r", "<untyped>"}}},
      {"fun f(x: Number) = x\nvar r = f(1, 2)\n---\nr", {"Expects `1` argument but got `2`"}, {}, {}},
      // One alternative of a union argument per overload; the results unify.
      {"fun g(a: String): Boolean = true\nfun g(a: Number): Date = |2000-01-01|\n"
       "var u: String | Number = 1\nvar r = g(u)\n---\nr",
       {}, {}, {{"r", "Boolean | Date"}}},
      {"fun g(a: String): Boolean = true\nvar u: String | Array<Number> = \"x\"\nvar r = g(u)\n---\nr",
       {"Expecting Type: `String`, but got: `Array<Number>`."}, {}, {{"r", "<untyped>"}}},
      // The members of an overloaded function combine position by position.
      {"fun f(a: String) = 1\nfun f(a: Number, b: Boolean) = \"s\"\nvar v = f\n---\nv", {}, {},
       {{"v", "(a: String | Number, b?: Boolean) -> 1 | \"s\""}}},
      // A generic call with an untyped lambda infers it per call.
      {"fun app<T>(x: T, fn: (T) -> T): T = fn(x)\nvar r = app(1, (y) -> y)\n---\nr", {}, {}, {{"r", "Number"}}},
      {"fun mk<T>(x: T) = (y) -> y\n---\n1", {},
       {"An untyped lambda is being returned. This may generate errors when using this function"}, {}},
      // A callback of fewer parameters than its declared type, written as an argument or as the
      // right operand of an infix call; one of none refuses the arguments.
      {"fun app<T, R>(xs: Array<T>, fn: (item: T, index: Number) -> R): Array<R> = ???\n"
       "var r = app([1], (c) -> c + 1)\n---\nr",
       {}, {}, {{"r", "Array<Number>"}}},
      {"fun app<T, R>(xs: Array<T>, fn: (item: T, index: Number) -> R): Array<R> = ???\n"
       "var r = [1] app (c) -> c + 1\n---\nr",
       {}, {}, {{"r", "Array<Number>"}}},
      {"fun app<T, R>(xs: Array<T>, fn: (item: T, index: Number) -> R): Array<R> = ???\n"
       "var r = app([\"a\"], (c: String) -> c)\n---\nr",
       {}, {}, {{"r", "Array<String>"}}},
      {"fun app<T, R>(xs: Array<T>, fn: (item: T, index: Number) -> R): Array<R> = ???\n"
       "var r = app([1], () -> 2)\n---\nr",
       {"Expects `2` argument but got `0`"}, {}, {{"r", "<untyped>"}}},
      // A callee that is no function must fit the shape of one.
      {"var s = \"a\"\nvar r = s(1)\n---\nr", {"Expecting Type: `(arg: 1) -> Any`, but got: `\"a\"`."}, {}, {}},
      {"var r = ((x: Number) -> x)(1)\n---\nr", {}, {}, {{"r", "Number"}}},
      // A union of functions: each member called; a callee of type Any: no type, no message.
      {"var f: ((Number) -> String) | ((Number) -> Boolean) = ???\nvar r = f(1)\n---\nr", {}, {},
       {{"r", "String | Boolean"}}},
      {"var a: Any = ???\nvar r = a(1)\n---\nr", {}, {}, {{"r", "<untyped>"}}},
      // Every overload that cannot take the arguments reports its own count error.
      {"fun o(a: Number) = a\nfun o(a: Number, b: Number, c: Number) = a\nvar r = o(1, 2)\n---\nr",
       {"Expects `1` argument but got `2`", "Expects `3` argument but got `2`"}, {}, {{"r", "<untyped>"}}},
      // Missing trailing or leading arguments take the parameters' defaults.
      {"fun d(a: Number, b: String = \"x\"): String = b\nvar r = d(1)\n---\nr", {}, {}, {{"r", "String"}}},
      {"fun d(a: String = \"x\", b: Number): String = a\nvar r = d(1)\n---\nr", {}, {}, {{"r", "String"}}},
      // An argument that fits no parameter and does not coerce.
      {"fun d(a: Number, b: Number): Number = a\nvar x: Array<Number> = ???\nvar r = d(1, x)\n---\nr",
       {"Expecting Type: `Number`, but got: `Array<Number>`."}, {}, {{"r", "<untyped>"}}},
      // An object argument meets an object parameter as a declared variable's value meets its type:
      // another member, a member of another type or a missing member refuses it; only an empty open
      // object coerces.
      {"type C = {| p?: Number |}\nfun d(c: C): Number = 1\nvar r = d({p: 3, q: 1})\n---\nr",
       {"Property: `q: 1` was not defined in: `C`."}, {}, {{"r", "<untyped>"}}},
      {"type C = {| p?: Number |}\nfun d(c: C): Number = 1\nvar r = d({p: \"4\"})\n---\nr",
       {"Expecting Type: `Number`, but got: `\"4\"` at `p`."}, {}, {{"r", "<untyped>"}}},
      {"fun d(c: {a: String} | Null): Number = 1\nvar r = d({a: 1, a: 2})\n---\nr",
       {"Repeated field: `a` is not supported by: `{ a: String }`."}, {}, {{"r", "<untyped>"}}},
      {"fun d(c: {a: String}): Number = 1\nvar r = d({})\n---\nr",
       {"Missing required property: `a` required by `{ a: String }`."}, {}, {{"r", "<untyped>"}}},
      {"fun d(c: {a: String}): Number = 1\nvar o: {} = ???\nvar r = d(o)\n---\nr", {},
       {"Auto-Coercing type from: `Object` to: `{ a: String }`."}, {{"r", "Number"}}},
      {"fun d(c: {a: String}): Number = 1\nvar r = d(\"a\")\n---\nr",
       {"Expecting Type: `{ a: String }`, but got: `\"a\"`."}, {}, {{"r", "<untyped>"}}},
      {"type C = {| p?: Number |}\nvar c: C = {p: 3, q: 1}\n---\nc",
       {"Property: `q: 1` was not defined in: `C`."}, {}, {}},
      // Overloads that fit only once the solver coerces: the chosen one's coercion is reported,
      // once; a tie-break's Any chooses none.
      {"fun n(): Number = 1\nfun s(): String = \"2\"\nfun b(): Boolean = true\n"
       "fun pair<T>(a: T, b: T, c: Any): Number = 1\nfun pair<T>(a: Any, b: T, c: T): Number = 2\n"
       "var r = pair(n(), s(), b())\n---\nr",
       {}, {"Auto-Coercing type from: `String` to: `Number`."}, {{"r", "Number"}}},
      {"fun n(): Number = 1\nfun s(): String = \"2\"\nfun b(): Boolean = true\n"
       "fun pair<T>(a: T, b: T, c: Any): Number = 1\nfun pair<T>(a: Any, b: T, c: T): String = \"2\"\n"
       "var r = pair(n(), s(), b())\n---\nr",
       {}, {"Multiple valid coercion functions"}, {{"r", "Any"}}},
      // Each candidate that fits with coerced arguments reports its coercions (the overload check's
      // rule): a selection on Any fits every overload of the value selector so.
      {"fun f(o: Any) = o.a\n---\n1", {},
       {"Auto-Coercing type from: `Any` to: `Object`.", "Auto-Coercing type from: `a` to: `String`.",
        "Auto-Coercing type from: `Any` to: `Array<Any>`.", "Auto-Coercing type from: `Any` to: `Date`.",
        "Auto-Coercing type from: `Any` to: `DateTime`.", "Auto-Coercing type from: `Any` to: `LocalDateTime`.",
        "Auto-Coercing type from: `Any` to: `Time`.", "Auto-Coercing type from: `Any` to: `LocalTime`.",
        "Auto-Coercing type from: `Any` to: `Period`.", "Auto-Coercing type from: `Any` to: `Null`."},
       {}},
  };
  for (const auto& c : cases) {
    ScopeEngine engine;
    Checked checked = check(engine, c.script);
    EXPECT_EQ(checked.errors.size(), c.errors.size()) << c.script << "\n" << ::testing::PrintToString(checked.errors);
    if (checked.errors.size() != c.errors.size()) {
      ADD_FAILURE() << ::testing::PrintToString(checked.warnings) << checked.typeOf("r");
      continue;
    }
    for (std::size_t i = 0; i < c.errors.size(); ++i) {
      EXPECT_TRUE(startsWith(checked.errors[i], c.errors[i])) << c.script << "\n" << checked.errors[i];
    }
    EXPECT_EQ(checked.warnings.size(), c.warnings.size()) << c.script << "\n" << ::testing::PrintToString(checked.warnings);
    if (checked.warnings.size() != c.warnings.size()) continue;
    for (std::size_t i = 0; i < c.warnings.size(); ++i) {
      EXPECT_TRUE(startsWith(checked.warnings[i], c.warnings[i])) << c.script << "\n" << checked.warnings[i];
    }
    for (const auto& [name, type] : c.types) EXPECT_EQ(checked.typeOf(name), type) << c.script << " / " << name;
  }
}

// The result rules a declared function gets by its name, as data.
TEST(CallTypingTest, NamedFunctionsGetTheirResultRules) {
  struct Case {
    const char* script;
    const char* type;
  };
  const char* mapObject =
      "fun mapObject<K, V>(object: {(K)?: V}, mapper: (value: V, key: K, index: Number) -> Object): Object = ???\n"
      "fun mapObject(value: Null, mapper: (value: Nothing, key: Nothing, index: Nothing) -> Any): Null = null\n"
      "fun cb(v: Any, k: Key, i: Number): {x: String} = ???\n";
  const char* reduce = "fun reduce<T, A>(items: Array<T>, callback: (item: T, accumulator: A) -> A): A = ???\n"
                       "var items: Array<Number> = ???\n";
  const Case cases[] = {
      {"var o: {a: Number, b: Boolean} = ???\nvar r = mapObject(o, cb)\n---\nr", "{ x*: String }"},
      {"var o: {a: Number} = ???\nvar r = mapObject(o, cb)\n---\nr", "{ x: String }"},
      // No properties: the empty object (printed as Object).
      {"var o: {} = ???\nvar r = mapObject(o, cb)\n---\nr", "Object"},
      {"var o: Null = null\nvar r = mapObject(o, cb)\n---\nr", "Null"},
      // An accumulator with an initial value: that value's type or the callback's result.
      {"var r = reduce(items, (item, acc = 0) -> \"s\")\n---\nr", "0 | \"s\""},
      // Without one, the signature's answer.
      {"var r = reduce(items, (item: Number, acc: Number) -> item)\n---\nr", "Number"},
  };
  for (const auto& c : cases) {
    ScopeEngine engine;
    const std::string prefix = std::string(c.script).find("mapObject") != std::string::npos ? mapObject : reduce;
    Checked checked = check(engine, prefix + c.script);
    EXPECT_EQ(checked.typeOf("r"), c.type) << c.script << "\n" << ::testing::PrintToString(checked.errors) << checked.typeOf("o");
  }
}

// Two overloads that both fit only with coercion, with different results.
TEST(CallTypingTest, AmbiguousCoercedFitsGiveAnyAndOneWarning) {
  ScopeEngine engine;
  Checked checked = check(engine,
                          "fun h(a: Number): Boolean = true\nfun h(a: Date): Number = 1\n"
                          "var v: String = \"1\"\nvar r = h(v)\n---\nr");
  EXPECT_TRUE(checked.errors.empty()) << ::testing::PrintToString(checked.errors);
  EXPECT_EQ(checked.typeOf("r"), "Any");
  std::size_t multiple = 0;
  for (const auto& warning : checked.warnings) multiple += startsWith(warning, "Multiple valid coercion functions") ? 1 : 0;
  EXPECT_EQ(multiple, 1u) << ::testing::PrintToString(checked.warnings);
}

// A signature shared by every check, as the built-in table's are: <T>(x: T, y: T) -> Array<T>.
struct SharedSignature {
  core::Arena arena;
  const TypeParameter* t = arena.make<TypeParameter>("T");
  const FunctionType* function = arena.make<FunctionType>(
      std::vector<const TypeParameter*>{t},
      std::vector<FunctionTypeParameter>{{"x", t, false, nullptr}, {"y", t, false, nullptr}}, arena.make<ArrayType>(t));
};

// The watchdog's way out of a compilation: a progress report that throws after a number of calls.
struct TimingOut final : parser::BaseParsingNotificationListener {
  int left;
  explicit TimingOut(int after) : left(after) {}
  void progress() override {
    if (--left < 0) throw std::runtime_error("time-out");
  }
};

// One call of the shared signature with (1, 2) under a fresh check; the printed result.
std::string callShared(const SharedSignature& shared, int timeOutAfter = -1) {
  ScopeEngine engine;
  parser::ParsingContext& context = engine.context();
  parser::ScopeGraphResult scoped = engine.script("%cv 2.0\n---\n1", &context);
  auto graph = std::make_shared<TypeCheckingPhase>()->call(scoped, context).getResult().typeGraph();
  if (timeOutAfter >= 0) context.notificationManager().addListener(std::make_shared<TimingOut>(timeOutAfter));
  CorvTypeResolutionContext resolution(*graph, context);
  resolution.newExecutorWithContext(*scoped.scope(), *graph, context);
  TypeArena& arena = graph->arena();
  const CorvType* arguments[] = {arena.make<NumberType>("1"), arena.make<NumberType>("2")};
  std::string printed;
  try {
    const CorvType* result =
        FunctionCallNodeResolver::resolveReturnType(*shared.function, arguments, {}, *graph->nodes().front(), resolution);
    printed = result ? result->toString(false, false) : "<none>";
  } catch (const std::runtime_error&) {
    printed = "<timed out>";
  }
  resolution.endContext();
  return printed;
}

TEST(CallTypingTest, ATimedOutOrConcurrentCheckLeavesTheSharedSignatureAsItWas) {
  SharedSignature shared;
  SharedSignature twin;  // never checked
  const std::string expected = callShared(twin);
  ASSERT_NE(expected, "<none>");
  // Time-outs at every point of the check, then a full check: always the untouched answer.
  int timedOut = 0;
  for (int after = 0; after < 400; ++after) {
    const std::string printed = callShared(shared, after);
    if (printed != "<timed out>") {
      EXPECT_EQ(printed, expected) << after;
      break;
    }
    ++timedOut;
    EXPECT_EQ(callShared(shared), expected) << "after a time-out at " << after;
  }
  EXPECT_GT(timedOut, 0);
  EXPECT_TRUE(shared.function->equals(*twin.function) || shared.function->toString() == twin.function->toString());
  EXPECT_EQ(shared.t->hashCode(), twin.t->hashCode());
  // Two threads check the same signature at once.
  std::atomic<int> wrong{0};
  auto worker = [&] {
    for (int i = 0; i < 20; ++i) {
      if (callShared(shared) != expected) ++wrong;
    }
  };
  std::thread first(worker);
  std::thread second(worker);
  first.join();
  second.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Operators are calls of their built-in signatures.
TEST(CallTypingTest, OperatorsAreTypedAsCallsOfTheirSignatures) {
  struct Case {
    const char* script;
    const char* type;
  };
  const Case cases[] = {
      {"var n: Number = ???\nvar r = n + n\n---\nr", "Number"},
      {"var n: Number = ???\nvar a: Array<String> = ???\nvar r = a + n\n---\nr", "Array<String | Number>"},
      {"var n: Number = ???\nvar r = -n\n---\nr", "Number"},
      {"var n: Number = ???\nvar r = n > n\n---\nr", "Boolean"},
      {"var o: {a: Number} = ???\nvar r = o.a\n---\nr", "Number"},
      {"fun f(n: Number): Number = n\nvar x = 2\nvar r = f(x) + 1\n---\nr", "Number"},
  };
  for (const auto& c : cases) {
    ScopeEngine engine;
    Checked checked = check(engine, c.script);
    EXPECT_TRUE(checked.errors.empty()) << c.script << "\n" << ::testing::PrintToString(checked.errors);
    EXPECT_EQ(checked.typeOf("r"), c.type) << c.script;
  }
  // The comparisons share one signature; a misuse of an overloaded operator is one error naming it.
  for (const char* op : {">", ">=", "<", "<=", "~="}) {
    ScopeEngine engine;
    Checked checked = check(engine, std::string("var n: Number = ???\nvar r = n ") + op + " \"a\"\n---\nr");
    EXPECT_EQ(checked.typeOf("r"), "Boolean") << op;
  }
  ScopeEngine engine;
  Checked checked = check(engine, "var b: Boolean = ???\nvar r = b - b\n---\nr");
  ASSERT_EQ(checked.errors.size(), 1u) << ::testing::PrintToString(checked.errors);
  EXPECT_TRUE(startsWith(checked.errors.front(), "Unable to call: `-` with arguments: (`Boolean`, `Boolean`).")) << checked.errors.front();
}

// An untyped function's body is typed for each call's arguments: calls of one function with other
// argument types get their own results and errors, and a call of many untyped parameters binds
// each to its own argument.
TEST(CallTypingTest, UntypedFunctionsAreTypedForEachCallsArguments) {
  // Twenty parameters and two calls: 0, "s1", 2, "s3", ... and the same arguments reversed.
  std::string parameters;
  std::string arguments;
  std::string reversed;
  for (int i = 0; i < 20; ++i) {
    const std::string separator = i ? ", " : "";
    parameters += separator + "p" + std::to_string(i);
    arguments += separator + (i % 2 ? "\"s" + std::to_string(i) + "\"" : std::to_string(i));
    const int j = 19 - i;
    reversed += separator + (j % 2 ? "\"s" + std::to_string(j) + "\"" : std::to_string(j));
  }
  const std::string wide = "fun w(" + parameters + ") = [p0, p1, p18, p19]\n";
  struct Case {
    std::string script;
    std::vector<std::string> errors;  // prefixes, in order
    std::vector<std::pair<const char*, const char*>> types;
  };
  const Case cases[] = {
      {"fun f(x, y) = if (x > y) x else y\nvar a = f(1, 2)\nvar b = f(\"a\", \"b\")\nvar c = f(1, \"b\")\n---\na",
       {},
       {{"a", "1 | 2"}, {"b", "\"a\" | \"b\""}, {"c", "1 | \"b\""}}},
      {"fun f(x, y) = [x, y]\nvar a = f(\"a\", 1)\nvar b = f([1], { c: true })\n---\na",
       {},
       {{"a", "Array<\"a\" | 1>"}, {"b", "Array<Array<1> | {| c: true |}>"}}},
      {"fun f(x, y) = { a: x, b: [y] }\nvar a = f(1, \"s\")\nvar b = f(\"s\", 1)\n---\na",
       {},
       {{"a", "{|a: 1, b: Array<\"s\">|}"}, {"b", "{|a: \"s\", b: Array<1>|}"}}},
      {"fun f(x, y) = x - y\nvar a = f(3, 1)\nvar b = f(true, 1)\n---\na",
       {"Unable to call: `-` with arguments: (`true`, `1`)."},
       {{"a", "Number"}, {"b", "<untyped>"}}},
      {wide + "var r = w(" + arguments + ")\nvar q = w(" + reversed + ")\n---\nr",
       {},
       {{"r", "Array<0 | \"s1\" | 18 | \"s19\">"}, {"q", "Array<\"s19\" | 18 | \"s1\" | 0>"}}},
      // A union argument among plain ones: the body typed for each member, the results unified.
      {"fun g(a, b, c) = [c, b]\nvar u: String | Number = 1\nvar r = g(1, u, true)\n---\nr",
       {},
       {{"r", "Array<true | String> | Array<true | Number>"}}},
      {wide + "var r = w(" + arguments + ", 1)\n---\nr", {"Expects `20` argument but got `21`."}, {{"r", "<untyped>"}}},
  };
  for (const auto& c : cases) {
    ScopeEngine engine;
    Checked checked = check(engine, c.script);
    EXPECT_EQ(checked.errors.size(), c.errors.size()) << c.script << "\n" << ::testing::PrintToString(checked.errors);
    for (std::size_t i = 0; i < std::min(c.errors.size(), checked.errors.size()); ++i) {
      EXPECT_TRUE(startsWith(checked.errors[i], c.errors[i])) << c.script << "\n" << checked.errors[i];
    }
    EXPECT_TRUE(checked.warnings.empty()) << c.script << "\n" << ::testing::PrintToString(checked.warnings);
    for (const auto& [name, type] : c.types) EXPECT_EQ(checked.typeOf(name), type) << c.script << " / " << name;
  }
}

// Past the cap on combinations (2^12 here) the call is typed once, with each union whole.
TEST(CallTypingTest, ManyUnionArgumentsAreTypedWithTheUnionsWhole) {
  std::string parameters;
  std::string arguments;
  for (int i = 0; i < 12; ++i) {
    parameters += std::string(i ? ", " : "") + "p" + std::to_string(i) + ": String | Number";
    arguments += std::string(i ? ", " : "") + "u";
  }
  ScopeEngine engine;
  Checked checked = check(engine, "fun w(" + parameters + "): Boolean = true\nvar u: String | Number = 1\nvar r = w(" +
                                      arguments + ")\n---\nr");
  EXPECT_TRUE(checked.errors.empty()) << ::testing::PrintToString(checked.errors);
  EXPECT_EQ(checked.typeOf("r"), "Boolean");
}

TEST(CallTypingTest, AFunDirectivesDocumentationReachesItsFunctionType) {
  ScopeEngine engine;
  Checked checked = check(engine, "/** Doubles. */\nfun f(x: Number): Number = x\nvar g = f\n---\ng");
  ASSERT_TRUE(checked.graph);
  for (auto* var : scope::testing::named<parser::VarDirective>(checked.scoped.astNode(), "g")) {
    TypeNode* node = checked.graph->findNode(var->variable());
    ASSERT_TRUE(node && node->resultType());
    EXPECT_EQ(node->resultType()->getDocumentation(), std::optional<std::string>("Doubles."));
  }
}

// A lambda's documentation stands on the declaration that holds it, also one nested in a body
// (found below the header declaration around it) and one a header directive holds.
TEST(CallTypingTest, ALambdasDocumentationComesFromItsDeclaration) {
  ScopeEngine engine;
  Checked checked = check(engine,
                          "fun f(x: Number) = do {\n  /** Triples. */\n  var t = (n: Number) -> n * 3\n  ---\n  t(x)\n}\n"
                          "/** Halves. */\nvar h = (n: Number) -> n / 2\n---\n[f(1), h(2)]");
  ASSERT_TRUE(checked.graph);
  ASSERT_TRUE(checked.errors.empty()) << ::testing::PrintToString(checked.errors);
  const std::vector<std::pair<std::string, std::string>> cases{{"t", "Triples."}, {"h", "Halves."}};
  for (const auto& [name, documentation] : cases) {
    auto vars = scope::testing::named<parser::VarDirective>(checked.scoped.astNode(), name);
    ASSERT_EQ(vars.size(), 1u) << name;
    TypeNode* node = checked.graph->findNode(vars.front()->value());
    ASSERT_TRUE(node && node->resultType()) << name;
    EXPECT_EQ(node->resultType()->getDocumentation(), std::optional<std::string>(documentation)) << name;
  }
}

// Functions of an imported module, checked once and shared: an untyped one is inferred per call in
// the caller's check, on two threads at once.
TEST(CallTypingTest, ImportedFunctionsAreCalledFromTwoThreads) {
  ScopeEngine engine;
  engine.module("a::m", "%cv 2.0\nfun id(x) = x\nfun twice(n: Number): Array<Number> = [n, n]\n");
  engine.cache(corvane::testing::typeCheckingPhaseStages());
  const std::string script = "import id, twice from a::m\nvar r = id(\"s\")\nvar t = twice(1)\n---\nr";
  Checked first = check(engine, script);
  ASSERT_TRUE(first.errors.empty()) << ::testing::PrintToString(first.errors);
  ASSERT_EQ(first.typeOf("r"), "\"s\"");
  ASSERT_EQ(first.typeOf("t"), "Array<Number>");
  // The engine's contexts are made on one thread; each thread then checks its own.
  std::vector<parser::ParsingContext*> contexts;
  std::vector<parser::ScopeGraphResult> scoped;
  for (int i = 0; i < 2; ++i) {
    contexts.push_back(&engine.context());
    scoped.push_back(engine.script("%cv 2.0\n" + script, contexts.back()));
  }
  std::atomic<int> wrong{0};
  auto worker = [&](int i) {
    auto result = std::make_shared<TypeCheckingPhase>()->call(scoped[i], *contexts[i]);
    if (!result.hasResult() || contexts[i]->messageCollector().hasErrors()) ++wrong;
  };
  std::thread a(worker, 0);
  std::thread b(worker, 1);
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
}

// The positions a call's marking (`CoercedResultsAnnotation`) lists; "-" for a call without one.
std::string coercedPositions(const parser::AstNode* call) {
  const auto* marked = call ? call->annotation<parser::CoercedResultsAnnotation>() : nullptr;
  if (!marked) return "-";
  std::string text;
  for (std::int32_t position : marked->positions()) text += (text.empty() ? "" : ",") + std::to_string(position);
  return text;
}

// A call whose function arguments fit their parameters only through a coerced answer is marked
// with their positions for the translation; a call that takes its arguments as they are is not.
TEST(CallTypingTest, CallsMarkTheFunctionArgumentsTakenThroughCoercedAnswers) {
  const std::string declarations =
      "fun w(f: (Number) -> String) = f(1)\nfun two(x: Number, f: (Number) -> String, g: (Number) -> Number) = f(x)\n"
      "fun listed(fs: Array<(Number) -> String>) = fs[0](1)\nfun lead(x: Number = 1, f: (Number) -> String) = f(x)\n"
      "fun pick<T>(xs: Array<T>, f: (item: T) -> Boolean): Array<T> = xs\n";
  struct Case {
    const char* call;
    const char* positions;
  };
  const Case cases[] = {
      {"w((n) -> n)", "0"},
      {"w((n) -> \"a\")", "-"},
      {"two(1, (n) -> n, (n) -> n)", "1"},
      {"listed([(n) -> \"a\", (n) -> n])", "0"},
      {"lead((n) -> n)", "0"},
      {"pick([\"true\"], (s) -> s)", "1"},
      {"pick([true], (s) -> s)", "-"},
  };
  for (const Case& c : cases) {
    ScopeEngine engine;
    Checked checked = check(engine, declarations + "var r = " + c.call + "\n---\nr");
    EXPECT_TRUE(checked.errors.empty()) << c.call << "\n" << ::testing::PrintToString(checked.errors);
    const auto vars = scope::testing::named<parser::VarDirective>(checked.scoped.astNode(), "r");
    ASSERT_EQ(vars.size(), 1u) << c.call;
    EXPECT_EQ(coercedPositions(vars.front()->value()), c.positions) << c.call;
  }
}

// A module's body typed for a script's call is the module's tree: the script's check marks none of
// its calls (every importer reads that tree), only its own.
TEST(CallTypingTest, AModulesCallTypedForAScriptIsNotMarkedByTheScript) {
  ScopeEngine engine;
  engine.module("a::m", "%cv 2.0\nfun w(f: (Number) -> String) = f(1)\nfun app(v) = w(v)\n");
  engine.cache(corvane::testing::typeCheckingPhaseStages());
  Checked checked = check(engine, "import w, app from a::m\nvar r = app((n) -> n)\nvar s = w((n) -> n)\n---\nr");
  ASSERT_TRUE(checked.errors.empty()) << ::testing::PrintToString(checked.errors);
  const auto valueOf = [&](const char* name) {
    return scope::testing::named<parser::VarDirective>(checked.scoped.astNode(), name).front()->value();
  };
  EXPECT_EQ(coercedPositions(valueOf("r")), "-");
  EXPECT_EQ(coercedPositions(valueOf("s")), "0");
  auto module = checked.context->getTypeCheckingForModule(parser::ResourceIdentifier("a::m"));
  ASSERT_TRUE(module.hasResult());
  std::size_t calls = 0;
  parser::AstNodeHelper::traverse(module.getResult().astNode(), [&](parser::AstNode* node) {
    if (core::isa<parser::FunctionCallNode>(node)) {
      ++calls;
      EXPECT_EQ(coercedPositions(node), "-");
    }
    return true;
  });
  EXPECT_EQ(calls, 2u);
}

TEST(CallTypingTest, TheBodyErrorOfATypedFunctionPointsIntoTheBody) {
  ScopeEngine engine;
  Checked checked = check(engine, "fun f(x: Number): String = x\n---\n1");
  ASSERT_EQ(checked.errors.size(), 1u) << ::testing::PrintToString(checked.errors);
  EXPECT_EQ(checked.errors.front(), "Expecting Type: `String`, but got: `Number`.");
  // The body's x, not the parameter's.
  EXPECT_EQ(checked.errorTexts.front(), "x");
  EXPECT_EQ(checked.errorStarts.front(), std::string("%cv 2.0\nfun f(x: Number): String = ").size());
}

// A callee reached by name: its errors point at the call's own text (the use of the name, an
// argument), never at the declaration, whether the callee is a function or not.
TEST(CallTypingTest, ErrorsOfACalleeReachedByNamePointAtTheUse) {
  struct Case {
    const char* script;
    const char* error;  // prefix
    const char* text;   // what the error points at
    std::size_t start;  // where that text starts in the script past its header
  };
  const Case cases[] = {
      {"var x = 1\n---\nx(2)", "Expecting Type: `", "x", 14},
      {"fun f(n: Number) = n\n---\nf(\"a\")", "Expecting Type: `Number`, but got: `\"a\"`.", "\"a\"", 27},
      {"fun f(n: Number) = n\nvar g = f\n---\ng(\"a\")", "Expecting Type: `Number`, but got: `\"a\"`.", "\"a\"", 37},
      {"fun f(n: Number) = n\n---\nf(1) + f(\"a\")", "Expecting Type: `Number`, but got: `\"a\"`.", "\"a\"", 34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ScopeEngine engine;
    Checked checked = check(engine, c.script);
    ASSERT_EQ(checked.errors.size(), 1u) << ::testing::PrintToString(checked.errors);
    EXPECT_TRUE(startsWith(checked.errors.front(), c.error)) << checked.errors.front();
    EXPECT_EQ(checked.errorTexts.front(), c.text);
    EXPECT_EQ(checked.errorStarts.front(), std::string("%cv 2.0\n").size() + c.start);
  }
}

TEST(CallTypingTest, AFailingLiteralCalledInPlaceIsNamedAnonymousFunction) {
  ScopeEngine engine;
  Checked checked = check(engine, "var r = ((x: Boolean) -> x)(|2000-01-01|)\n---\nr");
  ASSERT_EQ(checked.errors.size(), 1u) << ::testing::PrintToString(checked.errors) << ::testing::PrintToString(checked.warnings) << checked.typeOf("r");
  EXPECT_NE(checked.errors.front().find("AnonymousFunction"), std::string::npos) << checked.errors.front();
}

// Calls of the standard library's functions, typed through its real signatures.
TEST(CallTypingTest, StandardLibraryCallsTypeWithoutMessages) {
  struct Case {
    const char* script;
    const char* type;
  };
  const Case cases[] = {
      // Objects concatenated in the callback: the accumulator's parameter has no implicit bound
      // inside the candidate's check, so `++` takes it; nothing binds it, the result stays A.
      {"var items: Array<{a: Number}> = [{a: 1}, {a: 2}]\nvar r = reduce(items, (item, acc) -> acc ++ item)\n---\nr",
       "A"},
      {"var items: Array<{a: Number}> = [{a: 1}]\nvar r = items reduce ((item, acc = {}) -> acc ++ item)\n---\nr",
       "{|  |} | {|  |} & { a: Number }"},
      {"var items: Array<Number> = [1, 2]\nvar r = reduce(items, (item, acc) -> acc + item)\n---\nr", "Number | Null"},
      // Callbacks answering their item, over empty arrays and objects: the parameters a round ties
      // to each other take the items' solution; a key pattern of Nothing gives no values.
      {"var r = [] map $\n---\nr", "Array<Nothing>"},
      {"var r = [] map (x) -> x\n---\nr", "Array<Nothing>"},
      {"var r = [1] map $\n---\nr", "Array<1>"},
      {"var r = [[]] map $\n---\nr", "Array<Array<Nothing>>"},
      {"var r = [] orderBy $\n---\nr", "Array<Nothing>"},
      {"var r = [[]] orderBy $\n---\nr", "Array<Array<Nothing>>"},
      {"var r = [] groupBy $\n---\nr", "{| Nothing: Array<Nothing> |}"},
      {"var r = sum(valuesOf([] groupBy $))\n---\nr", "Number"},
      {"var r = [] flatMap [$]\n---\nr", "Array<Nothing>"},
      {"var r = [[1]] flatMap $\n---\nr", "Array<1>"},
      {"var r = [] reduce $\n---\nr", "Null"},
      {"var r = [] reduce ($$ ++ $)\n---\nr", "Null"},
      {"var r = {} pluck $\n---\nr", "Array<Nothing>"},
      {"fun keep<T, R>(items: Array<T>, f: (T) -> R): Array<T> = ???\nvar r = keep([], (x) -> x)\n---\nr",
       "Array<Nothing>"},
      // A bound the callback's declared result sets (Comparable) leaves the items theirs.
      {"var r = [] maxBy $\n---\nr", "Null"},
      {"var r = [1] maxBy $\n---\nr", "1 | Null"},
      // A parameter no argument binds is Nothing.
      {"var r = [] flatMap $\n---\nr", "Array<Nothing>"},
      {"fun none<T>(): Array<T> = ???\nvar r = none()\n---\nr", "Array<Nothing>"},
      // Items of a callback's unknown result (an untyped input read): a parameter no argument binds
      // may stand for a part of them, and a bound the callback's declared result sets does not
      // widen them.
      {"input payload application/json\nvar r = ([1] map ((v) -> payload.t)) map ((w) -> w ++ w)\n---\nr", "Array<?>"},
      {"input payload application/json\nvar r = ([1] map ((v) -> payload.t)) flatMap ((w) -> w)\n---\nr", "<untyped>"},
      {"input payload application/json\nvar r = ([1] map ((v) -> payload.t)) distinctBy $\n---\nr", "Array<?>"},
      {"input payload application/json\nvar r = ([1] map ((v) -> payload.t)) maxBy $\n---\nr", "<untyped>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    ScopeEngine engine;
    engine.implicitImports = true;
    engine.cache(corvane::testing::typeCheckingPhaseStages());
    Checked checked = check(engine, c.script);
    EXPECT_EQ(checked.errors, std::vector<std::string>{});
    EXPECT_EQ(checked.typeOf("r"), c.type);
  }
}

}  // namespace call_typing_test
}  // namespace corvane::ts
