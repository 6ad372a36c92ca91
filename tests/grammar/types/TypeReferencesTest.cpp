/*
 * Checks references to types, the selections and argument lists that follow them, and the lists
 * that declare type parameters. Whole type expressions go through TypeRun, while single rules are
 * run on their own through GrammarRun, by listOf or directly. The two kinds of argument list
 * differ on purpose: in a type, an incomplete list is left unread, but in a call a missing type is
 * repaired with an error node.
 */
#include "grammar/Types.h"

#include <gtest/gtest.h>

#include <string>

#include "grammar/types/TypeRun.h"
#include "parser/ErrorAstNode.h"
#include "parser/ast/types/TypeParameterNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/ast/types/UnionTypeNode.h"
#include "support/ExpressionRun.h"

// Type references with type arguments and field selections, type-parameter lists and the type
// arguments of calls.

namespace corvane::grammar {
namespace {

using testgrammar::GrammarRun;
using testgrammar::spanOf;
using testgrammar::typeEnd;
using testgrammar::TypeRun;
using testgrammar::expectTypeTrees;

// A schema binds to what was read before it: in "A {x: 1}.b" it belongs to "A", in "A.b {x: 1}" to
// the whole selection.
TEST(TypeReferencesTest, ReferencesTakeArgumentsSchemasAndSelections) {
  expectTypeTrees({
      {"Array<String>", "Array<String>"},
      {"Array <String>", "Array<String>"},
      {"Array< String , Number >", "Array<String Number>"},
      {"Array<Array<T>>", "Array<Array<T>>"},
      {"Array<String | Null>", "Array<(| String Null)>"},
      {"cv::core::Types::Foo", "cv::core::Types::Foo"},
      {"Foo {format: \"x\"}", "Foo{format: \"x\"}"},
      {"Array<String> {format: \"x\"}", "Array<String>{format: \"x\"}"},
      {"Config.server.port", "(. (. Config server) port)"},
      {"Page<T>.items", "(. Page<T> items)"},
      {"A {x: 1}.b", "(. A{x: 1} b)"},
      {"A.b {x: 1}", "(. A b){x: 1}"},
      {"A.'b c'", "(. A \"b c\")"},
      {"a::", "!\"Missing Name Segment\""},
  });

  // An incomplete argument list is no argument list: the reference ends after its name.
  EXPECT_EQ(typeEnd("Array<>"), 5);
  // The "<" was tried and given back, so the end is 5, the length of "Array", and not somewhere
  // inside the list.
  EXPECT_EQ(typeEnd("Array<String,>"), 5);
  EXPECT_EQ(typeEnd("Array<String"), 5);
  // No blank before a selection.
  EXPECT_EQ(typeEnd("Config .server"), 6);

  TypeRun qualified("cv::core::Types::Foo");
  ASSERT_TRUE(qualified.ok());
  const auto* ref = dynamic_cast<parser::TypeReferenceNode*>(qualified.node());
  ASSERT_NE(ref, nullptr);
  // No list at all is told apart from an empty one: the optional has no value.
  EXPECT_FALSE(ref->typeArguments().has_value());
}

TEST(TypeReferencesTest, SelectionsAreLocatedFromTheirDot) {
  TypeRun run("Config.server.port");
  ASSERT_TRUE(run.ok());
  const auto* port = dynamic_cast<parser::TypeSelectorNode*>(run.node());
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(spanOf(*port), "[0, 18)");  // the whole type expression
  const auto* server = dynamic_cast<parser::TypeSelectorNode*>(port->corvTypeNode());
  ASSERT_NE(server, nullptr);
  // An inner selection covers only its own step, from the dot at 6 to the end of "server" at 13.
  // The outermost one is widened to the whole expression.
  EXPECT_EQ(spanOf(*server), "[6, 13)");
  EXPECT_EQ(spanOf(*server->corvTypeNode()), "[0, 6)");

  TypeRun withSchema("X & Array<T> {a: 1}");
  ASSERT_TRUE(withSchema.ok());
  // The member's span takes in its schema, up to the "}" at 18.
  EXPECT_EQ(spanOf(*testgrammar::memberOf(withSchema.node(), 1)), "[4, 19)");
}

// Parses the text with one rule, which must reach its end, and prints the node it leaves. parse()
// returns the failure, so a true result means "failed"; "values" shows that the rule left no node
// or more than one.
template <class Rule>
std::string listOf(std::string_view text) {
  GrammarRun run(text);
  if (run.parse<testgrammar::whole<Rule>>()) return "failed";
  return run.valueCount() == 1 ? testgrammar::typeSexpr(run.node(0)) : "values";
}

TEST(TypeReferencesTest, TypeParameterLists) {
  EXPECT_EQ(listOf<typeParametersList>("<T, U <: Number>"), "<T (U <: Number)>");
  EXPECT_EQ(listOf<typeParametersList>("< T >"), "<T>");
  EXPECT_EQ(listOf<typeParametersList>("<T <: Array<T> | Null>"), "<(T <: (| Array<T> Null))>");
  // Nothing is repaired in a declaring list: an empty list, a trailing comma or a bound without
  // its type fails, and so does a blank before "<".
  for (const char* text : {"<>", "<T,>", "<T <:>", "<type>", " <T>", "<1>"}) {
    EXPECT_EQ(listOf<typeParametersList>(text), "failed") << text;
  }
  GrammarRun run("<T, U <: Number>");
  ASSERT_FALSE(run.parse<testgrammar::whole<typeParametersList>>());
  const auto* list = dynamic_cast<parser::TypeParametersListNode*>(run.node(0));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(spanOf(*list), "[0, 16)");
  // A parameter with a bound is located from its name at 4 to the end of the bound at 15.
  EXPECT_EQ(spanOf(*list->typeParameters()[1]), "[4, 15)");
}

TEST(TypeReferencesTest, CallTypeArgumentsRepairMissingTypes) {
  EXPECT_EQ(listOf<typeParameterApplicationList>(" <String, Number>"), "<String Number>");
  EXPECT_EQ(listOf<typeParameterApplicationList>("<>"), "<!\"Missing Type Expression e.g String.\">");
  EXPECT_EQ(listOf<typeParameterApplicationList>("<String,>"), "<String !\"Missing Type Expression e.g String.\">");
  // Only a missing type is repaired, not a missing ">".
  EXPECT_EQ(listOf<typeParameterApplicationList>("<String"), "failed");

  GrammarRun located(" <String>");
  ASSERT_FALSE(located.parse<testgrammar::whole<typeParameterApplicationList>>());
  // The blank before "<" is part of this list's span.
  EXPECT_EQ(spanOf(*located.node(0)), "[0, 9)");

  EXPECT_EQ(testgrammar::treeOf("f<>(1)"), "(call f 1 <!\"Missing Type Expression e.g String.\">)");
  EXPECT_EQ(testgrammar::treeOf("f<String,>(1)"), "(call f 1 <String !\"Missing Type Expression e.g String.\">)");
  // The two ">" close one list each. treeOf prints the inner reference without its arguments,
  // hence the bare "Array".
  EXPECT_EQ(testgrammar::treeOf("f<Array<String>>(1)"), "(call f 1 <Array>)");
}

TEST(TypeReferencesTest, DeclaredTypeNames) {
  GrammarRun run("Person");
  ASSERT_FALSE(run.parse<testgrammar::whole<typeDeclaration>>());
  EXPECT_EQ(testgrammar::sexpr(run.node(0)), "Person");
  EXPECT_EQ(spanOf(*run.node(0)), "[0, 6)");
  for (const char* text : {"a::B", "type", "1a"}) {
    GrammarRun refused(text);
    // parse() gives a failure here, so true means the name was refused.
    EXPECT_TRUE(refused.parse<testgrammar::whole<typeDeclaration>>()) << text;
  }
}

}  // namespace
}  // namespace corvane::grammar

namespace corvane::grammar {
namespace {

TEST(TypeReferencesTest, TheDynamicReturnTypeIsAnUnlocatedQuestionMark) {
  testgrammar::GrammarRun run("?");
  ASSERT_FALSE(run.parse<testgrammar::whole<dynamicReturnTypeExpression>>());
  EXPECT_EQ(testgrammar::typeSexpr(run.node(0)), "?");
  // The node is made without a location, so code that asks for one has to allow for its absence.
  EXPECT_FALSE(run.node(0)->_location());
  testgrammar::GrammarRun blank(" ?");
  EXPECT_TRUE(blank.parse<testgrammar::whole<dynamicReturnTypeExpression>>());
}

}  // namespace
}  // namespace corvane::grammar
