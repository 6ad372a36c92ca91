#include "grammar/Names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/functions/UsingNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "support/GrammarRun.h"

// References, "$" variables, assignments and parameter builders; operator nodes with their
// identifiers.

namespace corvane::grammar {
namespace {

using testgrammar::GrammarRun;
using testgrammar::spanOf;
using testgrammar::whole;

// A stand-in for the expression rule: variables joined by "+" and "-".
struct term : pegtl::seq<variable, ws> {};
struct stubExpr : pegtl::seq<term, pegtl::star<pegtl::sor<pegtl::seq<plus, term, foldFromStart<&createBinaryOpNode<AdditionOpId>>>,
                                                          pegtl::seq<minus, term, foldFromStart<&createBinaryOpNode<SubtractionOpId>>>>>> {};
struct interpolated : pegtl::sor<dollarNamedVariable, dollarVariable> {};

TEST(VariablesTest, VariablesAreReferencesToNamesOrDollarRuns) {
  struct Case {
    const char* text;
    std::int32_t end;  // -1: no variable
    const char* name;
    std::optional<std::string> loader;
  };
  const Case cases[] = {
      {"$", 1, "$", std::nullopt},
      {"$$", 2, "$$", std::nullopt},
      {"$$$", 3, "$$$", std::nullopt},
      {"$ $", 1, "$", std::nullopt},
      {"a", 1, "a", std::nullopt},
      {"a::b::c", 7, "a::b::c", std::nullopt},
      {"x!a::b", 6, "a::b", "x"},
      {"a::b:: x", 6, "a::b::inserted_Corv_Fake_Variable_______", std::nullopt},
      {"::a", -1, nullptr, std::nullopt},
      {"if", -1, nullptr, std::nullopt},
      {"1", -1, nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    GrammarRun run(c.text);
    ASSERT_EQ(run.consumed<variable>(), c.end) << c.text;
    if (c.end < 0) continue;
    auto* reference = dynamic_cast<parser::VariableReferenceNode*>(run.node(0));
    ASSERT_NE(reference, nullptr) << c.text;
    EXPECT_EQ(reference->variable()->name(), c.name) << c.text;
    EXPECT_EQ(reference->variable()->loader(), c.loader) << c.text;
    EXPECT_TRUE(reference->codeAnnotations().empty());
    EXPECT_EQ(spanOf(*reference), "[0, " + std::to_string(c.end) + ")") << c.text;
    EXPECT_EQ(spanOf(*reference->variable()), spanOf(*reference)) << c.text;
  }
}

TEST(VariablesTest, ADollarNamedVariableSpansFromTheDollarItsNameFromAfterIt) {
  GrammarRun named("$name!");
  ASSERT_EQ(named.consumed<interpolated>(), 5);
  auto* reference = dynamic_cast<parser::VariableReferenceNode*>(named.node(0));
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(reference->variable()->name(), "name");
  EXPECT_EQ(spanOf(*reference), "[0, 5)");
  EXPECT_EQ(spanOf(*reference->variable()), "[1, 5)");

  GrammarRun dollars("$$ ");
  ASSERT_EQ(dollars.consumed<interpolated>(), 2);
  EXPECT_EQ(dynamic_cast<parser::VariableReferenceNode*>(dollars.node(0))->variable()->name(), "$$");
}

struct defaultValue : pegtl::seq<namedVariable, pegtl::opt<variableInitialValue<stubExpr>>> {};
struct usingBlock : pegtl::seq<usingKeyword, parenStart, pegtl::list<variableAssignment<stubExpr>, commaSep>, parenEnd> {};
struct usingOrName : pegtl::sor<usingBlock, pegtl::seq<text<"using">, ws, parenStart, namedVariable>> {};

TEST(VariablesTest, InitialValuesTakeAWholeExpressionButNeverEquality) {
  GrammarRun sum("x = a + b - c");
  ASSERT_EQ(sum.consumed<defaultValue>(), 13);
  ASSERT_EQ(sum.valueCount(), 2u);
  auto* outer = dynamic_cast<parser::BinaryOpNode*>(sum.node(1));
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(&outer->opId(), &SubtractionOpId);
  auto* inner = dynamic_cast<parser::BinaryOpNode*>(outer->lhs());
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(&inner->opId(), &AdditionOpId);
  EXPECT_EQ(spanOf(*outer), "[4, 13)");
  EXPECT_EQ(spanOf(*inner), "[4, 10)");  // the blanks the "+" operand skipped lie inside

  GrammarRun equality("x == a");
  EXPECT_EQ(equality.consumed<defaultValue>(), 1);
  EXPECT_EQ(equality.valueCount(), 1u);
}

TEST(VariablesTest, UsingAssignmentsAreBuiltInOrderAndANameWithoutValueEndsTheParse) {
  GrammarRun run("using (a = b, c = a)");
  ASSERT_EQ(run.consumed<usingBlock>(), 20);
  ASSERT_EQ(run.valueCount(), 2u);
  const char* names[] = {"a", "c"};
  const char* spans[] = {"[7, 12)", "[14, 19)"};
  for (std::size_t i = 0; i < 2; ++i) {
    auto* assignment = dynamic_cast<parser::UsingVariableAssignment*>(run.node(i));
    ASSERT_NE(assignment, nullptr);
    EXPECT_EQ(assignment->name()->name(), names[i]);
    EXPECT_NE(dynamic_cast<parser::VariableReferenceNode*>(assignment->value()), nullptr);
    EXPECT_EQ(spanOf(*assignment), spans[i]);
  }

  // The cut after the name: the second alternative, which would match, is not tried.
  GrammarRun cut("using (a) a");
  EXPECT_EQ(runOnce<usingOrName>(cut.grammar(), false).status, RunStatus::Cut);
  auto failure = cut.parse<whole<usingOrName>>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, FailureKind::Syntax);
  EXPECT_EQ(failure->position.index, 8u);
}

TEST(VariablesTest, ParameterBuildersTakeTheirValuesInPushOrder) {
  GrammarRun run("");
  Grammar& g = run.grammar();
  auto* name = g.make<parser::NameIdentifier>("x");
  auto* value = g.make<parser::NameIdentifier>("v");
  Value built = createFunctionParameter(g, g.nodeList(std::vector<parser::AstNode*>{}), name, Value{}, value);
  auto* parameter = nodeAs<parser::FunctionParameter>(built);
  EXPECT_EQ(parameter->variable(), name);
  EXPECT_EQ(parameter->defaultValue(), value);
  EXPECT_EQ(parameter->wtype(), nullptr);

  auto* second = g.make<parser::FunctionParameter>(g.make<parser::NameIdentifier>("y"));
  auto* placeholder = g.make<parser::MissingFunctionParameter>(g.arena());
  auto* withPlaceholder = nodeAs<parser::FunctionParameters>(
      createFunctionParameters(g, g.nodeList(std::vector<parser::AstNode*>{parameter, second}), placeholder));
  EXPECT_EQ(withPlaceholder->paramList(), (std::vector<parser::FunctionParameter*>{parameter, second, placeholder}));
  auto* without = nodeAs<parser::FunctionParameters>(
      createFunctionParameters(g, g.nodeList(std::vector<parser::AstNode*>{second}), Value{}));
  EXPECT_EQ(without->paramList(), std::vector<parser::FunctionParameter*>{second});

  // A node of the wrong class where a parameter must stand is a fault of the grammar.
  EXPECT_THROW(createFunctionParameters(g, g.nodeList(std::vector<parser::AstNode*>{name}), Value{}), GrammarDefect);
}

}  // namespace
}  // namespace corvane::grammar
