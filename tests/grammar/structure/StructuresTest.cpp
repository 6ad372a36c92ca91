/*
 * Parses short source texts and compares the resulting trees, source spans and failures with
 * expected values. Trees are compared as S-expressions, where an error node prints as ! followed
 * by its text and a text that does not parse compares as "failed". What that notation omits, such
 * as spans and enclosing marks, is read from the nodes after ok() has confirmed the parse. Later
 * tests pin the position of fatal failures, the growth of parsing cost with nesting, and the
 * independence of nodes that are read again.
 */
#include "grammar/structure/Structures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/header/ScopeNode.h"
#include "parser/ast/header/directives/NamespaceDirective.h"
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/ObjectNode.h"
#include "support/ExpressionRun.h"

// Objects, arrays, keys, attributes and namespace prefixes and directives.

namespace corvane::grammar {
namespace {

using parser::AstNode;
using testgrammar::expectFailure;
using testgrammar::expectTrees;
using testgrammar::ExpressionRun;
using testgrammar::GrammarRun;
using testgrammar::sexpr;
using testgrammar::spanOf;
using testgrammar::TreeCase;
using testgrammar::treeOf;

// The first member of the object the text built, as a key-value pair (null otherwise).
parser::KeyValuePairNode* firstPair(ExpressionRun& run) {
  auto* object = dynamic_cast<parser::ObjectNode*>(run.node());
  // The emptiness check comes before front(), which is undefined on an empty list. A spliced first
  // member such as (a) is not a pair and gives null as well.
  return object && !object->elements().empty() ? dynamic_cast<parser::KeyValuePairNode*>(object->elements().front())
                                               : nullptr;
}

TEST(StructuresTest, ObjectsWithStaticKeysTrailingCommasAndTails) {
  // A missing value and a reserved word used as a key both keep the object and put an error node
  // in the gap: {a: } still yields a pair for a. A single pair followed by ~ gives a head-tail
  // node that prints key, value and tail directly, with no inner pair. A trailing comma prints as
  // a final "," because it is an annotation on the object, not a member.
  expectTrees({
      {"{}", "(obj)"},
      {"{ }", "(obj)"},
      {"{a: 1}", "(obj (: a 1))"},
      {"{a : 1}", "(obj (: a 1))"},
      {"{a: 1,}", "(obj (: a 1) ,)"},
      {"{a: 1, b: 2}", "(obj (: a 1) (: b 2))"},
      {"{a: 1, b: 2,}", "(obj (: a 1) (: b 2) ,)"},
      {"{\n  a: 1,\n  b: 2,\n}", "(obj (: a 1) (: b 2) ,)"},
      {"{\"first name\": 1}", "(obj (: \"first name\" 1))"},
      {"{ns0#a: 1}", "(obj (: ns0#a 1))"},
      {"{ns0 # a: 1}", "(obj (: ns0#a 1))"},
      {"{a: }", "(obj (: a !\"Missing Object Field Expression. e.g  {a: 123}\"))"},
      {"{if: 1}", "(obj (: !\"if\" 1))"},
      {"{a: {b: [1, {c: 2}]}}", "(obj (: a (obj (: b (ArrayNode 1 (obj (: c 2)))))))"},
      {"{a: 1 ~ t}", "(HeadTailObjectNode a 1 t)"},
      {"{a: 1 ~ {b: 2}}", "(HeadTailObjectNode a 1 (obj (: b 2)))"},
      {"{a::b}", "failed"},
      {"{a: :b}", "failed"},
  });
}

TEST(StructuresTest, DynamicConditionalAndSplicedMembers) {
  // What follows the parentheses decides how a member is read. With ":" they hold a dynamic key,
  // with "if" they hold a pair whose condition prints as its third part, and with neither they
  // hold a spliced expression. Thus {(a: 1)} contains a spliced kv, while {(a: 1) if c} contains a
  // conditional pair. Blanks around "if" are optional here when parentheses separate it from its
  // neighbours.
  expectTrees({
      {"{(k): v}", "(obj (: (DynamicKeyNode k) v))"},
      {"{(k) @(x: 1): v}", "(obj (: (DynamicKeyNode k (@ (= x 1))) v))"},
      {"{(k): }", "(obj (: (DynamicKeyNode k) !\"Missing Object Field Expression. e.g {(myVar): 123}\"))"},
      {"{(a: 1) if c}", "(obj (: a 1 c))"},
      {"{(a: 1) if (c)}", "(obj (: a 1 c))"},
      {"{(a: 1)if(c)}", "(obj (: a 1 c))"},
      {"{(a: 1) if c, b: 2}", "(obj (: a 1 c) (: b 2))"},
      {"{(a: 1)}", "(obj (kv (: a 1)))"},
      {"{ (vars.foo), name: 'test' }", "(obj (safe (. vars foo)) (: name \"test\"))"},
      {"{(a), (b)}", "(obj a b)"},
      {"{a: 1, (extra), ((k)): 2}", "(obj (: a 1) extra (: (DynamicKeyNode k) 2))"},
      {"{(a: 1) if}", "failed"},
  });

  // The spliced member is the expression's own node, marked and located with its parentheses.
  ExpressionRun spliced("{ (vars.foo), name: 'test' }");
  ASSERT_TRUE(spliced.ok());
  auto* object = dynamic_cast<parser::ObjectNode*>(spliced.node());
  ASSERT_NE(object, nullptr);
  AstNode* member = object->elements().at(0);
  EXPECT_TRUE(member->isAnnotatedWith<parser::EnclosedMarkAnnotation>());
  // The opening parenthesis is at index 2 and the closing one at 11; span ends are exclusive, so
  // the member ends at 12.
  EXPECT_EQ(spanOf(*member), "[2, 12)");
  EXPECT_EQ(spanOf(*object), "[0, 28)");

  ExpressionRun dynamic("{(k): v}");
  ASSERT_TRUE(dynamic.ok());
  auto* pair = firstPair(dynamic);
  ASSERT_NE(pair, nullptr);
  // The pair starts at the parenthesis of its key, index 1, and ends after v at index 6. The
  // braces belong to the object.
  EXPECT_EQ(spanOf(*pair), "[1, 7)");
  EXPECT_EQ(pair->cond(), nullptr);
}

TEST(StructuresTest, KeysCarryTheirAnnotationsPrefixAndAttributes) {
  ExpressionRun run("{@Deprecated ns0#a @(x: 1): 2}");
  ASSERT_TRUE(run.ok());
  auto* pair = firstPair(run);
  ASSERT_NE(pair, nullptr);
  auto* key = dynamic_cast<parser::KeyNode*>(pair->key());
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->codeAnnotations().size(), 1u);
  EXPECT_EQ(sexpr(key), "(key ns0#a (@ (= x 1)))");
  // The key's span begins at its annotation and ends after the closing parenthesis of the
  // attributes, index 25. The pair continues through the value at index 28.
  EXPECT_EQ(spanOf(*key), "[1, 26)");
  // The prefix span includes the "#": ns0 occupies 13 to 15 and "#" is at 16.
  EXPECT_EQ(spanOf(*key->ns()), "[13, 17)");
  EXPECT_EQ(spanOf(*pair), "[1, 29)");

  // Blanks around "#" belong to the prefix.
  ExpressionRun spaced("{ns0 # order: 1}");
  ASSERT_TRUE(spaced.ok());
  ASSERT_NE(firstPair(spaced), nullptr);
  EXPECT_EQ(spanOf(*dynamic_cast<parser::KeyNode*>(firstPair(spaced)->key())->ns()), "[1, 7)");
  // So do comments; a name followed by anything else has no prefix.
  for (const char* text : {"{ns0 /* c */ # order: 1}", "{ns0 // c\n# order: 1}", "{ns0\n#order: 1}"}) {
    ExpressionRun commented(text);
    ASSERT_TRUE(commented.ok()) << text;
    ASSERT_NE(firstPair(commented), nullptr) << text;
    EXPECT_EQ(sexpr(firstPair(commented)->key()), "ns0#order") << text;
  }
  EXPECT_EQ(treeOf("{ns0 order: 1}"), "failed");
  EXPECT_EQ(treeOf("{if#order: 1}"), "failed");

  // The attributes need a blank before "@(".
  EXPECT_EQ(treeOf("{a@(x: 1): 2}"), "failed");
  // A pair also parses without braces and then prints inside kv. The blank before "@(" is present
  // here, so the attributes attach to the key.
  EXPECT_EQ(treeOf("a @(x: 1): 2"), "(kv (: (key a (@ (= x 1))) 2))");
}

TEST(StructuresTest, AttributeListsWithStaticDynamicConditionalAndEnclosedEntries) {
  const std::string before = "{a ";
  const std::string after = ": 123}";
  // Each entry is placed between before and after: "@()" becomes "{a @(): 123}" and its expected
  // tree becomes "(obj (: (key a (@)) 123))". The blank after "if" matters when the condition is
  // missing: "if )" produces an error node as the condition, whereas "if)" makes the parse fail.
  // An attribute without a value also has a different message inside a conditional entry than
  // outside one.
  const TreeCase cases[] = {
      {"@(myAttr: true)", "(@ (= myAttr true))"},
      {"@()", "(@)"},
      {"@(a: 1, b: 2,)", "(@ (= a 1) (= b 2))"},
      {"@(\"my attr\": 1)", "(@ (= \"my attr\" 1))"},
      {"@(ns0#a: 1)", "(@ (= ns0#a 1))"},
      {"@(a : 1)", "(@ (= a 1))"},
      {"@((k): 1)", "(@ (= (DynamicNameNode k) 1))"},
      {"@((myAttr: true) if (1 > 2))", "(@ (= myAttr true (> 1 2)))"},
      {"@((myAttr: true) if flag)", "(@ (= myAttr true flag))"},
      {"@(((k): true) if flag)", "(@ (= (DynamicNameNode k) true flag))"},
      {"@((myAttr: true) if )", "(@ (= myAttr true !\"missing conditional expression.\"))"},
      {"@(a: )", "(@ (= a !\"missing attribute value expression. i.e {a @(myAttr: true): 123 }\"))"},
      {"@((a: ) if c)", "(@ (= a !\"missing attribute value expression. i.e {a @((myAttr: true) if(1 > 2)): 123 }\" c))"},
      {"@((attrs))", "(@ attrs)"},
      {"@((attrs), b: 2)", "(@ attrs (= b 2))"},
  };
  for (const TreeCase& c : cases) {
    const std::string text = before + c.text + after;
    EXPECT_EQ(treeOf(text), std::string("(obj (: (key a ") + c.tree + ") 123))") << text;
  }
  // Lists that do not close leave the key without attributes, and the object then fails.
  for (const char* attributes : {"@(attrs)", "@(a 1)", "@((myAttr: true) if)"}) {
    EXPECT_EQ(treeOf(before + attributes + after), "failed") << attributes;
  }

  ExpressionRun run("{a @((x: 1) if c): 2}");
  ASSERT_TRUE(run.ok());
  ASSERT_NE(firstPair(run), nullptr);
  auto* key = dynamic_cast<parser::KeyNode*>(firstPair(run)->key());
  ASSERT_NE(key, nullptr);
  auto* attributes = dynamic_cast<parser::AttributesNode*>(key->attr());
  ASSERT_NE(attributes, nullptr);
  // The list runs from "@" at index 3 through its closing parenthesis at 16. The conditional entry
  // inside it starts at its own parenthesis, index 5, and includes the condition c at 15.
  EXPECT_EQ(spanOf(*attributes), "[3, 17)");
  EXPECT_EQ(spanOf(*attributes->attrs().at(0)), "[5, 16)");
}

TEST(StructuresTest, ArraysWithConditionalElementsTrailingCommasAndTails) {
  // Parentheses followed by "if" make a conditional element, and otherwise they open an ordinary
  // expression, so [(x) + 1] is a sum. The head before ~ may itself be conditional. A missing tail
  // and a lone "[" both parse into error nodes, in contrast to [(x) if], which fails.
  expectTrees({
      {"[]", "(ArrayNode)"},
      {"[ ]", "(ArrayNode)"},
      {"[1]", "(ArrayNode 1)"},
      {"[1,]", "(ArrayNode 1 ,)"},
      {"[1, 2, 3,]", "(ArrayNode 1 2 3 ,)"},
      {"[1 ~ [2, 3]]", "(HeadTailArrayNode 1 (ArrayNode 2 3))"},
      {"[1 ~ xs]", "(HeadTailArrayNode 1 xs)"},
      {"[1 ~ ]", "(HeadTailArrayNode 1 !\"missing tail expression. i.e [1 ~ something()]\")"},
      {"[(x) if (c), y]", "(ArrayNode (ConditionalNode x c) y)"},
      {"[(x) if c]", "(ArrayNode (ConditionalNode x c))"},
      {"[(a: 1) if c]", "(ArrayNode (ConditionalNode (kv (: a 1)) c))"},
      {"[y, (x) if c]", "(ArrayNode y (ConditionalNode x c))"},
      {"[(x) + 1]", "(ArrayNode (+ x 1))"},
      {"[(x)]", "(ArrayNode x)"},
      {"[(x) if (c) ~ xs]", "(HeadTailArrayNode (ConditionalNode x c) xs)"},
      {"[", "!\"missing `]` for closing the array expression. i.e [1] or [1 ~ something()]\""},
      {"[(x) if]", "failed"},
  });

  ExpressionRun conditional("[(x) if (c), y]");
  ASSERT_TRUE(conditional.ok());
  auto* array = dynamic_cast<parser::ArrayNode*>(conditional.node());
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(spanOf(*array), "[0, 15)");
  // The conditional element covers its opening parenthesis at index 1 through the one that closes
  // the condition at 10.
  EXPECT_EQ(spanOf(*array->elements().at(0)), "[1, 11)");

  ExpressionRun comma("[1, 2,]");
  ASSERT_TRUE(comma.ok());
  auto* mark = comma.node()->annotation<parser::TrailingCommaAnnotation>();
  ASSERT_NE(mark, nullptr);
  // The mark's location starts at the last element, the 2 at index 4, and not at the comma, which
  // is at index 5.
  EXPECT_EQ(mark->location()->startPosition()->index(), 4);

  ExpressionRun lone("[");
  ASSERT_TRUE(lone.ok());
  // The error node takes the place of the whole array, so its span is just the bracket.
  EXPECT_EQ(spanOf(*lone.node()), "[0, 1)");
}

TEST(StructuresTest, AConditionalElementNeedsABlankBeforeIf) {
  // Index 4 is the "i" directly after the closing parenthesis. Objects differ: {(a: 1)if(c)} is
  // accepted without the blank.
  expectFailure("[(x)if (c)]", FailureKind::Fatal, 4, "']' or ',' for the array expression.");
}

TEST(StructuresTest, EveryHardFailureTextStopsTheParseWhereItIsMet) {
  struct Case {
    const char* text;
    std::uint32_t position;
    const char* expected;
  };
  const char* objectEnd = "`}` or ',' for the object expression.";
  const char* headTailObjectEnd = "'}' for the Head Tail expression. e.g {key: 123 ~ tailKVExpression()}";
  const char* expansionEnd = "')' for object expression.";
  const char* arrayEnd = "']' or ',' for the array expression.";
  const char* headTailArrayEnd = "missing `]` for the Head Tail array expression i.e [1 ~ something()].";
  const char* selectorEnd = "']' for the selector expression.";
  // Positions are zero-based and mark where the required token was looked for, before blanks are
  // skipped. In "{a: 1, b: 2 ~ t}" that is 11, the blank after the 2, because a tail is not
  // accepted after a second member. In "[1,,2]" it is 3, the second comma, and for text that ends
  // too early it is the text's length, as with "payload[0" and 9.
  const Case cases[] = {
      {"{a: 1 b: 2}", 7, objectEnd},  // "1 b" is an infix call without its right operand
      {"{a: 1, b: 2 ~ t}", 11, objectEnd},
      {"{(a: 1) if (c) ~ t}", 14, objectEnd},
      {"{(x) ~ t}", 4, objectEnd},
      {"{(a: 1) if (c) + 1}", 14, objectEnd},
      {"{(x) if c}", 4, objectEnd},
      {"{a: 1,,}", 6, objectEnd},
      {"{a: 1", 5, objectEnd},
      {"{a: 1 ~ t", 9, headTailObjectEnd},
      {"{ (a 1) }", 4, expansionEnd},
      {"[1,,2]", 3, arrayEnd},
      {"[1 2]", 2, arrayEnd},
      {"[1, 2 ~ xs]", 5, arrayEnd},
      {"[1 ~ 2", 6, headTailArrayEnd},
      {"payload[0", 9, selectorEnd},
  };
  for (const Case& c : cases) expectFailure(c.text, FailureKind::Fatal, c.position, c.expected);

  // Failures at a cut are ordinary syntax errors with their expectations.
  for (const char* text : {"{,}", "{ 123 }", "{", "{a: 1 ~ }", "{(a: 1) if}", "[(x) if]"}) {
    ExpressionRun run(text);
    ASSERT_FALSE(run.ok()) << text;
    // The kind separates these from the fatal cases above. A missing tail is a syntax error in an
    // object, while [1 ~ ] parses with an error node.
    EXPECT_EQ(run.failure()->kind, FailureKind::Syntax) << text;
  }
}

// Each nesting form costs time in proportion to its depth: a form read a second time after an
// alternative gave up (a conditional element or attribute entry that is not one) reads what it
// holds from the memo.
TEST(StructuresTest, NestingCostsTimeInProportionToItsDepth) {
  struct Nest {
    const char* open;
    const char* close;
  };
  // Each pair of strings is repeated around a single x. With "[(" and ")]" two levels give
  // "[([(x)])]".
  const Nest nests[] = {{"[(", ")]"},
                        {"[((", "))]"},
                        {"{(", ")}"},
                        {"[({a: ", "})]"},
                        {"{a @((", ")): 1}"},
                        {"{a @((x: ", ") if c): 1}"},
                        {"{a @(((k): ", ") if c): 1}"},
                        {"{a @(x: ", "): 1}"},
                        {"[(", ") if c]"},
                        {"{(a: ", ") if c}"}};
  for (const Nest& n : nests) {
    // Holds the counts for depths 30 and 60. Rule invocations are counted instead of time, so the
    // result does not depend on the speed of the machine.
    std::uint64_t invocations[2] = {};
    for (int k = 0; k < 2; ++k) {
      std::string text;
      for (int i = 0; i < 30 * (k + 1); ++i) text += n.open;
      text += "x";
      for (int i = 0; i < 30 * (k + 1); ++i) text += n.close;
      ExpressionRun run(text);
      ASSERT_TRUE(run.ok()) << text;
      invocations[k] = run.grammar().ruleInvocations();
    }
    // Doubling the depth should about double the count, and the limit of 2.2 leaves a small
    // margin. Quadratic growth would give a ratio near 4, and reading the contents twice at each
    // level would multiply the work by two per level.
    EXPECT_LT(static_cast<double>(invocations[1]), 2.2 * static_cast<double>(invocations[0])) << n.open;
  }
}

// What a memoised constructor hands out is a node of its own: marks an abandoned attempt put on
// it do not reach the node of the attempt that stands.
TEST(StructuresTest, AReadAgainConstructorCarriesOnlyItsOwnMarks) {
  ExpressionRun run("[(([1]))]");
  ASSERT_TRUE(run.ok());
  auto* outer = dynamic_cast<parser::ArrayNode*>(run.node());
  ASSERT_NE(outer, nullptr);
  AstNode* inner = outer->elements().at(0);
  EXPECT_EQ(sexpr(inner), "(ArrayNode 1)");
  // The inner array stands in two pairs of parentheses, so it carries two marks. Marks left over
  // from an abandoned reading as a conditional element would raise the count.
  EXPECT_EQ(inner->annotationsBy<parser::EnclosedMarkAnnotation>().size(), 2u);

  ExpressionRun object("[({(({a: 1}))})]");
  ASSERT_TRUE(object.ok());
  // The doubly enclosed object is spliced into the one around it, so it prints as a member
  // directly, without a key.
  EXPECT_EQ(object.tree(), "(ArrayNode (obj (obj (: a 1))))");
}

// Namespace directives, parsed on their own (the header grammar calls them).
struct wholeNamespaceDirective : testgrammar::whole<pegtl::sor<namespaceDirective, privateNamespaceDirective,
                                                              internalNamespaceDirective>> {};

TEST(StructuresTest, NamespaceDirectivesBindAPrefixToAUri) {
  struct Case {
    const char* text;
    const char* prefix;
    const char* uri;
    const char* scope;
  };
  // An empty prefix string is the signal in this table that a placeholder node is expected instead
  // of a name. A URI may be empty, as in "ns ns0 ", and a "#" inside it belongs to the URI.
  const Case cases[] = {
      {"ns ns0 urn:orders", "ns0", "urn:orders", "PublicScopeNode"},
      {"private ns ns0 urn:orders", "ns0", "urn:orders", "PrivateScopeNode"},
      {"internal ns ns0 urn:orders", "ns0", "urn:orders", "InternalScopeNode"},
      {"ns  ns0\turn:a#b", "ns0", "urn:a#b", "PublicScopeNode"},
      {"ns ns0 ", "ns0", "", "PublicScopeNode"},
      // No blank after the name: the prefix is the placeholder and the URI is the whole text.
      {"ns urn:orders", "", "urn:orders", "PublicScopeNode"},
  };
  for (const Case& c : cases) {
    GrammarRun run(c.text);
    // The version is set for all cases because the internal form is refused without it; the public
    // and private forms share the loop.
    run.grammar().setSyntaxVersion(utils::CorvaneVersion(2, 12));
    ASSERT_FALSE(run.parse<wholeNamespaceDirective>()) << c.text;
    // The parse must leave exactly one value, the directive itself. Leftover parts on the value
    // stack would show up here.
    ASSERT_EQ(run.valueCount(), 1u) << c.text;
    auto* directive = dynamic_cast<parser::NamespaceDirective*>(run.node(0));
    ASSERT_NE(directive, nullptr) << c.text;
    auto* missing = dynamic_cast<parser::MissingNameIdentifierError*>(directive->prefix());
    // Tests the first character of the expected prefix, which is the terminator when the string is
    // empty.
    if (*c.prefix) {
      EXPECT_EQ(missing, nullptr) << c.text;
      EXPECT_EQ(directive->prefix()->name(), c.prefix) << c.text;
    } else {
      ASSERT_NE(missing, nullptr) << c.text;
      EXPECT_EQ(missing->literalValue(), "Missing namespace name") << c.text;
    }
    EXPECT_EQ(directive->uri()->literalValue(), c.uri) << c.text;
    EXPECT_EQ(directive->scope()->productPrefix(), c.scope) << c.text;
    EXPECT_TRUE(directive->codeAnnotations().empty()) << c.text;
  }

  // "internal ns" needs language version 2.12.
  for (const std::optional<utils::CorvaneVersion>& version :
       {std::optional<utils::CorvaneVersion>(utils::CorvaneVersion(2, 11)), std::optional<utils::CorvaneVersion>()}) {
    // A version that was never set is refused just like 2.11. The result of parse is truthy on
    // failure, hence the EXPECT_TRUE.
    GrammarRun run("internal ns ns0 urn:orders");
    if (version) run.grammar().setSyntaxVersion(*version);
    EXPECT_TRUE(run.parse<wholeNamespaceDirective>());
  }
}

}  // namespace
}  // namespace corvane::grammar
