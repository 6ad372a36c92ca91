#pragma once

// The literal rules that read expressions: quoted strings with their interpolated pieces, the
// literal dispatch, field names and if-conditions. They are templates over the expression rule
// (and, for field names, the annotation and namespace rules), instantiated by the area that has
// those rules. Include in that area's .cpp only.

#include "grammar/Foundations.h"
#include "grammar/literals/Literals.h"

namespace corvane::grammar {

// ---------------------------------------------------------------------------------------------
// Strings

// An expression marked as a parenthesised interpolation; errors inside are reported at its start.
template <class Expr>
struct interpolationExpr : atomic<"interpolationExpr", Expr, reduce<1, &markInterpolationExpression>> {};

// "$(", an expression, ")": the expression's own node (its location covers neither "$(" nor ")").
// Without an expression it fails; an expression not followed by ")" ends the parse.
template <class Expr>
struct interpolation : named<"$( <expression> )", text<"$(">, ws, interpolationExpr<Expr>, ws, commit<pegtl::one<')'>>> {};

namespace detail {

// The parts between the quotes: text segments and interpolated pieces, as one list. A "$name"
// directly followed by "(" is no piece (the string cannot close there); the refusal is not
// listed in reports.
template <class Segment, class Expr>
struct stringParts
    : collect<pegtl::star<pegtl::sor<Segment, interpolation<Expr>,
                                     pegtl::seq<interpolationVariableRef, pegtl::not_at<labelled<"", pegtl::one<'('>>>>>>,
              &createStringParts> {};

}  // namespace detail

// A string in double or single quotes: without its closing quote it fails, and the caller goes on.
template <class Expr>
struct doubleQuotedString : pegtl::seq<pegtl::one<'"'>, detail::stringParts<doubleQuoteStringSegment, Expr>,
                                       pegtl::one<'"'>, reduce<1, &createStringInterpolationNode>,
                                       reduce<1, &markDoubleQuote>> {};
template <class Expr>
struct singleQuotedString : pegtl::seq<pegtl::one<'\''>, detail::stringParts<singleQuoteStringSegment, Expr>,
                                       pegtl::one<'\''>, reduce<1, &createStringInterpolationNode>,
                                       reduce<1, &markSingleQuote>> {};
// A string in back-ticks, always a StringInterpolationNode; an unterminated one ends the parse.
// The caller gives it its location.
template <class Expr>
struct backTickString : pegtl::seq<pegtl::one<'`'>, detail::stringParts<backTickStringSegment, Expr>,
                                   commit<pegtl::one<'`'>>, reduce<1, &createForcedStringInterpolationNode>,
                                   reduce<1, &markBackTickQuote>> {};

// A string literal in any quoting, located from its opening to its closing quote. Memoised: rules
// that try a string as a key and then as a value read it once, so nested interpolations cost time
// in proportion to their length.
template <class Expr>
struct string : memo<named<"String", pushPosition,
                           pegtl::sor<doubleQuotedString<Expr>, singleQuotedString<Expr>, backTickString<Expr>>,
                           injectPosition>> {};

// ---------------------------------------------------------------------------------------------
// The literal dispatch

namespace detail {

// Chooses the one literal rule the current character can start and runs only that one.
template <class Expr>
struct literalChoice {
  using rule_t = literalChoice;
  using subs_t = pegtl::type_list<number, string<Expr>, nullLiteral, anyDateLiteral, trueLiteral, falseLiteral, regexLiteral>;
  static constexpr bool corvane_nonterminal = true;

  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    switch (in.empty() ? '\0' : *in.current()) {
      case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': case '-':
        return Ctrl<number>::template match<A, M, Action, Ctrl>(in, state);
      case '"': case '\'': case '`':
        return Ctrl<string<Expr>>::template match<A, M, Action, Ctrl>(in, state);
      case 'n':
        return Ctrl<nullLiteral>::template match<A, M, Action, Ctrl>(in, state);
      case '|':
        return Ctrl<anyDateLiteral>::template match<A, M, Action, Ctrl>(in, state);
      case 't':
        return Ctrl<trueLiteral>::template match<A, M, Action, Ctrl>(in, state);
      case 'f':
        return Ctrl<falseLiteral>::template match<A, M, Action, Ctrl>(in, state);
      case '/':
        return Ctrl<regexLiteral>::template match<A, M, Action, Ctrl>(in, state);
      default:
        state.failedAt(state.offsetOf(in.current()), "literal");
        return false;
    }
  }
};

}  // namespace detail

// A number, string, null, temporal literal, boolean or regular expression, chosen by its first
// character; when that one fails, no other is tried.
template <class Expr>
struct literal : named<"literal", detail::literalChoice<Expr>> {};

// ---------------------------------------------------------------------------------------------
// Field names and if-conditions

namespace detail {
template <class Expr>
struct fieldNameText : pegtl::sor<nameString, string<Expr>, invalidFieldNameDeclaration> {};
}  // namespace detail

// A plain name (one no "#", comment or character of `Also` follows, detail::unprefixedName) read
// at once: the name as a string located over it, and what `wrap(grammar, string)` makes of it,
// located over the name too and pushed when `actions`; notes how far the composed rules look.
// False, having read and noted nothing, where no plain name stands.
template <Label Also, class Wrap>
bool readPlainName(Input& in, Grammar& grammar, bool actions, Wrap wrap) {
  const char* name = detail::unprefixedName<Also>(in.current(), in.end());
  if (!name) return false;
  grammar.noteReach(grammar.offsetOf(detail::skipBlanks(name, in.end())));
  const Start start = grammar.here();
  const std::string_view text(in.current(), static_cast<std::size_t>(name - in.current()));
  in.bump(text.size());
  if (actions) {
    const Value string = createStringNode(grammar, grammar.textValue(text));
    grammar.locateFrom(*requireNode(string), start);
    const Value node = wrap(grammar, string);
    grammar.locateFrom(*requireNode(node), start);
    grammar.values().push(node);
  }
  return true;
}

// Annotations, blanks, an optional "prefix#", and a plain name, a quoted string or (as an error
// node) a run of letters, digits and "_" -> NameNode located from the annotations. `Annotations`
// pushes the list of annotation nodes, `Namespace` an optional NamespaceNode.
template <class Expr, class Annotations, class Namespace>
struct fieldName : atomic<"FieldName", pushPosition, Annotations, ws, Namespace, detail::fieldNameText<Expr>,
                          reduce<3, &createNameNode>, injectPosition> {};
// The same without annotations and without leading blanks.
template <class Expr, class Namespace>
struct fieldNameWithoutAnnotations : atomic<"FieldName", pushPosition, Namespace, detail::fieldNameText<Expr>,
                                            reduce<2, &createNameNodeWithoutAnnotations>, injectPosition> {};

// "(", an expression (or an error node in its place), ")": leaves the expression's node. Without
// the ")" the parse ends.
template <class Expr>
struct ifCondition : named<"Enclosed Expression", parenStart,
                           pegtl::sor<Expr, missingExpression<MISSING_IF_CONDITION_EXPRESSION_MESSAGE>>,
                           expect<"')' for if condition.", parenEnd>> {};

}  // namespace corvane::grammar
