/*
 * Parses short expressions and compares the printed tree with an expected string, then checks
 * source spans, annotations or consumed lengths where the tree text cannot show the difference.
 * Most cases sit in tables whose loops stream the input text into the message, so a failing row
 * names itself. Two kinds of bad input are kept apart: recoverable gaps leave a node printed as
 * !"message" inside an otherwise complete tree, while the rest end as "failed", a non-match or a
 * fatal failure. Message texts and spacing are compared exactly, so rewording a diagnostic or
 * changing the printer breaks rows here.
 */
#include <gtest/gtest.h>

#include <string>

#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/types/FunctionTypeNode.h"
#include "support/ExpressionRun.h"

// Calls, custom string interpolation, lambdas and function literals.

namespace corvane::grammar {
namespace {

using testgrammar::ExpressionRun;
using testgrammar::GrammarRun;
using testgrammar::sexpr;
using testgrammar::spanOf;
using testgrammar::treeOf;
using testgrammar::whole;

// Type arguments print after the call arguments, and a missing argument or a missing argument list
// becomes an error node in the argument position. The rows "a < b > c" and "a < b" mark the
// boundary: only a closing ">" turns the "<" into the start of type arguments.
TEST(FunctionsTest, Calls) {
  struct Case {
    const char* text;
    const char* tree;
  };
  const Case cases[] = {
      {"f()", "(call f)"},
      {"f( 1 ,2 )", "(call f 1 2)"},
      {"f(1, )", "(call f 1 !\"Missing Parameter Expression\")"},
      {"f<String>(1)", "(call f 1 <String>)"},
      {"f<String> (1)", "(call f 1 <String>)"},
      {"f<String, Number>(1)", "(call f 1 <String Number>)"},
      {"f<String>", "(call f !\"missing function call\" <String>)"},
      // "a < b >" is a call with type arguments and "c" starts the next postfix element.
      {"a < b > c", "(infix c (call a !\"missing function call\" <b>) !\"Missing Expression\")"},
      {"a < b", "(< a b)"},
      {"(f)(1)", "(call f 1)"},
      {"f(g(1), h(2))", "(call f (call g 1) (call h 2))"},
  };
  for (const Case& c : cases) EXPECT_EQ(treeOf(c.text), c.tree) << c.text;

  // Below 2.5 type arguments are not read: "<" and ">" are comparisons.
  EXPECT_EQ(ExpressionRun("f<String>(1)", utils::CorvaneVersion(2, 4)).tree(), "(> (< f String) 1)");

  // Spans are half-open index ranges that the tree text does not show. For "f()" the argument list
  // covers both parentheses, [1, 3), and the call starts at the name, [0, 3).
  ExpressionRun empty("f()");
  auto* call = dynamic_cast<parser::FunctionCallNode*>(empty.node());
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(spanOf(*call->args()), "[1, 3)");
  EXPECT_EQ(spanOf(*call), "[0, 3)");
  // The callee prints without its parentheses, yet the call's span must still start at the
  // outermost one, index 0.
  ExpressionRun parenthesised("((f))(1)");
  EXPECT_EQ(spanOf(*parenthesised.node()), "[0, 8)");
  // The text "f<String>" ends at 9, but the expected end is 11: with no argument list present, the
  // two trailing spaces fall inside the call's span.
  ExpressionRun typed("f<String>  ");
  EXPECT_EQ(spanOf(*typed.node()), "[0, 11)");
}

// An interpolation becomes a call with two arrays, string pieces and expressions, where pieces
// number one more than expressions. Empty pieces print as nothing, so the runs of spaces in the
// expected trees are significant: "$(x)$(y)" gives three empty pieces, hence three spaces after
// ArrayNode. Collapsing them would change what is tested.
TEST(FunctionsTest, CustomInterpolationSplitsPiecesAndExpressions) {
  struct Case {
    const char* text;
    const char* tree;
  };
  const Case cases[] = {
      {"upper`abc`", "(interp upper (ArrayNode \"abc\") (ArrayNode))"},
      {"upper ``", "(interp upper (ArrayNode ) (ArrayNode))"},
      {"upper`a$(x)b$(y)`", "(interp upper (ArrayNode \"a\" \"b\" ) (ArrayNode x y))"},
      {"upper`$x`", "(interp upper (ArrayNode  ) (ArrayNode x))"},
      {"upper`$(x)$(y)`", "(interp upper (ArrayNode   ) (ArrayNode x y))"},
  };
  for (const Case& c : cases) EXPECT_EQ(treeOf(c.text), c.tree) << c.text;

  // The two-character "yy" makes the end of the last expression distinct from its start. The
  // backtick is at 5 and the text ends at 18, so the arguments span [5, 18), while the expressions
  // array runs from "x" at 9 to the end of "yy" at 16.
  ExpressionRun run("upper`a$(x)b$(yy)`");
  ASSERT_TRUE(run.ok());
  auto* call = dynamic_cast<parser::FunctionCallNode*>(run.node());
  ASSERT_NE(call, nullptr);
  EXPECT_TRUE(call->isAnnotatedWith<parser::CustomInterpolationAnnotation>());
  EXPECT_EQ(spanOf(*call), "[0, 18)");
  EXPECT_EQ(spanOf(*call->args()), "[5, 18)");
  auto* pieces = dynamic_cast<parser::ArrayNode*>(call->args()->args().at(0));
  auto* expressions = dynamic_cast<parser::ArrayNode*>(call->args()->args().at(1));
  ASSERT_TRUE(pieces && expressions);
  EXPECT_TRUE(pieces->isAnnotatedWith<parser::InjectedNodeAnnotation>());
  EXPECT_EQ(spanOf(*expressions), "[9, 16)");
  // The text ends in an expression, so the last piece is an empty one added to keep the piece
  // count one ahead. It is marked as injected and has zero width at the end of the call.
  const parser::AstNode* padding = pieces->elements().back();
  EXPECT_TRUE(padding->isAnnotatedWith<parser::InjectedNodeAnnotation>());
  EXPECT_EQ(spanOf(*padding), "[18, 18)");

  ExpressionRun plain("upper`abc`");
  auto* noExpressions = dynamic_cast<parser::FunctionCallNode*>(plain.node())->args()->args().at(1);
  // With no expressions to take a range from, the empty array gets a zero-width span at the end of
  // the text, index 10.
  EXPECT_EQ(spanOf(*noExpressions), "[10, 10)");
  // Only a bare name takes the form.
  GrammarRun parenthesised("(upper)`x`");
  // Seven characters is exactly "(upper)", so the expression matches but stops before the
  // backtick.
  EXPECT_EQ(parenthesised.consumed<expr>(), 7);
}

// A missing parameter, parameter type or body is recovered inside the lambda, but an absent return
// type after ":" is not: "(a: ) -> a" yields a tree while "(a): -> a" fails.
TEST(FunctionsTest, Lambdas) {
  struct Case {
    const char* text;
    const char* tree;
  };
  const Case cases[] = {
      {"() -> 1", "(FunctionNode (FunctionParameters) 1)"},
      {"(a, b) -> a + b", "(FunctionNode (FunctionParameters (FunctionParameter a) (FunctionParameter b)) (+ a b))"},
      {"( a , b ) -> a", "(FunctionNode (FunctionParameters (FunctionParameter a) (FunctionParameter b)) a)"},
      {"(a: Number = 1) -> a", "(FunctionNode (FunctionParameters (FunctionParameter a 1 Number)) a)"},
      {"(a,) -> a", "(FunctionNode (FunctionParameters (FunctionParameter a) !\"Missing function parameter e.g name: String\") a)"},
      {"(a) ->", "(FunctionNode (FunctionParameters (FunctionParameter a)) !\"Missing Lambda Expression.\")"},
      {"(a: ) -> a",
       "(FunctionNode (FunctionParameters (FunctionParameter a !\"Missing Type Expression e.g String.\")) a)"},
      {"(a): String -> a", "(FunctionNode (FunctionParameters (FunctionParameter a)) a String)"},
      {"<T>(x: T) -> x", "(FunctionNode (FunctionParameters (FunctionParameter x T)) x (TypeParametersListNode (TypeParameterNode T)))"},
      {"(@A a) -> a", "(FunctionNode (FunctionParameters (FunctionParameter a (AnnotationNode A))) a)"},
      {"(a) -> (b) -> a", "(FunctionNode (FunctionParameters (FunctionParameter a)) (FunctionNode (FunctionParameters (FunctionParameter b)) a))"},
      // Not lambdas: the parenthesised forms take them.
      {"(a)", "a"},
      {"(a): -> a", "failed"},
      {"(a b) -> 1", "failed"},
  };
  for (const Case& c : cases) EXPECT_EQ(treeOf(c.text), c.tree) << c.text;

  ExpressionRun typed("<T>(@A x: T) -> x");
  ASSERT_TRUE(typed.ok());
  auto* function = dynamic_cast<parser::FunctionNode*>(typed.node());
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(spanOf(*function), "[0, 17)");
  // The parameter list starts at its parenthesis, 3, leaving out "<T>", which only the function's
  // own span covers. The parameter on the next line starts at its annotation, 4, and not at the
  // name, 7.
  EXPECT_EQ(spanOf(*function->params()), "[3, 12)");
  EXPECT_EQ(spanOf(*function->params()->paramList().at(0)), "[4, 11)");
}

// "fun f" is read by the header; the function literal starts after the name.
struct functionEntry : whole<functionLiteral, ws> {};

// Inputs fall into three groups: no opening parenthesis is a plain non-match, a list that cannot
// be closed is fatal, and gaps after a closed list are recovered with error nodes.
TEST(FunctionsTest, FunctionLiteralsCommitOnceTheParametersOpen) {
  struct Case {
    const char* text;
    const char* tree;  // or the index where the literal ended when text is left
  };
  const Case cases[] = {
      {"() = 1", "(FunctionNode (FunctionParameters) 1)"},
      {"(a, b: Number = 2): Number = a + b",
       "(FunctionNode (FunctionParameters (FunctionParameter a) (FunctionParameter b 2 Number)) (+ a b) Number)"},
      {"(a): ? = a", "(FunctionNode (FunctionParameters (FunctionParameter a)) a (DynamicReturnTypeNode))"},
      {"(a): = a", "(FunctionNode (FunctionParameters (FunctionParameter a)) a !\"Missing Type Expression e.g String.\")"},
      {"(a) =", "(FunctionNode (FunctionParameters (FunctionParameter a)) !\"Missing Function Body Expression. i.e fun "
                "a(name: String) = 'CV Rock $(a)'\")"},
      {"(a,) = a", "(FunctionNode (FunctionParameters (FunctionParameter a) !\"Missing function parameter e.g name: String\") a)"},
      {"<T>(x: T): T = x",
       "(FunctionNode (FunctionParameters (FunctionParameter x T)) x T (TypeParametersListNode (TypeParameterNode T)))"},
  };
  for (const Case& c : cases) {
    GrammarRun run(c.text);
    run.grammar().setSyntaxVersion(utils::CorvaneVersion(2, 5));
    // A set result means failure, so false is the good outcome. ASSERT leaves the whole test at
    // the first bad row, which keeps node(0) from being read after a failed parse.
    ASSERT_FALSE(run.parse<functionEntry>()) << c.text;
    EXPECT_EQ(sexpr(run.node(0)), c.tree) << c.text;
  }

  // A missing "=" leaves the rest of the text; "==" is no "=".
  for (const char* text : {"(a) a", "(a) == 1", "(a) :: T = a"}) {
    GrammarRun run(text);
    // The literal is run without the whole-input wrapper because text remains after it; a positive
    // count shows that it matched despite the missing separator.
    EXPECT_GT(run.consumed<functionLiteral>(), 0) << text;
    ASSERT_FALSE(run.parse<pegtl::seq<functionLiteral>>()) << text;
    EXPECT_EQ(sexpr(run.node(0)),
              "(FunctionNode (FunctionParameters (FunctionParameter a)) !\"Missing Function Body Separator. i.e fun "
              "a(name: String) = 'CV Rock $(a)'\")")
        << text;
  }
  GrammarRun noParameters("= 1");
  // -1 stands for no match, as opposed to a match that consumed nothing.
  EXPECT_EQ(noParameters.consumed<functionLiteral>(), -1);

  struct Damaged {
    const char* text;
    std::uint32_t position;  // where the parameters end
  };
  // The position is where the list stopped making sense, before any following space: 2 is just
  // after "a" in "(a b) = 1". In "(a,,) = 1" the first comma is still accepted, which moves it to
  // 3.
  for (const Damaged& d : {Damaged{"(a = ) = 1", 2}, Damaged{"(a b) = 1", 2}, Damaged{"(a", 2}, Damaged{"(a,,) = 1", 3}}) {
    const char* text = d.text;
    GrammarRun run(text);
    auto failure = run.parse<functionEntry>();
    ASSERT_TRUE(failure) << text;
    EXPECT_EQ(failure->kind, FailureKind::Fatal) << text;
    EXPECT_EQ(failure->expected, std::vector<std::string>{"missing `)` for the function parameters. fun a() = 1"})
        << text;
    EXPECT_EQ(failure->position.index, d.position) << text;
  }
}

}  // namespace
}  // namespace corvane::grammar
