// The case block of a match expression: regular-expression, type, literal, condition, default
// and deconstruction cases.

#include <string_view>

#include "grammar/Expressions.h"
#include "grammar/Foundations.h"
#include "grammar/Types.h"
#include "grammar/literals/ExpressionLiterals.h"
#include "parser/ast/patterns/PatternMatcherNode.h"
#include "parser/ast/variables/NameIdentifier.h"

namespace corvane::grammar {

namespace {

parser::NameIdentifier* name(const Value& value) { return nodeAs<parser::NameIdentifier>(value); }
// A case that writes no name is bound to `$`, so the regex, type, literal and default nodes get a
// name node either way.
parser::NameIdentifier* implicitName(Grammar& grammar) { return grammar.dollarName(); }

Value createPatternsNode(Grammar& grammar, Value cases) {
  return grammar.make<parser::PatternExpressionsNode>(nodesAs<parser::PatternExpressionNode>(cases));
}

// Serves the forms reduced with two values, the pattern and the expression after "->". The keyword
// and the arrow add no value, so the count in `reduce` has to match these parameters.
template <class Node>
Value createUnnamedCase(Grammar& grammar, Value pattern, Value onMatch) {
  return grammar.make<Node>(requireNode(pattern), implicitName(grammar), requireNode(onMatch));
}
// The values arrive in the order of the text, name first, but the node takes the pattern first and
// the name second.
template <class Node>
Value createNamedCase(Grammar& grammar, Value caseName, Value pattern, Value onMatch) {
  return grammar.make<Node>(requireNode(pattern), name(caseName), requireNode(onMatch));
}
// `caseName` may hold no node, as "else" can stand without a name; `$` is then bound, as in an
// unnamed case. This node takes its expression before the name, unlike the other named nodes.
Value createDefaultPattern(Grammar& grammar, Value caseName, Value onMatch) {
  parser::NameIdentifier* bound = optionalNodeAs<parser::NameIdentifier>(caseName);
  return grammar.make<parser::DefaultPatternNode>(requireNode(onMatch), bound ? bound : implicitName(grammar));
}
Value createEmptyArrayPattern(Grammar& grammar, Value onMatch) {
  return grammar.make<parser::EmptyArrayPatternNode>(requireNode(onMatch));
}
Value createEmptyObjectPattern(Grammar& grammar, Value onMatch) {
  return grammar.make<parser::EmptyObjectPatternNode>(requireNode(onMatch));
}
// Both names are required here, so there is no fallback to `$`: for `[x ~ xs] -> x` head is `x`
// and tail is `xs`.
Value createDeconstructArrayPattern(Grammar& grammar, Value head, Value tail, Value onMatch) {
  return grammar.make<parser::DeconstructArrayPatternNode>(name(head), name(tail), requireNode(onMatch));
}
Value createDeconstructObjectPattern(Grammar& grammar, Value key, Value value, Value tail, Value onMatch) {
  return grammar.make<parser::DeconstructObjectPatternNode>(name(key), name(value), name(tail), requireNode(onMatch));
}

// "->" and, behind a cut, the case's expression.
struct caseResult : pegtl::seq<lambdaMark, commit<expr>> {};

// Up to "->" a failure still lets the next form be tried; behind the arrow the expression is
// committed.
struct regexPattern : named<"regexPattern", matchesKeyword, regexLiteral, caseResult,
                            reduce<2, &createUnnamedCase<parser::RegexPatternNode>>> {};
struct namedRegexPattern : named<"namedRegexPattern", namedVariable, ws, matchesKeyword, regexLiteral, caseResult,
                                 reduce<3, &createNamedCase<parser::RegexPatternNode>>> {};
struct typePattern : named<"typePattern", isKeyword, typeExpression, caseResult,
                           reduce<2, &createUnnamedCase<parser::TypePatternNode>>> {};
// `fws` requires blanks between the name and "is", where the regex form takes `ws`.
struct namedTypePattern : named<"namedTypePattern", namedVariable, fws, isKeyword, typeExpression, caseResult,
                                reduce<3, &createNamedCase<parser::TypePatternNode>>> {};

// The literals a case can test. Named cases accept null as unnamed ones do.
struct patternLiteral : pegtl::sor<number, anyDateLiteral, trueLiteral, falseLiteral, nullLiteral, string<expr>> {};
// Has no keyword of its own, so it is tried without a guard, and the literal itself decides
// whether the form fits.
struct literalPattern : named<"literalPattern", patternLiteral, caseResult,
                              reduce<2, &createUnnamedCase<parser::LiteralPatternNode>>> {};
// Reads `n: 5 -> n` as three values: the name `n`, the literal 5 and the expression `n`.
struct namedLiteralPattern : named<"namedLiteralPattern", namedVariable, ws, objFieldSep, patternLiteral, caseResult,
                                   reduce<3, &createNamedCase<parser::LiteralPatternNode>>> {};

// After "if" the condition is committed: in parentheses, or after required blanks without them.
struct caseCondition : pegtl::sor<pegtl::seq<ws, ifCondition<expr>>, pegtl::seq<fws, expr>> {};
// The condition takes the place of the pattern in the node. Once "if" is read, a bad condition
// ends the attempt instead of leading to the deconstruction forms.
struct namedExpressionPattern
    : named<"namedExpressionPattern", namedVariable, fws, ifKeyword, commit<caseCondition>, caseResult,
            reduce<3, &createNamedCase<parser::ExpressionPatternNode>>> {};

struct emptyArrayPattern : named<"emptyArrayPattern", squareBracketOpen, squareBracketEnd, caseResult,
                                 reduce<1, &createEmptyArrayPattern>> {};
// Starts with the same bracket as the empty form, so `[x ~ xs]` first fails there for want of "]"
// and is then read again from the bracket.
struct deconstructArrayPattern
    : named<"deconstructArrayPattern", squareBracketOpen, namedVariable, tilde, namedVariable, squareBracketEnd,
            caseResult, reduce<3, &createDeconstructArrayPattern>> {};
struct emptyObjectPattern : named<"emptyObjectPattern", curlyBracketsStart, curlyBracketsEnd, caseResult,
                                  reduce<1, &createEmptyObjectPattern>> {};
// Pushes four values, key, value, tail and expression, as in `{k: v ~ rest} -> v`; the separators
// push none.
struct deconstructObjectPattern
    : named<"deconstructObjectPattern", curlyBracketsStart, namedVariable, ws, objFieldSep, namedVariable, ws, tilde,
            namedVariable, curlyBracketsEnd, caseResult, reduce<4, &createDeconstructObjectPattern>> {};
struct deconstructPattern : named<"deconstructPattern", pegtl::sor<emptyArrayPattern, deconstructArrayPattern,
                                                                   deconstructObjectPattern, emptyObjectPattern>> {};

// A named form is a name, blanks and `Word`: elsewhere it fails within the name rules' reach or
// where the text leaves `Word` (a comment after the name lets it run).
template <Label Word>
constexpr const char* refuseUnlessNamedCase(const char* p, const char* end) {
  // The result is null when the form may run, else the place up to which the text would have
  // fitted, so that a skipped form can still report its failure there.
  const char* name = grammar::detail::scanValidName(p, end);
  if (!name) return grammar::detail::nameReach(p, end);
  const char* next = grammar::detail::skipBlanks(name, end);
  // A slash may open a comment, which this scan does not read, so the full rule has to decide.
  if (next < end && *next == '/') return nullptr;
  constexpr std::string_view word = Word.view();
  // Counts how much of `Word` the text follows. With "if" and the text `x is String`, "i" fits and
  // "s" does not, so `same` is 1 and the result points at the "s". A longer word such as `iffy`
  // passes too and is left to the rule itself.
  std::size_t same = 0;
  while (same < word.size() && next + same < end && next[same] == word[same]) ++same;
  return same == word.size() ? nullptr : next + same;
}
template <Label Word, class Form>
struct named_case : guarded<&refuseUnlessNamedCase<Word>, Form> {};

// Each form is tried only where its keyword (or its name and keyword) can stand.
struct caseForms
    : pegtl::sor<first_is<"m", regexPattern>, named_case<"matches", namedRegexPattern>, first_is<"i", typePattern>,
                 named_case<"is", namedTypePattern>, literalPattern, named_case<":", namedLiteralPattern>,
                 named_case<"if", namedExpressionPattern>, deconstructPattern> {};
// `opt_child` leaves a value even when no name is written, which keeps the count at two for
// `reduce`.
struct defaultPattern : named<"defaultPattern", elseKeyword, opt_child<nameIdentifierNode>, caseResult,
                              reduce<2, &createDefaultPattern>> {};
// The cut comes right after "case", so "else" is tried only where "case" is not found. The
// position pushed first makes the node's span start at the keyword.
struct pattern : named<"pattern", pushPosition, pegtl::sor<pegtl::seq<caseKeyword, commit<caseForms>>, defaultPattern>,
                       injectPosition> {};

// Between two cases: blanks, line ends or comments, at least one.
struct caseSeparator : quiet<pegtl::plus<pegtl::sor<first_is<"/", comment>, whiteSpaceOrNewLineChar>>> {};
// Gathers the cases into one list value, an empty one when there are none, so `patternsBody` can
// reduce exactly one value. Blanks after the last case are given back, since a separator counts
// only when another case follows it.
struct caseList : collect<pegtl::opt<pegtl::list<pattern, caseSeparator>>, &createNodeList> {};
// A missing "}" after the cases stops the parse with this text, with no other reading tried.
struct patternsBody : named<"patterns", pushPosition, curlyBracketsStart, caseList,
                            expect<"'}' for the Pattern Matching.", curlyBracketsEnd>, reduce<1, &createPatternsNode>,
                            injectPosition> {};

}  // namespace

// The templates above are expanded only here; other grammar areas reach the rule through its
// declaration.
CORVANE_GRAMMAR_DEFINE(patterns, Grammar, pegtl::nothing, patternsBody)

}  // namespace corvane::grammar
