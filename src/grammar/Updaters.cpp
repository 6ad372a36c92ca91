// The case block of an update expression and its paths.

#include "grammar/Documents.h"
#include "grammar/Expressions.h"
#include "grammar/Foundations.h"
#include "grammar/literals/ExpressionLiterals.h"
#include "grammar/structure/Structures.h"
#include "parser/ast/updates/UpdateNode.h"
#include "parser/ast/variables/NameIdentifier.h"

namespace corvane::grammar {

namespace {

// Stands in for the value name when a case writes none, so updateArg leaves two names on the value
// stack whichever form it reads.
Value dollarName(Grammar& grammar) { return static_cast<parser::AstNode*>(grammar.dollarName()); }
// Fills the index name both for `name at` and for a case without names; only `(value, index) at`
// supplies its own.
Value dollarDollarName(Grammar& grammar) {
  return static_cast<parser::AstNode*>(grammar.dollarDollarName());
}
// What a "!" after the path leaves: any present value.
Value forceCreateMark(Grammar&) { return Text{}; }

Value createUpdateExpressions(Grammar& grammar, Value cases) {
  return grammar.make<parser::UpdateExpressionsNode>(nodesAs<parser::UpdateExpressionNode>(cases));
}
// The parameters follow the order in which updateExpr leaves its values, so reordering that rule
// means reordering these too.
Value createUpdateExpression(Grammar& grammar, Value valueName, Value indexName, Value path, Value force,
                             Value condition, Value newValue) {
  // Force is judged by presence alone: the empty text left by forceCreateMark counts as true, and
  // only the absent value gives false. The path and the new value must be nodes, while the
  // condition may be absent.
  return grammar.make<parser::UpdateExpressionNode>(nodeAs<parser::NameIdentifier>(valueName),
                                                    nodeAs<parser::NameIdentifier>(indexName), requireNode(path),
                                                    !std::holds_alternative<std::monostate>(force), nodeOf(condition),
                                                    requireNode(newValue));
}

// Shared by the four kinds of step, whose nodes all take a selector and then the rest of the path.
// The child is absent on the last step.
template <class Step>
Value createStep(Grammar& grammar, Value selector, Value child) {
  return grammar.make<Step>(requireNode(selector), nodeOf(child));
}

// ---------------------------------------------------------------------------------------------
// Paths: each step holds the rest of the path, so the first step is the outermost node.

struct updateSelectorExpression;

using stepName = fieldName<expr, annotations, namespacePrefix>;
// Recursion builds the path from its end: for `.a[0]` the index step is reduced first, with an
// absent child, and then becomes the child of the step for `a`. The absent value also keeps the
// count right for each step's reduce<2>.
struct restOfPath : opt_child<updateSelectorExpression> {};

struct attributeNameUpdaterSelector
    : named<"attributeNameUpdaterSelector", atToken, commit<stepName>, restOfPath,
            reduce<2, &createStep<parser::AttributeNameUpdateSelectorNode>>> {};
struct multiFieldNameUpdaterSelector
    : named<"multiFieldNameUpdaterSelector", starToken, commit<stepName>, restOfPath,
            reduce<2, &createStep<parser::MultiFieldNameUpdateSelectorNode>>> {};
struct fieldNameUpdaterSelector : named<"fieldNameUpdaterSelector", stepName, restOfPath,
                                        reduce<2, &createStep<parser::FieldNameUpdateSelectorNode>>> {};
// The three alternatives leave one finished node, so nothing is reduced here. The rest of the path
// is read inside them, before injectPosition, so the location of a step also takes in the steps
// after it.
struct propertyUpdateSelector
    : named<"propertyUpdateSelector", pushPosition, dot,
            commit<pegtl::sor<attributeNameUpdaterSelector, multiFieldNameUpdaterSelector, fieldNameUpdaterSelector>>,
            injectPosition> {};
// Any expression may be the index. The node has to be reduced before injectPosition, which locates
// the value on top of the stack.
struct arrayIndexSelector
    : named<"arrayIndexSelector", pushPosition, squareBracketOpen, commit<expr>,
            expect<"']' for the Index selector expression.", squareBracketEnd>, restOfPath,
            reduce<2, &createStep<parser::ArrayIndexUpdateSelectorNode>>, injectPosition> {};

// Chooses the step by its first character; no blanks before it.
struct updateSelectorChoice {
  using rule_t = updateSelectorChoice;
  using subs_t = pegtl::type_list<propertyUpdateSelector, arrayIndexSelector>;
  static constexpr bool corvane_nonterminal = true;

  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    // The end of the input is mapped to a null character, so it reaches the default branch without
    // a read past the end.
    switch (in.empty() ? '\0' : *in.current()) {
      case '.':
        return Ctrl<propertyUpdateSelector>::template match<A, M, Action, Ctrl>(in, state);
      case '[':
        return Ctrl<arrayIndexSelector>::template match<A, M, Action, Ctrl>(in, state);
      default:
        // No step rule was tried, so the failure is recorded here. Nothing has been consumed;
        // within restOfPath this simply ends the path, as at the blank after `.a` in `.a -> 1`.
        state.failedAt(state.offsetOf(in.current()), "updateSelectorExpression");
        return false;
    }
  }
};
struct updateSelectorExpression : named<"updateSelectorExpression", updateSelectorChoice> {};

// ---------------------------------------------------------------------------------------------
// Cases

// The value name and the index name: `name at`, `(value, index) at`, or neither ("$", "$$").
struct updateArg
    : named<"updateArg",
            pegtl::sor<pegtl::seq<nameIdentifierNode, commit<atKeyword>, push<&dollarDollarName>>,
                       pegtl::seq<parenStart, nameIdentifierNode, commaSep, nameIdentifierNode, parenEnd, commit<atKeyword>>,
                       pegtl::seq<push<&dollarName>, push<&dollarDollarName>>>> {};

// The fallback stands in for the path when no step can be read, because createUpdateExpression
// requires a node there.
struct updatePath
    : pegtl::sor<updateSelectorExpression,
                 missingSelectorExpression<"Missing Update Selector Expression. i.e {a: 1} update {\n case aValue at .a "
                                           "-> aValue + 1\n}">> {};
struct forceCreate : pegtl::seq<exclamationMark, push<&forceCreateMark>> {};
struct updateCondition : pegtl::seq<ifKeyword, ws, parenStart,
                                    pegtl::sor<expr, missingExpression<MISSING_IF_CONDITION_EXPRESSION_MESSAGE>>, parenEnd> {};
// Two gaps are covered separately: an arrow with no expression after it, and no arrow at all.
struct newValue
    : pegtl::sor<pegtl::seq<lambdaMark,
                            pegtl::sor<expr, missingExpression<"Missing Update Expression i.e `{a: 1} update {\n case "
                                                               "aValue at .a -> aValue + 1\n}`">>>,
                 missingToken<"Missing Case Update Expression i.e `{a: 1} update {\n case aValue at .a -> aValue + "
                              "1\n}`",
                              "->">> {};
// The six values are two names, the path, the force mark, the condition and the new value. `case v
// at .a -> v + 1` gives v, the `$$` name, the path, two absent values and the sum.
struct updateExpr : named<"update", pushPosition, caseKeyword, commit<updateArg, ws, updatePath, opt_child<forceCreate>>,
                          ws, opt_child<updateCondition>, newValue, reduce<6, &createUpdateExpression>, injectPosition> {};

// At least one case is needed, since the list is not optional. Blanks after the last case are
// given back when no further case follows them.
struct updateCaseList : collect<pegtl::list<updateExpr, fws>, &createNodeList> {};
struct updateExpressionsBody
    : named<"updateExpressions", pushPosition, curlyBracketsStart, updateCaseList,
            expect<"'}' for the Update expression.", curlyBracketsEnd>, reduce<1, &createUpdateExpressions>,
            injectPosition> {};

}  // namespace

CORVANE_GRAMMAR_DEFINE(updateExpressions, Grammar, pegtl::nothing, updateExpressionsBody)

}  // namespace corvane::grammar
