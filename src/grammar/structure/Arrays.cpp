// Array constructors: empty arrays, elements with conditional ones, trailing commas, head-tail.

#include "grammar/Expressions.h"
#include "grammar/Foundations.h"
#include "grammar/literals/ExpressionLiterals.h"
#include "grammar/structure/StructureRules.h"
#include "grammar/structure/Structures.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/structure/ArrayNode.h"

namespace corvane::grammar {

namespace {

Value createEmptyArray(Grammar& grammar) {
  return static_cast<parser::AstNode*>(grammar.make<parser::ArrayNode>(parser::AstNodes{}));
}

Value createHeadTailNode(Grammar& grammar, Value head, Value tail) {
  return static_cast<parser::AstNode*>(grammar.make<parser::HeadTailArrayNode>(requireNode(head), requireNode(tail)));
}
Value createConditionalArrayElement(Grammar& grammar, Value value, Value condition) {
  return static_cast<parser::AstNode*>(grammar.make<parser::ConditionalNode>(requireNode(value), requireNode(condition)));
}

// "(" value ")", a blank, "if", then (behind a cut) the condition.
struct conditionalArrayElement
    : named<"Conditional Element<'('Expr')' 'if' '(' Expr ')'>", pushPosition, parenStart, expr, parenEnd, fws, ifKeyword,
            commit<conditionAfterIf<expr>>, reduce<2, &createConditionalArrayElement>, injectPosition> {};
struct arrayElementForms : pegtl::sor<conditionalArrayElement, expr> {};
// The forms, in their level: the normal run tries the conditional one only at "(", where it may
// start (elsewhere it fails at the element's first character, and the expression's levels go
// deeper there than its own).
struct arrayElement {
  using rule_t = arrayElement;
  using subs_t = pegtl::type_list<arrayElementForms>;
  static constexpr bool corvane_nonterminal = true;

  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    if (state.tracing() || (!in.empty() && *in.current() == '(')) {
      return pegtl::normal<arrayElementForms>::template match<A, M, Action, Ctrl>(in, state);
    }
    state.noteReach(state.offsetOf(in.current()));
    return Ctrl<expr>::template match<A, M, Action, Ctrl>(in, state);
  }
};

struct emptyArray : named<"Empty Array", squareBracketEnd, push<&createEmptyArray>> {};
// The first element on top: "," and one or more further elements (else an absent value), an
// optional trailing comma, "]".
struct arrayElements
    : named<"Array Elements",
            pegtl::sor<pegtl::seq<commaSep, collect<pegtl::list<arrayElement, commaSep>, &createNodeList>>,
                       push<&detail::absentValue>>,
            trailing_comma<commaSep>, expect<"']' or ',' for the array expression.", squareBracketEnd>,
            reduce<3, &createListNode<parser::ArrayNode>>> {};
struct tailArray
    : named<"Head ~ Tail", tilde, pegtl::sor<expr, missingExpression<"missing tail expression. i.e [1 ~ something()]">>,
            expect<"missing `]` for the Head Tail array expression i.e [1 ~ something()].", squareBracketEnd>,
            reduce<2, &createHeadTailNode>> {};
struct arrayExpression : named<"Array", arrayElement, commit<pegtl::sor<tailArray, arrayElements>>> {};
struct arrayRule
    : named<"Array", pushPosition, squareBracketOpen,
            commit<pegtl::sor<emptyArray, arrayExpression,
                              missingToken<"missing `]` for closing the array expression. i.e [1] or [1 ~ something()]", "]">>>,
            injectPosition> {};
// Read once per position: a conditional element that turns out to be a plain one reads its
// parenthesised text a second time, arrays inside it included.
struct arrayBody : pegtl::seq<memo<arrayRule>, reduce<1, &detail::handOutCopy>> {};

}  // namespace

CORVANE_GRAMMAR_DEFINE(array, Grammar, pegtl::nothing, arrayBody)

}  // namespace corvane::grammar
