/*
 * Checks the expression rules from source text to result: most tests parse a short text and
 * compare the printed tree, node spans, or the kind and place of the failure. ExpressionRun serves
 * the tests that look at a finished tree or failure, while GrammarRun is used where a syntax
 * version is set by hand or where the point is how much text the rule consumes. Most tests are
 * tables whose rows carry their text into the assertion message, so a failing row can be told from
 * its neighbours. The last tests bound the cost of nesting by rule depth and rule invocations
 * instead of by clock time.
 */
#include "grammar/Expressions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "parser/ErrorAstNode.h"
#include "parser/annotation/AstNodeAnnotation.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/functions/DoBlockNode.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "support/ExpressionRun.h"

// The operator ladder, the unary forms, the postfix chain and the control expressions.

namespace corvane::grammar {
namespace {

using testgrammar::ExpressionRun;
using testgrammar::GrammarRun;
using testgrammar::spanOf;
using testgrammar::treeOf;

// One row of a tree table: the source text and the exact S-expression its tree must print as. Both
// are string literals, so the pointers stay valid for the whole run.
struct TreeCase {
  const char* text;
  const char* tree;
};

// Uses EXPECT, so one wrong row does not hide the rows after it. The source text is streamed into
// the message because the reported line is the one in this helper, not the row.
void expectTrees(std::initializer_list<TreeCase> cases) {
  for (const TreeCase& c : cases) EXPECT_EQ(treeOf(c.text), c.tree) << c.text;
}

// Each row pins a grouping between two levels or within one. In "a < b == c > d" both comparisons
// close before the equality, giving (== (< a b) (> c d)); in "a < b < c" the same level folds to
// the left. The rows with a comment, a line break or no blanks show that layout does not change
// the grouping: a minus on a new line after an operand is still a subtraction.
TEST(ExpressionsTest, OperatorsFoldToTheLeftByPrecedence) {
  expectTrees({
      {"a", "a"},
      {"a or b or c", "(or (or a b) c)"},
      {"a and b or c and d", "(or (and a b) (and c d))"},
      {"a or(b)", "(or a b)"},
      {"1 + 2 * 3", "(+ 1 (* 2 3))"},
      {"1 * 2 + 3", "(+ (* 1 2) 3)"},
      {"a - b + c", "(+ (- a b) c)"},
      {"a == b != c", "(!= (== a b) c)"},
      {"x!=1", "(!= x 1)"},
      {"p::x!=y", "(!= p::x y)"},
      {"a ~= b", "(~= a b)"},
      {"a < b < c", "(< (< a b) c)"},
      {"a >= b", "(>= a b)"},
      {"a <= b", "(<= a b)"},
      {"a > b", "(> a b)"},
      {"a << b", "(<< a b)"},
      {"a >> b < c", "(< (>> a b) c)"},
      {"a < b == c > d", "(== (< a b) (> c d))"},
      {"x is String and y", "(and (is x String) y)"},
      {"x as Number * 2", "(* (as x Number) 2)"},
      {"x as A as B", "(as (as x A) B)"},
      {"a / b / c", "(/ (/ a b) c)"},
      {"a / // note\n b", "(/ a b)"},
      {"a /* note */ + b", "(+ a b)"},
      {"a\n+ b", "(+ a b)"},
      {"a\n-1", "(- a 1)"},
      {"(1 + 2) * 3", "(* (+ 1 2) 3)"},
      {"a and b == c or d", "(or (and a (== b c)) d)"},
  });
}

// Minus and "not" sit low on the ladder although they are written as prefixes. In "a * -b + c" the
// minus swallows b + c, so the product's right side is (- (+ b c)). A digit directly after the
// minus makes a number literal instead, so "a * -1 + c" keeps the usual order: (+ (* a -1) c).
// Bang takes one value with its selectors, so "!a or b" negates only a.
TEST(ExpressionsTest, MinusAndNotTakeAWholeOrExpressionWhileBangTakesOneValue) {
  expectTrees({
      {"-x", "(- x)"},
      {"-a + b", "(- (+ a b))"},
      {"-a or b", "(- (or a b))"},
      {"a * -b + c", "(* a (- (+ b c)))"},
      {"a * -1 + c", "(+ (* a -1) c)"},
      {"-1", "-1"},
      {"-1.5", "-1.5"},
      {"- -x", "(- (- x))"},
      {"-(1)", "(- 1)"},
      {"!a or b", "(or (! a) b)"},
      {"! a", "(! a)"},
      {"!a.b", "(! (safe (. a b)))"},
      {"not a or b", "(not (or a b))"},
      {"not (x)", "(not x)"},
      {"not\nx", "(not x)"},
      {"-a.b", "(- (safe (. a b)))"},
  });
}

TEST(ExpressionsTest, NotIsMarkedAsTheDeprecatedWordAndBangAsExclamation) {
  ExpressionRun word("not a");
  ASSERT_TRUE(word.ok());
  auto* node = word.node();
  // Asserted before the next line dereferences the annotation; an EXPECT here would let a missing
  // annotation crash the test binary.
  ASSERT_NE(node->annotation<parser::BooleanNotTypeAnnotation>(), nullptr);
  // Compares addresses, not contents: the annotation has to refer to the very object that
  // NotType::Word() returns, so a copy of it would fail here.
  EXPECT_EQ(&node->annotation<parser::BooleanNotTypeAnnotation>()->notType(), &parser::NotType::Word());
  ASSERT_NE(node->annotation<parser::DeprecatedAnnotation>(), nullptr);
  EXPECT_EQ(node->annotation<parser::DeprecatedAnnotation>()->since(), "2.2.0");
  EXPECT_EQ(spanOf(*node), "[0, 5)");

  ExpressionRun bang("!a");
  ASSERT_TRUE(bang.ok());
  EXPECT_EQ(&bang.node()->annotation<parser::BooleanNotTypeAnnotation>()->notType(), &parser::NotType::Exclamation());
  // Both spellings print different operators but could still share annotations by mistake; the
  // deprecation mark belongs to the word alone.
  EXPECT_EQ(bang.node()->annotation<parser::DeprecatedAnnotation>(), nullptr);
}

// A pair outside braces gets a kv node around it, while the members of {a: 1, b: 2} sit directly
// in the obj. The value side takes a whole expression, so "a: b: c" nests to the right. A trailing
// "if" after a parenthesised pair becomes the pair's third child, and "a::b" stays one qualified
// name because the double colon is not a pair separator.
TEST(ExpressionsTest, AKeyValuePairIsAnObjectWhereverAValueStands) {
  expectTrees({
      {"a: 1", "(kv (: a 1))"},
      {"a: b: c", "(kv (: a (kv (: b c))))"},
      {"a: 1 + 2", "(kv (: a (+ 1 2)))"},
      {"\"a\": 1", "(kv (: \"a\" 1))"},
      {"{a: 1, b: 2}", "(obj (: a 1) (: b 2))"},
      {"[a: 1, 2]", "(ArrayNode (kv (: a 1)) 2)"},
      {"f(a: 1)", "(call f (kv (: a 1)))"},
      {"x default a: 1", "(default x (kv (: a 1)))"},
      {"a::b", "a::b"},
      {"(k): 1", "(kv (: (DynamicKeyNode k) 1))"},
      {"(a: 1) if c", "(kv (: a 1 c))"},
      {"(a: 1) if (c)", "(kv (: a 1 c))"},
      {"(x + 1)", "(+ x 1)"},
  });
}

// The wrapper goes once around the finished chain, not around each selector: "a.b.c" prints a
// single safe node. A closing ! or ? replaces it with unsafe or exists. A plain call such as f(1)
// gets no wrapper, but a second call on its result makes a chain, so "f(1)(2)" does. Operators
// stay outside: "a.b + 1" wraps only the left operand.
TEST(ExpressionsTest, EverySelectorChainGetsTheNullSafeWrapperByDefault) {
  expectTrees({
      {"a.b", "(safe (. a b))"},
      {"a.b.c", "(safe (. (. a b) c))"},
      {"a.b!", "(unsafe (. a b))"},
      {"a.b?", "(exists (. a b))"},
      {"a[0]", "(safe ([] a 0))"},
      {"a .b", "(safe (. a b))"},
      {"f(1)", "(call f 1)"},
      {"f (1, 2)", "(call f 1 2)"},
      {"f(1)(2)", "(safe (call (call f 1) 2))"},
      {"a.b(1)", "(safe (call (. a b) 1))"},
      {"a.b + 1", "(+ (safe (. a b)) 1)"},
      {"a.b != 1", "(!= (safe (. a b)) 1)"},
      {"(a).b", "(safe (. a b))"},
  });
}

// An unknown name between two operands is read as an infix function. "a b c d" shows the
// consequence: a, b and c form the call (infix b a c), then d is taken as the next function name,
// and as no operand follows it the tree carries a missing-expression placeholder. The operand on
// the right is a full operator expression, so "a default b or c" keeps (or b c) together.
TEST(ExpressionsTest, ThePostfixChainFoldsToTheLeft) {
  expectTrees({
      {"a default b", "(default a b)"},
      {"a default b default c", "(default (default a b) c)"},
      {"a default b or c", "(default a (or b c))"},
      {"a f b", "(infix f a b)"},
      {"a f b g c", "(infix g (infix f a b) c)"},
      {"a b c d", "(infix d (infix b a c) !\"Missing Expression\")"},
      {"a ++ b", "(infix ++ a b)"},
      {"a -- b", "(infix -- a b)"},
      {"a f b + c", "(infix f a (+ b c))"},
      {"a <~ b", "(<~ a b)"},
      {"a <~ b default c", "(default (<~ a b) c)"},
      {"a match b", "(infix match a b)"},
      {"a update b", "(infix update a b)"},
      {"a update {}", "(infix update a (obj))"},
      {"a default b match {}", "(match (default a b) (cases))"},
      {"a match { else -> 1 } default 2", "(default (match a (cases (else $ 1))) 2)"},
      {"$ f $$", "(infix f $ $$)"},
  });
}

TEST(ExpressionsTest, InfixTypeArgumentsNeedVersionTwoFive) {
  // The type arguments print after the two operands although they are written before the second
  // one.
  EXPECT_EQ(ExpressionRun("a f <String> b").tree(), "(infix f a b <String>)");
  // Below 2.5, and with no version, "<" is where the right operand should start: the operand is
  // missing and the call ends before "<".
  for (std::optional<utils::CorvaneVersion> version : {std::optional(utils::CorvaneVersion(2, 4)),
                                                       std::optional<utils::CorvaneVersion>()}) {
    // A GrammarRun is needed here because the version has to be set, or left unset, before the
    // rule runs. The expected 4 is the length of "a f " including its last blank: the rule still
    // succeeds, but stops in front of the "<".
    GrammarRun run("a f <String> b");
    if (version) run.grammar().setSyntaxVersion(*version);
    EXPECT_EQ(run.consumed<expr>(), 4);
  }
}

// The else branch takes a whole expression, so "else 2 + 3" keeps the sum inside the if. The
// separator line of a do block may also stand on the same line as its directives. Doubled
// parentheses leave no node in the printed tree.
TEST(ExpressionsTest, ControlExpressions) {
  expectTrees({
      {"if (c) a else b", "(if c a b)"},
      {"if(c)a else b", "(if c a b)"},
      {"if (c) 1 else 2 + 3", "(if c 1 (+ 2 3))"},
      {"if (c) a else if (d) e else f", "(if c a (if d e f))"},
      {"unless (c) a else b", "(unless c a b)"},
      {"???", "(UndefinedExpressionNode)"},
      {"do { a }", "(DoBlockNode (HeaderNode) a)"},
      {"do {\n  var x = 1\n  ---\n  x\n}", "(DoBlockNode (HeaderNode (VarDirective x 1 public)) x)"},
      {"using (a = 1, b = 2) a + b",
       "(UsingNode (UsingVariableAssignments (UsingVariableAssignment a 1) (UsingVariableAssignment b 2)) (+ a b))"},
      {"do { var x = 1 --- x }", "(DoBlockNode (HeaderNode (VarDirective x 1 public)) x)"},
      {"((x))", "x"},
  });
  // Names that share the keywords' first letters are plain operands.
  expectTrees({
      {"iff", "iff"},     {"i + 1", "(+ i 1)"}, {"ifx", "ifx"},     {"nothing", "nothing"}, {"no", "no"},
      {"n * 2", "(* n 2)"}, {"usin", "usin"},   {"unles", "unles"}, {"unlessx", "unlessx"}, {"u", "u"},
      {"dox", "dox"},     {"d", "d"},           {"user", "user"},   {"index", "index"},
  });
}

// Runs the constructs together on one realistic body, where a change in how one rule ends would
// show up in the next.
TEST(ExpressionsTest, AMappingScriptBody) {
  const char* text = R"(
    payload.items map (item, index) -> {
      id: item.id as Number,
      name: upper(item.name) default "none",
      kind: item.kind match {
        case "a" -> 1
        case k if k startsWith "b" -> 2 // prefixed
        else -> -1
      },
      first: index == 0 and not item.hidden
    } update {
      case .id -> $ + 1
    })";
  // The update belongs to the function's body, not to the result of map: the arrow takes
  // everything after it, so (update (obj ...) ...) is nested inside the FunctionNode. In the same
  // way "and not item.hidden" ends up under the "and" as a not over the selector chain, and the
  // "// prefixed" note leaves no trace.
  EXPECT_EQ(treeOf(text),
            "(infix map (safe (. payload items)) (FunctionNode (FunctionParameters (FunctionParameter item) "
            "(FunctionParameter index)) (update (obj (: id (as (safe (. item id)) Number)) (: name (default (call upper "
            "(safe (. item name))) \"none\")) (: kind (match (safe (. item kind)) (cases (lit $ \"a\" 1) (when k (infix "
            "startsWith k \"b\") 2) (else $ -1)))) (: first (and (== index 0) (not (safe (. item hidden)))))) (cases "
            "(case $ $$ .id (+ $ 1))))))");
}

// The traced run (made after a failure) accepts what the normal run accepts.
TEST(ExpressionsTest, TracedAndNormalRunsAgree) {
  // One text for each family of forms: operators, annotations, control expressions, lambdas,
  // patterns and update cases. A new form with its own look-ahead deserves a row here.
  for (const char* text : {"a * -b + c", "not a or b", "x is String and y", "a b c d", "@A x default y",
                           "if (c) a else b", "do { var x = 1 --- x }", "using (a = 1) a", "(k): 1", "(a: 1) if c",
                           "f<String>(1)(2).b!", "upper`a$(x)`", "<T>(x: T = 1): T -> x",
                           "x match { case s if (s) -> 1 case [h ~ t] -> h else v -> v }",
                           "x update { case (v, i) at .a[0].@b! if (v) -> v }", "a <~ {k: [1, 2]}"}) {
    GrammarRun run(text);
    run.grammar().setSyntaxVersion(utils::CorvaneVersion(2, 5));
    // The whole text must be taken, so its size is the expected end. Size counts bytes while the
    // grammar counts UTF-16 units; the two agree only because these texts are plain ASCII, and a
    // row with other characters would need another expected value.
    EXPECT_EQ(run.consumed<expr>(), static_cast<std::int32_t>(std::string(text).size())) << text;
  }
}

TEST(ExpressionsTest, ABlockWithoutDirectivesHasAnInjectedEmptyHeader) {
  ExpressionRun run("do { a }");
  auto* block = dynamic_cast<parser::DoBlockNode*>(run.node());
  // The cast also checks that the block is the root itself: a wrapper around it would give null
  // here.
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(block->header()->directives().empty());
  // The mark is what tells this header from one that was written in the source, since both would
  // print as a HeaderNode.
  EXPECT_TRUE(block->header()->isAnnotatedWith<parser::InjectedNodeAnnotation>());
  EXPECT_EQ(spanOf(*block), "[0, 8)");
}

// The first error placeholder under `node`, depth first.
const parser::AstNode* firstError(const parser::AstNode* node) {
  // Uses its own stack instead of recursion, so the walk does not depend on the depth of the tree.
  std::vector<const parser::AstNode*> stack{node};
  while (!stack.empty()) {
    const parser::AstNode* at = stack.back();
    stack.pop_back();
    // Tested before the children are collected, so a placeholder is returned ahead of anything
    // below it.
    if (dynamic_cast<const parser::ErrorAstNode*>(at)) return at;
    std::vector<const parser::AstNode*> children;
    at->forEachChild([&](parser::AstNode* child) { children.push_back(child); });
    // Pushed in reverse so that the first child is popped next. With children x and y the stack
    // holds y, x and x is visited first, which is what makes the result the first error in child
    // order.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return nullptr;
}

TEST(ExpressionsTest, EachMissingPieceGivesItsMessageWhereItIsMissing) {
  struct Case {
    const char* text;
    const char* message;
    const char* errorSpan;
    const char* nodeSpan;  // of the whole expression
  };
  // The span tells where the gap is. With nothing after the operator it is empty at the end of the
  // text: "a or" gives [4, 4). With blanks it covers them: "a or " gives [4, 5), and the enclosing
  // node then stretches to 5 as well. In "f(,)" the reported gap is the one after the comma, at 3.
  // For "()" the placeholder is the whole expression, so both spans are [1, 1).
  const Case cases[] = {
      {"a or", "Missing Boolean Expression", "[4, 4)", "[0, 4)"},
      {"a or ", "Missing Boolean Expression", "[4, 5)", "[0, 5)"},
      {"a and ", "Missing Boolean Expression", "[5, 6)", "[0, 6)"},
      {"a ==", "Missing Expression", "[4, 4)", "[0, 4)"},
      {"a != ", "Missing Expression", "[4, 5)", "[0, 5)"},
      {"a ~=", "Missing Expression", "[4, 4)", "[0, 4)"},
      {"a <", "Missing Expression", "[3, 3)", "[0, 3)"},
      {"a >", "Missing Expression", "[3, 3)", "[0, 3)"},
      {"a <=", "Missing Expression", "[4, 4)", "[0, 4)"},
      {"a >=", "Missing Expression", "[4, 4)", "[0, 4)"},
      {"a +", "Missing addition expression.", "[3, 3)", "[0, 3)"},
      {"a -", "Missing minus expression.", "[3, 3)", "[0, 3)"},
      {"a >>", "Missing Shift Expression.", "[4, 4)", "[0, 4)"},
      {"a <<", "Missing Shift Expression.", "[4, 4)", "[0, 4)"},
      {"a *", "Missing multiplication expression.", "[3, 3)", "[0, 3)"},
      {"a / ", "Missing Division Expression.", "[3, 4)", "[0, 4)"},
      {"a is ", "Missing Type Expression e.g String.", "[4, 5)", "[0, 5)"},
      {"a as\n", "Missing Type Expression e.g String.", "[4, 5)", "[0, 5)"},
      {"not ", "Missing Boolean Expression", "[3, 4)", "[0, 4)"},
      {"(not )", "Missing Boolean Expression", "[4, 5)", "[1, 5)"},
      {"a default", "Missing default expression.", "[9, 9)", "[0, 9)"},
      {"a f", "Missing Expression", "[3, 3)", "[0, 3)"},
      {"a <~ ", "Missing metadata expression.", "[4, 5)", "[0, 5)"},
      {"if (c) a", "Missing Else", "[8, 8)", "[0, 8)"},
      {"if () a else b", "Missing If Condition Expression", "[4, 4)", "[0, 14)"},
      {"if (c) else b", "Missing If Body Expression", "[6, 7)", "[0, 13)"},
      {"if (c) a else", "Missing else Expression", "[13, 13)", "[0, 13)"},
      {"unless () a else b", "Missing Unless Condition Expression", "[8, 8)", "[0, 18)"},
      {"unless (c) else b", "Missing Unless Body Expression", "[10, 11)", "[0, 17)"},
      {"unless (c) a", "Missing Else expression", "[12, 12)", "[0, 12)"},
      {"do { var a = 1 }", "Missing Do Block Expression ie. do {\n var a = 1 \n --- \n a }", "[14, 15)", "[0, 16)"},
      {"do { }", "Missing Body Expression. i.e cv 2.0\n --- \n true", "[4, 5)", "[0, 6)"},
      {"()", "Missing Expression.", "[1, 1)", "[1, 1)"},
      {"f(1, )", "Missing Parameter Expression", "[4, 5)", "[0, 6)"},
      {"f(,)", "Missing Parameter Expression", "[3, 3)", "[0, 4)"},
  };
  for (const Case& c : cases) {
    ExpressionRun run(c.text);
    ASSERT_TRUE(run.ok()) << c.text;
    const parser::AstNode* error = firstError(run.node());
    ASSERT_NE(error, nullptr) << c.text;
    EXPECT_EQ(dynamic_cast<const parser::ErrorAstNode*>(error)->literalValue(), c.message) << c.text;
    // Placeholders carry the same mark as other nodes that have no source text, so code that skips
    // injected nodes skips them too.
    EXPECT_TRUE(error->isAnnotatedWith<parser::InjectedNodeAnnotation>()) << c.text;
    EXPECT_EQ(spanOf(*error), c.errorSpan) << c.text;
    EXPECT_EQ(spanOf(*run.node()), c.nodeSpan) << c.text;
  }
  // The missing-token node of a missing else names the token.
  ExpressionRun noElse("if (c) a");
  // A missing "else" has its own node class, unlike a missing operand; the cast fails if the rule
  // falls back to the general placeholder.
  auto* token = dynamic_cast<const parser::MissingTokenErrorAstNode*>(firstError(noElse.node()));
  ASSERT_NE(token, nullptr);
  EXPECT_EQ(token->literalValue(), "Missing Else");
}

TEST(ExpressionsTest, NodesStartAtTheirLeftOperandOrItsParentheses) {
  struct Case {
    const char* text;
    const char* span;
  };
  // A binary node starts at the outermost parenthesis of its left operand, so "((a)) + b" begins
  // at 0. Parentheses around the whole text do not count towards the node itself: "(1 + 2)" gives
  // [1, 6), the sum without its brackets.
  const Case cases[] = {
      {"a + b", "[0, 5)"},
      {"(a) + b", "[0, 7)"},
      {"((a)) + b", "[0, 9)"},
      {"(a + b) * c", "[0, 11)"},
      {"a or b or c", "[0, 11)"},
      {"(a) default b", "[0, 13)"},
      {"((a)) default b", "[0, 15)"},
      {"(a) f b", "[0, 7)"},
      {"((a)) f b", "[1, 9)"},  // an infix call starts at the innermost parentheses
      {"-x + y", "[0, 6)"},
      {"a f b ", "[0, 5)"},  // the chain gives back the blanks after it
      {"(1 + 2)", "[1, 6)"},
  };
  for (const Case& c : cases) {
    ExpressionRun run(c.text);
    ASSERT_TRUE(run.ok()) << c.text;
    EXPECT_EQ(spanOf(*run.node()), c.span) << c.text;
  }
  // Parentheses leave one mark each, innermost first, on the inner node.
  ExpressionRun twice("((x))");
  auto marks = twice.node()->annotationsBy<parser::EnclosedMarkAnnotation>();
  // Asserted before the marks are indexed below. The first mark starts at 1, the inner
  // parenthesis, and the second at 0; its end, 5, is exclusive and equals the length of "((x))".
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0]->location()->startPosition()->index(), 1);
  EXPECT_EQ(marks[1]->location()->startPosition()->index(), 0);
  EXPECT_EQ(marks[1]->location()->endPosition()->index(), 5);
  // An infix call's arguments span from its first to its last argument.
  ExpressionRun infix("(a) f b");
  auto* call = dynamic_cast<parser::FunctionCallNode*>(infix.node());
  ASSERT_NE(call, nullptr);
  EXPECT_TRUE(call->isAnnotatedWith<parser::InfixNotationFunctionCallAnnotation>());
  // The arguments start at 1, on the a itself, while the call node starts at 0 on its parenthesis.
  // The two nodes therefore do not share a start even though a is the first thing in both.
  EXPECT_EQ(spanOf(*call->args()), "[1, 7)");
}

TEST(ExpressionsTest, AnnotationsGoToTheWholeChainInSourceOrder) {
  // An annotation without arguments ends its sequence, so the first one has an empty list.
  ExpressionRun run("@A() @B x default y");
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run.tree(), "(default x y)");
  const parser::AnnotationNodes* annotations = parser::codeAnnotationsOf(run.node());
  // Checked before the first use of the list, which is a pointer and would be null if the
  // annotations had gone to an inner node such as x instead of the default call.
  ASSERT_NE(annotations, nullptr);
  ASSERT_EQ(annotations->size(), 2u);
  EXPECT_EQ((*annotations)[0]->name()->name(), "A");
  EXPECT_EQ((*annotations)[1]->name()->name(), "B");
  // The span includes the annotations: the node begins at the first @, not at x.
  EXPECT_EQ(spanOf(*run.node()), "[0, 19)");
}

// Where a rule leaves the text it does not take.
TEST(ExpressionsTest, TextNoRuleTakesIsLeftForTheCaller) {
  struct Case {
    const char* text;
    std::int32_t end;
  };
  // The end is the count of units consumed, and -1 means the rule did not match at all. "a <~ b +
  // c" stops at 6, right after b, and leaves " + c" to the caller. "(a: 1) ifx" consumes all 10
  // units, since ifx becomes an infix call whose right operand is missing, which is not a failure.
  const Case cases[] = {
      {"a / /x/", 1},        // "/" then "/" is no division
      {"a <~ b + c", 6},     // the metadata operand is a unary expression
      {"a internal b", 1},   // "internal" names no infix function
      {"a f `x`", 1},        // a back-tick after the name
      {"a ", 1},             // blanks after the last operand
      {"a.b ?", 3},          // a modifier must touch the chain
      {"f(1)!", 4},
      {"ifx", 3},            // a name, not the keyword
      {"notx", 4},
      {"- 1", -1},           // neither a unary minus nor a number
      {"--x", 3},            // a name
      {"??", -1},
      {"(a: 1) ifx", 10},    // no condition: an infix call of ifx
      {"unless c", -1},
  };
  for (const Case& c : cases) {
    GrammarRun run(c.text);
    // Set to 2.5 so that no row stops early merely because a construct is not enabled.
    run.grammar().setSyntaxVersion(utils::CorvaneVersion(2, 5));
    EXPECT_EQ(run.consumed<expr>(), c.end) << c.text;
  }
}

TEST(ExpressionsTest, HardFailuresStopAtTheirPosition) {
  struct Case {
    const char* text;
    FailureKind kind;
    std::uint32_t position;
    const char* expected;  // one of the expected items
  };
  // Fatal rows are those where the construct is already certain and one token has to follow, so
  // there is one readable item. Syntax rows list whatever could stand there. The position is where
  // that token was looked for: "f(a 1)" fails at 3, on the blank after a, while "if c" fails at 3
  // on the c, after its blank.
  const Case cases[] = {
      {"if c", FailureKind::Fatal, 3, "'(' for the if expression."},
      {"if (c", FailureKind::Fatal, 5, "')' for the if expression."},
      {"(1 + 2", FailureKind::Fatal, 6, "')' for the enclosed expression."},
      {"do { a", FailureKind::Fatal, 6, "'}' for the do block"},
      {"f(1", FailureKind::Fatal, 3, "')' for the function call."},
      {"f(a 1)", FailureKind::Fatal, 3, "')' for the function call."},
      {"f(a,,b)", FailureKind::Fatal, 4, "')' for the function call."},
      {"do 1", FailureKind::Syntax, 3, "{"},
      {"using 1", FailureKind::Syntax, 6, "parenStart"},
      {"(k):", FailureKind::Syntax, 4, "Expression"},
  };
  for (const Case& c : cases) {
    ExpressionRun run(c.text);
    // Must hold before run.failure() is dereferenced in the lines below.
    ASSERT_FALSE(run.ok()) << c.text;
    EXPECT_EQ(run.failure()->kind, c.kind) << c.text;
    EXPECT_EQ(run.failure()->position.index, c.position) << c.text;
    const auto& expected = run.failure()->expected;
    EXPECT_NE(std::find(expected.begin(), expected.end(), c.expected), expected.end()) << c.text;
    if (run.failure()->kind == FailureKind::Fatal) {
      // Alternatives tried earlier must not leak into the report of a fatal failure; for a syntax
      // failure several items are normal, so the count is not checked there.
      EXPECT_EQ(expected.size(), 1u) << c.text;
    }
  }
}

TEST(ExpressionsTest, LongChainsAndDeepNestingAreBounded) {
  // A left-folded chain costs no depth.
  std::string chain = "a";
  // Appends 20000 operators to the first operand, so the left spine holds exactly that many nodes.
  for (int i = 0; i < 20000; ++i) chain += " + a";
  ExpressionRun sum(chain);
  ASSERT_TRUE(sum.ok());
  int depth = 0;
  // Walks down the left operands until it meets a node that is not binary, the innermost a.
  // Reaching 20000 proves both that the fold is to the left and that no operator was lost.
  for (parser::AstNode* at = sum.node(); auto* op = dynamic_cast<parser::BinaryOpNode*>(at); at = op->lhs()) ++depth;
  EXPECT_EQ(depth, 20000);

  // Nesting ends in a located failure, never a stack overflow.
  for (const char* open : {"(", "- ", "not ", "[", "a: ", "f(", "if (c) 1 else "}) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += open;
    text += "x";
    ExpressionRun deep(text);
    ASSERT_FALSE(deep.ok()) << open;
    EXPECT_EQ(deep.failure()->kind, FailureKind::TooDeep) << open;
    EXPECT_FALSE(deep.failure()->message.empty()) << open;
    EXPECT_GT(deep.failure()->position.index, 0u) << open;
  }
}

// Every nesting form costs time in proportion to its depth: no form is read again and again.
TEST(ExpressionsTest, NestingCostsTimeInProportionToItsDepth) {
  // A nesting form, written as the text put before and after the innermost x. Forms that open on
  // the left only have an empty close.
  struct Nest {
    const char* open;
    const char* close;
  };
  const Nest nests[] = {{"(", ")"},        {"[", "]"},         {"{a: ", "}"},      {"f(", ")"},
                        {"a: ", ""},       {"\"$(", ")\""},  {"(a) -> ", ""},    {"if (c) ", " else d"},
                        {"(a: ", ")"},     {"(k): ", ""},      {"[(", ")]"},       {"do { ", " }"},
                        {"a.b(", ")"},     {"x match { case 1 -> ", " }"},   {"x update { case .a -> ", " }"}};
  for (const Nest& n : nests) {
    // Counts rule invocations at 40 and at 80 levels. A count does not vary with the machine or
    // its load as a time would.
    std::uint64_t invocations[2] = {};
    for (int k = 0; k < 2; ++k) {
      std::string text;
      for (int i = 0; i < 40 * (k + 1); ++i) text += n.open;
      text += "x";
      for (int i = 0; i < 40 * (k + 1); ++i) text += n.close;
      ExpressionRun run(text);
      ASSERT_TRUE(run.ok()) << text;
      invocations[k] = run.grammar().ruleInvocations();
    }
    // Doubling the depth should about double the work, and 2.2 leaves a little room for fixed
    // costs. If the count grew with the square of the depth the ratio would be near 4, and a rule
    // that reads its inner text twice per level would multiply it far beyond that.
    EXPECT_LT(static_cast<double>(invocations[1]), 2.2 * static_cast<double>(invocations[0])) << n.open;
  }
}

// The depth limit stops the normal run at the same rule whichever way the levels are read: for
// each nesting, the smallest limit that parses the text and where the run stops one level short.
TEST(ExpressionsTest, DepthLimitStopsTheSameTextAtTheSamePlace) {
  struct Case {
    const char* text;
    std::uint32_t leastDepth;
    std::uint32_t stopsAt;       // with the limit one level short
    std::uint32_t stopsHalfway;  // with half the least limit
  };
  // The numbers are exact, so adding or removing a rule on the path to an operand moves them. A
  // bare x needs 19 levels and "((x))" needs 59, so its two pairs of parentheses cost 40. When a
  // change shifts many rows by a similar amount, the path got longer or shorter; when only stopsAt
  // or stopsHalfway moves, the levels are spent in another order.
  const Case cases[] = {
      {"x", 19, 0, 0},
      {"a + b * c", 40, 8, 3},
      {"((x))", 59, 2, 1},
      {"- - x", 41, 4, 2},
      {"not not x", 41, 8, 4},
      {"[[x]]", 65, 2, 1},
      {"f(g(x))", 73, 4, 2},
      {"a: b: x", 59, 6, 3},
      {"if (c) 1 else if (d) 2 else x", 65, 23, 4},
      {"x match { case 1 -> y match { case 2 -> z } }", 71, 40, 20},
      {"@A x", 21, 3, 0},
      {"(@A x) default y", 41, 4, 0},
      {"/* c */ x", 19, 8, 8},
      {"x /* c */ + y", 32, 0, 0},
      {"[a /* c */, b]", 55, 1, 1},
      {"a /* c */ / b", 33, 10, 0},
      {"{k: x // c\n}", 59, 4, 4},
      {"2 /** d */ + x", 32, 13, 0},
      {"a.b[c](d) default e f g", 50, 7, 1},
      {"\"s $(t) $(u)\"", 50, 5, 0},
      {"\"a $(\"b $('c $(d)')\")\" ++ x", 112, 15, 5},
      {"['s\\n $(t)': 1]", 73, 8, 1},
      {"(x) -> {k: (y) -> [z]}", 105, 19, 11},
      {"x is String", 35, 5, 0},
      {"x as Number + 1", 35, 5, 0},
      {"!x", 23, 1, 0},
      {"do { x }", 39, 5, 5},
      {"(x: String) -> x", 43, 4, 1},
      {"x is String default y", 35, 5, 0},
      {"[x is Number, y as a::B]", 65, 19, 1},
      {"x match { case k is String -> k }", 46, 30, 15},
      {"x is String {a: 1}", 60, 16, 5},
      {"x is Array<String>", 49, 11, 5},
      {"x is Nope.f", 39, 10, 2},
      {"[x, 1]", 50, 4, 1},
      {"[y, [x, 1]] * 2", 80, 8, 1},
      {"(x, y) -> [x, y]", 67, 14, 10},
      {"{a: x, b: [y, 1]}", 84, 14, 4},
      {"f(x, 1) + 2 * y", 49, 5, 1},
      {"x > y", 33, 4, 0},
      {"a + b - c * d + [e]", 55, 17, 4},
      {"a < b <= c >= d > 1e3", 67, 7, 4},
      {"a == b != (c) ~= d", 54, 11, 5},
      {"f(x, [y, 1], {a: z})", 79, 9, 2},
      {"if (a) b * c else d.e", 50, 20, 4},
      {"a != b ~= (c)", 54, 11, 5},
      {"a >> b > c - (d)", 61, 14, 5},
      {"(a) / b * c", 39, 1, 0},
      {"do { fun f(x, y) = x --- f(1, 2) }", 71, 30, 9},
      {"do { fun f() = 1 --- 1 }", 67, 17, 9},
      {"do { fun f(a, b, c) = [a] --- 1 }", 78, 23, 11},
      {"do { fun f(x) = do { fun g(y) = y --- g(x) } --- f(1) }", 104, 40, 16},
      {"if (x > y) x * 2 + y else {a: x, b: [y, 2]}", 102, 40, 30},
      {"if (a) b else [if (c) d else e]", 88, 24, 9},
      {"[if ((a)) b else c]", 78, 6, 1},
  };
  for (const Case& c : cases) {
    std::uint32_t least = 1;
    ParseOptions options;
    // Tries the limits upwards from 1 instead of halving the range, so the result is the smallest
    // limit that works even if success were not steady above it.
    for (;; ++least) {
      // Ends the search with a failed assertion for a text that does not parse at any limit, such
      // as a mistyped row, where the loop would otherwise run on.
      ASSERT_LT(least, 5000u) << c.text;
      options.maxRuleDepth = least;
      if (ExpressionRun(c.text, utils::CorvaneVersion(2, 5), options).ok()) break;
    }
    options.maxRuleDepth = least - 1;
    ExpressionRun limited(c.text, utils::CorvaneVersion(2, 5), options);
    ASSERT_FALSE(limited.ok()) << c.text;
    EXPECT_EQ(limited.failure()->kind, FailureKind::TooDeep) << c.text;
    // Integer division: for "x" with a least limit of 19 this is 9. For "[[x]]" the limits tried
    // are 64, which stops at 2 on the x, and 32, which stops at 1 on the inner bracket.
    options.maxRuleDepth = least / 2;
    ExpressionRun halfway(c.text, utils::CorvaneVersion(2, 5), options);
    ASSERT_FALSE(halfway.ok()) << c.text;
    EXPECT_EQ(halfway.failure()->kind, FailureKind::TooDeep) << c.text;
    // Compared only after both limited runs have been seen to fail, so a wrong number in the table
    // is reported together with the two positions, which lets a row be corrected in one go.
    EXPECT_EQ(least, c.leastDepth) << c.text;
    EXPECT_EQ(limited.failure()->position.index, c.stopsAt) << c.text;
    EXPECT_EQ(halfway.failure()->position.index, c.stopsHalfway) << c.text;
  }
}

}  // namespace
}  // namespace corvane::grammar
