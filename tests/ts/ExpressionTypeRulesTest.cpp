/*
 * Pins down the types, errors and warnings that the expression rules give. Most tests are tables:
 * runCases puts script headers through the type-checking phase and compares the printed type of
 * named variables. Where a script cannot easily produce the wanted inputs, such as edges that are
 * not typed yet, RuleBench builds a single node with chosen incoming edges and calls the rule
 * directly. Expected texts are exact, so the order of union members and the open or closed form of
 * objects count as behaviour.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "parser/ast/header/directives/VarDirective.h"
#include "support/ScopeEngine.h"
#include "support/TypeCheckedScript.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/graph/TypeCheckingPhase.h"
#include "ts/ReferenceTypes.h"
#include "ts/TypeFixture.h"
#include "ts/resolvers/ArrayTypeResolvers.h"
#include "ts/resolvers/CoercionTypeResolvers.h"
#include "ts/resolvers/ConditionTypeResolvers.h"
#include "ts/resolvers/KeyTypeResolvers.h"

namespace corvane::ts {
namespace expression_rules {

using scope::testing::ScopeEngine;

// A header through the type-checking phase (with a null body).
using RuleCheck = corvane::testing::TypeCheckedScript;
// The body is a constant null, so what is checked comes from the header's directives, and results
// are looked up by variable name.
RuleCheck checkRules(ScopeEngine& engine, const std::string& script) {
  return corvane::testing::typeCheckScript(engine, script + "\n---\nnull");
}

// The messages default to empty lists, so a case that leaves them out demands that the check
// reports nothing, and is not merely silent about it.
struct RuleCase {
  const char* script;
  std::vector<std::pair<const char*, const char*>> types;
  std::vector<std::string> errors = {};
  std::vector<std::string> warnings = {};
};

// Messages are compared as whole lists, order included. A type is compared by its printed text,
// and a variable without one reads as <untyped>.
void runCases(const std::vector<RuleCase>& cases) {
  for (const auto& c : cases) {
    // A new engine for each case keeps declarations and messages of one script away from the next,
    // which reuses names such as o and a.
    ScopeEngine engine;
    RuleCheck checked = checkRules(engine, c.script);
    EXPECT_EQ(checked.errors, c.errors) << c.script;
    EXPECT_EQ(checked.warnings, c.warnings) << c.script;
    for (const auto& [name, type] : c.types) EXPECT_EQ(checked.typeOf(name), type) << c.script << " / " << name;
  }
}

// Repeated literals keep the later position: in [1, "s", 1] the first 1 gives way to the last, so
// the result is "s" | 1. Literals of equal value count as repeats too, as 1 and 1.0 leave only
// 1.0. In [1, n, 2, "x", "x"] the Number of n absorbs 1 and 2.
TEST(ExpressionTypeRulesTest, ArrayConstructors) {
  runCases({
      {"var e = []", {{"e", "Array<Nothing>"}}},
      {"var a = [1, 1]", {{"a", "Array<1>"}}},
      {"var a = [1, \"s\", 1]", {{"a", "Array<\"s\" | 1>"}}},
      // Each literal keeps its last member, in their order; a kind's base type covers its literals.
      {"var a = [1, \"a\", 1.0, \"b\", \"a\", true, false, true]",
       {{"a", "Array<1.0 | \"b\" | \"a\" | false | true>"}}},
      {"var n: Number = 1\nvar a = [1, n, 2, \"x\", \"x\"]", {{"a", "Array<Number | \"x\">"}}},
      {"var t: Array<String> = [\"s\"]\nvar h: Number = 1\nvar a = [h ~ t]", {{"a", "Array<Number | String>"}}},
      // A tail that is no array by kind (a union of arrays, Any) leaves the head alone.
      {"var t: Array<String> | Array<Number> = [1]\nvar h: Number = 1\nvar a = [h ~ t]", {{"a", "Array<Number>"}}},
      {"var t: Any = 1\nvar h: Boolean = true\nvar a = [h ~ t]", {{"a", "Array<Boolean>"}}},
  });
}

// In the printed types a star marks a name that may occur more than once, a question mark one that
// may be missing, and the bars a closed object. So (a: 1) if c with a plain a: 2 gives a* without
// a question mark, since the second is there whatever c is; with both under a condition it becomes
// a*?. Spreading a union puts the properties of its members side by side: {x: Number} | {y:
// String} gives both x and y.
TEST(ExpressionTypeRulesTest, ObjectConstructorsMergeRepeatedNamesAndCloseOnFixedNames) {
  runCases({
      {"var o = {}", {{"o", "{|  |}"}}},
      {"var o = {a: 1, b: true}", {{"o", "{|a: 1, b: true|}"}}},
      {"var o = {a: 1, b: 2, a: 3}", {{"o", "{|a*: 1 | 3, b: 2|}"}}},
      // Several repeated names: each group stands where its name first does, the others in place.
      {"var o = {b: 1, a: 2, c: 3, a: 4, b: 5, d: 6, a: 7}", {{"o", "{|b*: 1 | 5, a*: 2 | 4 | 7, c: 3, d: 6|}"}}},
      // A namespace tells names apart.
      {"ns p http://p.example\nvar o = {p#a: 1, a: 2, p#a: 3}", {{"o", "{|ns0#a*: 1 | 3, a: 2|} \nns ns0 http://p.example\n"}}},
      {"var c: Boolean = true\nvar o = {(a: 1) if c, a: 2}", {{"o", "{| a*: 1 | 2 |}"}}},
      {"var c: Boolean = true\nvar o = {(a: 1) if c, (a: 2) if c}", {{"o", "{| a*?: 1 | 2 |}"}}},
      // A computed name not fixed statically opens the object.
      {"var k: String = \"k\"\nvar o = {(k): 1, (k): true}", {{"o", "{ _*: 1 | true }"}}},
      {"var k: String = \"k\"\nvar o = {a: 1, (k): true}", {{"o", "{a: 1, _: true}"}}},
      // Spreads: objects as they are, arrays of objects repeated, unions member by member.
      {"var s: Array<{x: Number}> = []\nvar o = {(s)}", {{"o", "{| x*: Number |}"}}},
      {"var s: {x: Number} | {y: String} = {x: 1}\nvar o = {(s), z: 1}", {{"o", "{|x: Number, y: String, z: 1|}"}}},
      {"var s: {x: Number} | {x: String} = {x: 1}\nvar o = {(s)}", {{"o", "{| x*: Number | String |}"}}},
      {"var t: {b: String} = {b: \"\"}\nvar o = {k: 1 ~ t}", {{"o", "{k: 1, b: String}"}}},
      {"var t: Any = 1\nvar o = {k: 1 ~ t}", {{"o", "{ k: 1 }"}}},
      // A spread outside objects, arrays and unions contributes nothing.
      {"var s: String = \"\"\nvar o = {(s), a: 1}", {{"o", "{| a: 1 |}"}},
       {"Expecting Type: `Array<Object> | Object | Null`, but got: `String`."}},
      {"var s: Null = null\nvar o = {(s), a: 1}", {{"o", "{| a: 1 |}"}}},
  });
}

// Literal names are turned into text, so (10) becomes "10", while a Boolean, a Number or a union
// of string literals gives the unnamed key _ and opens the object. One unusable member is enough
// to reject a whole union as key, and the object then stays untyped. When keys merge, an attribute
// missing from one occurrence becomes optional: of three occurrences, x is on each and stays
// required, y and z are on one and get a question mark.
TEST(ExpressionTypeRulesTest, KeysAndNamesFromWrittenAndComputedNames) {
  runCases({
      {"var o = {(true): 1, (false): 2, (10): 3}", {{"o", "{|\"true\": 1, \"false\": 2, \"10\": 3|}"}}},
      {"var b: Boolean = true\nvar o = {(b): 1}", {{"o", "{ _: 1 }"}}},
      {"var n: Number = 1\nvar o = {(n): 1}", {{"o", "{ _: 1 }"}}},
      {"var s: \"a\" | \"b\" = \"a\"\nvar o = {(s): 1}", {{"o", "{ _: 1 }"}}},
      {"ns x http://x.org\nvar o = {x#a: 1}", {{"o", "{| ns0#a: 1 |} \nns ns0 http://x.org\n"}}},
      {"var v: Any = 1\nvar o = {(v): 1}", {{"o", "<untyped>"}}, {"Type `Any` cannot be used as Key"}},
      {"var v: {a: String} = {a: \"\"}\nvar o = {(v): 1}", {{"o", "<untyped>"}},
       {"Type `{ a: String }` cannot be used as Key"}},
      {"var v: \"a\" | {a: String} = \"a\"\nvar o = {(v): 1}", {{"o", "<untyped>"}},
       {"Type `\"a\" | { a: String }` cannot be used as Key"}},
      // Attributes written on the key and given as an object of attributes.
      {"var o = {a @(x: 1): 2}", {{"o", "{| a @(x: 1): 2 |}"}}},
      {"var at: {x: Number} = {x: 1}\nvar o = {a @((at)): 2}", {{"o", "{| a @(x: Number): 2 |}"}}},
      {"var at: String = \"\"\nvar o = {a @((at)): 2}", {{"o", "{| a: 2 |}"}}},
      // Named types are followed: a String gives some name, a string literal its text.
      {"type S = String\nvar s: S = \"\"\nvar o = {(s): 1}", {{"o", "{ _: 1 }"}}},
      {"type L = \"k\"\nvar s: L = \"k\"\nvar o = {(s): 1}", {{"o", "{| k: 1 |}"}}},
      {"var o = {a @(x: 1): 2, a @(y: true): 3}", {{"o", "{| a @(x?: 1, y?: true)*: 2 | 3 |}"}}},
      // An attribute met again in a later occurrence joins its first one's group.
      {"var o = {a @(x: 1, y: 2): 2, a @(z: 3, x: \"s\"): 3, a @(x: 4): 4}",
       {{"o", "{| a @(x: 1 | \"s\" | 4, y?: 2, z?: 3)*: 2 | 3 | 4 |}"}}},
  });
}

// Calls the conversion directly, including on inputs that are awkward to write as keys in a
// script, such as a namespace without a URI.
TEST(ExpressionTypeRulesTest, ToNameTypeRows) {
  TypeArena arena;
  auto name = [&](const CorvType& type, const CorvType* ns = nullptr) -> std::string {
    const NameType* result = NameTypeResolver::toNameType(type, ns, arena);
    if (!result) return "<none>";
    if (!result->value()) return "_";
    return result->value()->name + (result->value()->ns ? "@" + *result->value()->ns : "");
  };
  const auto* uri = arena.make<UriType>("http://x.org");
  const auto* ns = arena.make<NamespaceType>(nullptr, uri);
  // Its URI type carries no text, so the name it is applied to comes out without a namespace.
  const auto* noUri = arena.make<NamespaceType>(nullptr, arena.make<UriType>());
  const auto* named = arena.make<NameType>(parser::QName{"a", "http://old"});
  EXPECT_EQ(name(*arena.make<StringType>("a")), "a");
  EXPECT_EQ(name(*arena.make<StringType>("a"), ns), "a@http://x.org");
  EXPECT_EQ(name(*arena.make<StringType>("a"), noUri), "a");
  // A number keeps its written digits, including the trailing zero, and does not take on the
  // namespace passed in.
  EXPECT_EQ(name(*arena.make<NumberType>("1.50"), ns), "1.50");
  // A namespace passed in replaces the one the name already had.
  EXPECT_EQ(name(*named, ns), "a@http://x.org");
  // Compared by pointer: with no namespace to apply, the same object comes back and no copy is
  // made.
  EXPECT_EQ(NameTypeResolver::toNameType(*named, nullptr, arena), named);
  EXPECT_EQ(name(*arena.make<KeyType>(named)), "a@http://old");
  EXPECT_EQ(name(*arena.make<NothingType>()), "_");
  EXPECT_EQ(name(*arena.make<TypeParameter>("T")), "_");
  // A type parameter is judged by its bound: String can be a name, Any below cannot, and with no
  // bound the parameter is accepted as some unnamed key.
  EXPECT_EQ(name(*arena.make<TypeParameter>("T", arena.make<StringType>())), "_");
  EXPECT_EQ(name(*arena.make<TypeParameter>("T", arena.make<AnyType>())), "<none>");
  EXPECT_EQ(name(*arena.make<NullType>()), "<none>");
  EXPECT_EQ(name(*arena.make<ArrayType>(arena.make<StringType>())), "<none>");
}

// Conditions are followed into the branches. For x is String and y is Boolean, the first branch
// sees String and Boolean; in the other either test may have failed, so both variables keep their
// declared types. With or it is the reverse: the else branch knows that both tests failed and sees
// Number and String. Comparing different kinds, such as 1 == "1", is a plain false. The warning
// about default is expected once, for f; g and h reach the same result without it.
TEST(ExpressionTypeRulesTest, EqualityTypeTestsAndLogicGiveValuesAndNarrowBranches) {
  runCases({
      {"var a = \"a\" == \"a\"\nvar b = \"a\" == \"b\"\nvar c = 1 == \"1\"\nvar d = 1 != 1\nvar e = 1 != 2",
       {{"a", "true"}, {"b", "false"}, {"c", "false"}, {"d", "false"}, {"e", "true"}}},
      // Number literals compare by value, as the run compares them.
      {"var a = 1 == 1.0\nvar b = 1.50 != 1.5\nvar c = 2 == 1.0", {{"a", "true"}, {"b", "false"}, {"c", "false"}}},
      {"var x: \"a\" | \"b\" = \"a\"\nvar r = if (x == \"a\") {a: x} else {b: x}",
       {{"r", "{| a: \"a\" |} | {| b: \"b\" |}"}}},
      // Two non-singleton sides: each side is the other's type where they are equal, nothing is known elsewhere.
      {"var x: String | Number = 1\nvar y: String = \"\"\nvar r = if (x == y) {a: x} else {b: x}",
       {{"r", "{| a: String |} | {| b: String | Number |}"}}},
      {"var x: String = \"\"\nvar n: Number = 1\nvar u: String | Number = 1\n"
       "var a = x is String\nvar b = n is String\nvar c = u is String",
       {{"a", "true"}, {"b", "false"}, {"c", "Boolean"}}},
      {"var t: Boolean = true\nvar a = false and t\nvar b = true and true\nvar c = true and t\n"
       "var d = true or t\nvar e = false or false\nvar f = false or t",
       {{"a", "false"}, {"b", "true"}, {"c", "Boolean"}, {"d", "true"}, {"e", "false"}, {"f", "Boolean"}}},
      // Branches: a literal condition picks one, a test narrows each, unless swaps.
      {"var a = if (true) 1 else \"a\"\nvar b = if (false) 1 else \"a\"\n"
       "var c = unless (true) 1 else \"a\"\nvar d = unless (false) 1 else \"a\"",
       {{"a", "1"}, {"b", "\"a\""}, {"c", "\"a\""}, {"d", "1"}}},
      {"var x: String | Number = 1\nvar r = if (x is String) {s: x} else {n: x}",
       {{"r", "{| s: String |} | {| n: Number |}"}}},
      {"var x: String | Number = 1\nvar r = unless (x is String) {n: x} else {s: x}",
       {{"r", "{| n: Number |} | {| s: String |}"}}},
      {"var x: String | Null = null\nvar r = if (x != null) {s: x} else {n: x}",
       {{"r", "{| s: String |} | {| n: Null |}"}}},
      {"var x: String | Null = null\nvar r = if (x == null) {n: x} else {s: x}",
       {{"r", "{| n: Null |} | {| s: String |}"}}},
      // Joined facts: `and` narrows both where it holds, `or` both where it fails.
      {"var x: String | Number = 1\nvar y: String | Boolean = true\n"
       "var r = if (x is String and y is Boolean) [x, y] else [x, y]",
       {{"r", "Array<String | Boolean> | Array<Number | String | Boolean>"}}},
      {"var x: String | Number = 1\nvar y: String | Boolean = true\n"
       "var r = if (x is String or y is Boolean) [x, y] else [x, y]",
       {{"r", "Array<Number | String | Boolean> | Array<Number | String>"}}},
      // A declared result is met through the narrowed branches of a function body.
      {"fun f(x: String | Null): String = if (x == null) \"\" else x\n"
       "fun g(x: String | Null): String = unless (x == null) x else \"\"\n"
       "fun h(x: String | Null): String = x default \"\"\nvar d = 1",
       {}, {}, {"Using if(expr == null) when it can be replaced with `default` expression."}},
      {"fun f(x: String | Null): String = if (x != null) \"\" else x\nvar d = 1", {},
       {"Expecting Type: `String`, but got: `Null`."}},
      // Facts about another variable leave the use as declared.
      {"var x: String | Number = 1\nvar y: Any = 1\nvar r = if (y is String) [x] else [x]",
       {{"r", "Array<String | Number>"}}},
  });
}

// The element counts as 1 and not as 1 | Null, although it may be left out when the condition is
// false.
TEST(ExpressionTypeRulesTest, ConditionalElementsTakeTheirValuesType) {
  runCases({
      {"var c: Boolean = true\nvar a = [(1) if c, \"s\"]", {{"a", "Array<1 | \"s\">"}}},
  });
}

// A value that already fits its target keeps its narrower type, so 1 as Number stays 1. An
// unavailable coercion still yields the target type and is reported as a warning, not as an error.
// With default, Null is removed from the left side before the right is added: String | Null
// becomes String | 1, and Null alone becomes 1. The fallback is added even where the left side
// cannot be null.
TEST(ExpressionTypeRulesTest, CoercionDefaultAndNullSafety) {
  runCases({
      {"var n = 1 as Number", {{"n", "1"}}},
      {"var n: Number = 1\nvar s = n as String", {{"s", "String"}}},
      {"var d = |2003-10-01| as Number", {{"d", "Number"}}, {},
       {"No coercion available from: `Date` to: `Number`."}},
      {"var s: String | Null = null\nvar d = s default 1", {{"d", "String | 1"}}},
      // Inside a typed function: a value of a type parameter is not warned about.
      {"fun f<T>(x: T): Number = x as Number\nfun g(x: Date): Number = x as Number\nvar d = 1", {},
       {}, {"No coercion available from: `Date` to: `Number`."}},
      {"var s: Null = null\nvar d = s default 1", {{"d", "1"}}},
      {"var s: String = \"\"\nvar d = s default 1", {{"d", "String | 1"}}},
  });
}


TEST(ExpressionTypeRulesTest, ADocumentedPropertyCarriesItsCommentOnItsPairType) {
  ScopeEngine engine;
  // Only the first property has a documentation comment, so the second shows that the text does
  // not spread to its neighbour.
  RuleCheck checked = checkRules(engine, "var o = {\n  /** The id. */\n  id: 1,\n  other: 2\n}");
  // Ends up null both when the variable has no type and when its type is no object; the assertion
  // below then stops the test and prints what was found.
  const auto* object = checked.type("o") ? checked.type("o")->as<ObjectType>() : nullptr;
  ASSERT_TRUE(object) << checked.typeOf("o");
  // The properties are read by index below, so the count has to be certain first.
  ASSERT_EQ(object->properties().size(), 2u);
  // The comment markers and the blanks around the text are stripped.
  EXPECT_EQ(object->properties()[0]->getDocumentation(), std::optional<std::string>("The id."));
  EXPECT_FALSE(object->properties()[1]->getDocumentation());
}

TEST(ExpressionTypeRulesTest, AsKeepsTheValuesTypeWithTheTargetsConstraints) {
  ScopeEngine engine;
  // The two variables take different routes: 1 already is a Number and keeps its literal type,
  // whereas 1 as String needs a coercion. The format must arrive in both.
  RuleCheck checked = checkRules(engine, "var n = 1 as Number {format: \"#\"}\nvar s = 1 as String {format: \"#\"}");
  EXPECT_TRUE(checked.errors.empty()) << ::testing::PrintToString(checked.errors);
  for (const char* name : {"n", "s"}) {
    const CorvType* type = checked.type(name);
    // Stops before the null type of a missing variable is dereferenced.
    ASSERT_TRUE(type) << name;
    EXPECT_TRUE(type->getMetadataConstraint("format")) << name << ": " << checked.typeOf(name);
  }
  // The literal 1 survives next to the constraint instead of widening to Number.
  EXPECT_EQ(checked.typeOf("n"), "1 {\"format\": \"#\"}");
}

// Fixed types through one rule: each case feeds the rule's node one edge per input type.
class RuleBench {
 public:
  // The engine member is declared before checked_ and so already exists when the script is checked
  // with it.
  explicit RuleBench(const std::string& script) : checked_(checkRules(engine_, script)) {
    // Created in the body because it needs the finished graph. As the last member it is also
    // destroyed first, before the graph and the engine it was built from.
    resolution_ = std::make_unique<CorvTypeResolutionContext>(*checked_.graph, engine_.context());
    // Opens an executor without running it, so that rules called by hand have a current scope and
    // message collector; the destructor closes it.
    resolution_->newExecutorWithContext(*checked_.scoped.scope(), *checked_.graph, engine_.context());
  }
  ~RuleBench() { resolution_->endContext(); }

  // Nodes, edges and types of a test come from the graph's own arena and live as long as the bench
  // does.
  TypeArena& arena() { return checked_.graph->arena(); }
  CorvTypeResolutionContext& resolution() { return *resolution_; }
  const RuleCheck& checked() const { return checked_; }

  // The rule's node with one edge per input (labelled when a label is given); null inputs stay
  // untyped edges.
  TypeNode& node(const CorvTypeResolver& rule, const std::vector<std::pair<const CorvType*, std::optional<EdgeLabel>>>& inputs) {
    // The nodes made here share the script's root AST node, since the rules under test are driven
    // by the edges and not by the syntax.
    parser::AstNode* ast = checked_.scoped.astNode();
    TypeNode* target = arena().make<TypeNode>(ast, &rule);
    for (const auto& [type, label] : inputs) {
      // The source's own rule is a placeholder, because the type is put on the edge directly and
      // the source is not resolved.
      TypeNode* source = arena().make<TypeNode>(ast, &UnknownTypeResolver::instance());
      // Edges are created in the order of the inputs, which rules without labels depend on to tell
      // their operands apart.
      Edge* edge = arena().make<Edge>(source, target, label);
      // Leaving out the propagation gives the state an edge has before its source has been typed.
      if (type) edge->propagateType(type, *resolution_);
    }
    return *target;
  }
  std::string through(const CorvTypeResolver& rule, const Types& inputs) {
    std::vector<std::pair<const CorvType*, std::optional<EdgeLabel>>> unlabelled;
    for (const CorvType* type : inputs) unlabelled.emplace_back(type, std::nullopt);
    const CorvType* result = rule.doResolveReturnType(node(rule, unlabelled), *resolution_);
    return result ? result->toString(false, false) : "<none>";
  }

 private:
  ScopeEngine engine_;
  // Keeps the graph and scope that resolution_ works on, so it has to stay declared between the
  // other two members.
  RuleCheck checked_;
  std::unique_ptr<CorvTypeResolutionContext> resolution_;
};

using FixedRef = testing::FixedTypeRef;

// The null-safe rule turns a possibly missing value into a Null member, while the strict rule
// takes away the Nulls that stand for a missed selection.
TEST(ExpressionTypeRulesTest, NullSafeAndStrictSelections) {
  RuleBench bench("var a = 1");
  TypeArena& arena = bench.arena();
  // A Null flagged as the result of a selection that found nothing. The strict rule drops it but
  // keeps an ordinary Null, which is why String with this one gives String, and String with a
  // plain NullType gives String | Null.
  auto* miss = arena.make<NullType>()->selectionMiss(true);
  const CorvType* string = arena.make<StringType>();
  const CorvType* object = arena.make<ObjectType>(Properties{KeyValuePairType::make(
      arena, arena.make<KeyType>(arena.make<NameType>(parser::QName{"a"})), string)});
  // The reference types in the table are given the addresses of these locals, which therefore have
  // to stay in scope until the loop is done.
  FixedRef named(arena.make<UnionType>(Types{object, miss}));
  // With both members dropped there is nothing left to join, so the expected type is Nothing, with
  // or without a reference in between.
  FixedRef missOnly(arena.make<UnionType>(Types{miss, miss}));
  struct Case {
    const CorvTypeResolver& rule;
    const CorvType* input;
    const char* expected;
  };
  const Case cases[] = {
      {NullSafeTypeResolver::instance(), arena.make<StringType>()->markOptional(), "String | Null"},
      {NullSafeTypeResolver::instance(), string, "String"},
      {NullSafeTypeResolver::instance(), arena.make<UnionType>(Types{arena.make<NumberType>()->markOptional(), string}),
       "Number | String | Null"},
      {NullUnSafeTypeResolver::instance(), arena.make<UnionType>(Types{string, miss}), "String"},
      {NullUnSafeTypeResolver::instance(), arena.make<UnionType>(Types{string, arena.make<NullType>()}), "String | Null"},
      {NullUnSafeTypeResolver::instance(), arena.make<UnionType>(Types{miss, miss}), "Nothing"},
      {NullUnSafeTypeResolver::instance(), arena.make<SimpleReferenceType>(nullptr, std::nullopt, &named), "{ a: String }"},
      {NullUnSafeTypeResolver::instance(), arena.make<SimpleReferenceType>(nullptr, std::nullopt, &missOnly), "Nothing"},
  };
  // One table serves both rules, so the rule's own text is added to tell which of them failed.
  for (const auto& c : cases) EXPECT_EQ(bench.through(c.rule, {c.input}), c.expected) << c.rule.toString();
}

// During propagation a rule can be asked before its inputs are complete. These cases leave chosen
// edges untyped and check whether the rule already answers or returns null to wait.
TEST(ExpressionTypeRulesTest, PartialRulesAnswerFromTheEdgesTypedSoFar) {
  RuleBench bench("var a = 1");
  TypeArena& arena = bench.arena();
  const CorvType* number = arena.make<NumberType>();
  const CorvType* strings = arena.make<ArrayType>(arena.make<StringType>());
  const CorvType* yes = arena.make<BooleanType>(true);
  // Does the same as RuleBench::through, but with labels, which these rules use to tell head from
  // tail and the condition from its branches.
  auto result = [&](const CorvTypeResolver& rule,
                    const std::vector<std::pair<const CorvType*, std::optional<EdgeLabel>>>& inputs) -> std::string {
    const CorvType* type = rule.doResolveReturnType(bench.node(rule, inputs), bench.resolution());
    return type ? type->toString(false, false) : "<none>";
  };
  const auto& headTail = HeadTailArrayTypeResolver::instance();
  EXPECT_EQ(result(headTail, {{nullptr, EdgeLabels::HEAD}, {nullptr, EdgeLabels::TAIL}}), "<none>");
  // One typed side is enough for an answer: the head alone gives its own type as the element type,
  // and the tail alone gives its elements' type. With both, the two are joined.
  EXPECT_EQ(result(headTail, {{number, EdgeLabels::HEAD}, {nullptr, EdgeLabels::TAIL}}), "Array<Number>");
  EXPECT_EQ(result(headTail, {{nullptr, EdgeLabels::HEAD}, {strings, EdgeLabels::TAIL}}), "Array<String>");
  EXPECT_EQ(result(headTail, {{number, EdgeLabels::HEAD}, {strings, EdgeLabels::TAIL}}), "Array<Number | String>");
  const auto& ifElse = IfElseResolver::instance();
  const auto& unless = UnlessElseResolver::instance();
  using L = std::optional<EdgeLabel>;
  // Builds the three labelled edges of a conditional; a null argument stands for a part that has
  // no type yet.
  auto branches = [](const CorvType* condition, const CorvType* first, const CorvType* second) {
    return std::vector<std::pair<const CorvType*, L>>{
        {condition, EdgeLabels::CONDITION_LABEL}, {first, EdgeLabels::IF}, {second, EdgeLabels::ELSE}};
  };
  // One typed branch: the if is typed at once (with Nothing for the other), unless waits for its condition.
  EXPECT_EQ(result(ifElse, branches(nullptr, number, nullptr)), "Number");
  EXPECT_EQ(result(unless, branches(nullptr, number, nullptr)), "<none>");
  // A Boolean without a fixed value is enough for unless to go on: neither branch is ruled out,
  // and the typed one gives Number.
  EXPECT_EQ(result(unless, branches(arena.make<BooleanType>(), number, nullptr)), "Number");
  // A literal condition whose branch is not typed yet gives nothing, whatever the other branch.
  EXPECT_EQ(result(ifElse, branches(yes, nullptr, number)), "<none>");
  // For unless, a literal true selects the else branch. That one has no type here, so the Number
  // of the first branch must not be returned in its place.
  EXPECT_EQ(result(unless, branches(yes, number, nullptr)), "<none>");
  // `as` before its value is typed: the target type.
  const CorvType* target = arena.make<TypeType>(number);
  EXPECT_EQ(result(AsTypeResolver::instance(), {{nullptr, std::nullopt}, {target, std::nullopt}}), "Number");
  // Without the target there is no answer, even though the value's type is known.
  EXPECT_EQ(result(AsTypeResolver::instance(), {{number, std::nullopt}, {nullptr, std::nullopt}}), "<none>");
  // A type parameter that does not coerce: the target, without a warning.
  const CorvType* parameter = arena.make<TypeParameter>("T", arena.make<LocalDateType>());
  EXPECT_EQ(result(AsTypeResolver::instance(), {{parameter, std::nullopt}, {target, std::nullopt}}), "Number");
  // The collector is shared by the calls of this test, so an empty list also covers the earlier
  // ones.
  EXPECT_TRUE(bench.resolution().currentNodeMessageCollector().nodeWarnings().empty());
}

// A narrowing node expects exactly one edge with the original type beside its condition, and
// throws when that does not hold.
TEST(ExpressionTypeRulesTest, ANarrowingNodeWithoutOneOriginalTypeIsAMalformedGraph) {
  // The rule is taken from a real graph: using x under the test x is String makes the builder
  // insert a narrowing node.
  RuleBench bench("var x: String | Number = 1\nvar r = if (x is String) x else 1");
  const RetyperResolver* rule = nullptr;
  for (TypeNode* node : bench.checked().graph->nodes()) {
    // The cast finds the node by the kind of its resolver. The rule belongs to the bench's graph,
    // so it can be used for as long as the bench exists.
    if (const auto* retyper = dynamic_cast<const RetyperResolver*>(&node->resolver())) rule = retyper;
  }
  ASSERT_TRUE(rule);
  const CorvType* boolean = bench.arena().make<BooleanType>();
  const CorvType* number = bench.arena().make<NumberType>();
  struct Case {
    std::vector<std::pair<const CorvType*, std::optional<EdgeLabel>>> inputs;
    // The number of incoming edges of whatever label, in quotes as the message prints it: a
    // condition alone makes 1, a condition with two originals makes 3.
    const char* count;
  };
  const Case cases[] = {
      {{{boolean, EdgeLabels::BRANCH_CONSTRAINT}}, "'1'"},
      {{{boolean, EdgeLabels::BRANCH_CONSTRAINT}, {number, EdgeLabels::ORIGINAL_TYPE}, {number, EdgeLabels::ORIGINAL_TYPE}},
       "'3'"},
  };
  for (const auto& c : cases) {
    TypeNode& node = bench.node(*rule, c.inputs);
    try {
      rule->doResolveReturnType(node, bench.resolution());
      // Reached only when nothing was thrown; without it a rule that accepts the malformed node
      // would pass unnoticed.
      ADD_FAILURE() << "no error for " << c.count;
    } catch (const std::logic_error& error) {
      // Searching from position 0 and expecting 0 makes this a prefix test, so the text that
      // follows the count is left open.
      EXPECT_EQ(std::string(error.what()).rfind(std::string("PassThrough resolver only works with nodes with one edge but found ") + c.count, 0), 0u)
          << error.what();
    }
  }
  // A condition that is no Boolean, or says nothing about the variable, leaves the declared type.
  const CorvType* declared = bench.arena().make<UnionType>(Types{bench.arena().make<StringType>(), number});
  const CorvType* plain = rule->doResolveReturnType(
      bench.node(*rule, {{number, EdgeLabels::BRANCH_CONSTRAINT}, {declared, EdgeLabels::ORIGINAL_TYPE}}), bench.resolution());
  // Compared by pointer: the declared type itself has to come back, not an equal union built anew.
  EXPECT_EQ(plain, declared);
  // This time the condition is a Boolean, but it was made by hand and carries no facts about x, so
  // there is nothing to narrow by.
  plain = rule->doResolveReturnType(
      bench.node(*rule, {{boolean, EdgeLabels::BRANCH_CONSTRAINT}, {declared, EdgeLabels::ORIGINAL_TYPE}}), bench.resolution());
  EXPECT_EQ(plain, declared);
}

}  // namespace expression_rules
}  // namespace corvane::ts
