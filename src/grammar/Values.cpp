// The primary value: lambdas, brace-less pairs, variables, literals, objects, arrays and
// parenthesised forms, each followed by at most one call and then the selector chain.

#include <algorithm>

#include "core/Casting.h"
#include "grammar/Expressions.h"
#include "grammar/Foundations.h"
#include "grammar/Selectors.h"
#include "grammar/literals/ExpressionLiterals.h"
#include "grammar/structure/Structures.h"
#include "parser/ast/structure/ObjectNode.h"

namespace corvane::grammar {

namespace {

Value createDynamicSingleKeyValuePairObject(Grammar& grammar, Value key, Value value) {
  Value pair = createKeyValuePairNode(grammar, std::move(key), std::move(value));
  doInjectBinaryPosition(grammar, requireNode(pair));
  return createSingleKeyValueObjectNode(grammar, std::move(pair));
}

// The pair of a parenthesised single-pair object, with the condition attached (the object and
// its marks are dropped).
Value createConditionalSingleKeyValuePairObject(Grammar& grammar, Value object, Value condition) {
  const auto& elements = nodeAs<parser::ObjectNode>(object)->elements();
  auto* pair = elements.empty() ? nullptr : core::dynCast<parser::KeyValuePairNode>(elements.front());
  if (!pair) throw GrammarDefect("a conditional pair needs a single-pair object");
  Value conditional = createConditionalKeyValuePairNode(grammar, pair->key(), pair->value(), std::move(condition));
  doInjectBinaryPosition(grammar, requireNode(conditional));
  return createSingleKeyValueObjectNode(grammar, std::move(conditional));
}

bool topIsSingleKeyValuePair(Grammar& grammar) {
  return !grammar.values().empty() && isSingleKeyValuePair(nodeOf(grammar.values().top()));
}

struct singleDynamicKeyValuePairObject
    : named<"singleDynamicKeyValuePairObject", dynamicKeyExpr, commit<expr>,
            reduce<2, &createDynamicSingleKeyValuePairObject>, injectBinaryPosition> {};
struct conditionalSingleKeyValuePairObject
    : named<"conditionalSingleKeyValuePairObject", test<&topIsSingleKeyValuePair>, ws, ifKeyword,
            commit<pegtl::sor<pegtl::seq<ws, ifCondition<expr>>, pegtl::seq<fws, expr>>>,
            reduce<2, &createConditionalSingleKeyValuePairObject>, injectBinaryPosition> {};
// Both pair forms go on after blanks with attributes ("@("), ":" or "if" (or a comment).
struct parentBasedExpr
    : named<"parentBasedExpr", enclosedExpr,
            guarded_empty<&detail::refuseUnlessNext<&detail::anyOf<"@:i">, true>,
                          pegtl::opt<pegtl::sor<singleDynamicKeyValuePairObject, conditionalSingleKeyValuePairObject>>>> {};

// A variable, or a name followed by a back-tick string (a custom interpolation).
struct variableValue : atomic<"variable", variable, opt_after_blanks<"`", customInterpolation>> {};

constexpr bool startsVariable(char c) { return grammar::detail::isLetter(c) || c == '+' || c == '-' || c == '$'; }

// A lambda is "(" (after blanks; or type parameters, "<"), its parameters, ")", an optional return
// type and "->". It is tried only where the text may read so: after "(" and blanks ")" or a
// parameter; after a first parameter's name and blanks ":", "=", "," or ")"; after ")" and
// blanks ":" or "-". Elsewhere the lambda fails at the character looked at last (within the name
// rules' reach where it expected a parameter). A comment anywhere lets it run.
constexpr const char* refuseUnlessLambda(const char* p, const char* end) {
  using grammar::detail::skipBlanks;
  p = skipBlanks(p, end);
  if (p == end) return p;
  if (*p != '(') return *p == '<' || *p == '/' ? nullptr : p;
  const char* q = skipBlanks(p + 1, end);
  if (q == end || *q == '/' || *q == '@') return nullptr;
  const char* close = q;
  const char* furthest = q;
  if (*q != ')') {
    const char* name = grammar::detail::scanValidName(q, end);
    if (!name) return grammar::detail::isLetter(*q) ? nullptr : grammar::detail::nameReach(q, end);
    close = skipBlanks(name, end);
    if (close == end) return nullptr;
    if (*close != ')') return grammar::detail::anyOf<":=,/">(*close) ? nullptr : close;
  } else {
    furthest = grammar::detail::nameReach(q, end);  // where a first parameter was tried
  }
  const char* after = skipBlanks(close + 1, end);
  if (after < end && (*after == ':' || *after == '-' || *after == '/')) return nullptr;
  return std::max(after, furthest);
}

// Each form is tried only where its first character can stand.
struct primary
    : pegtl::sor<guarded<&refuseUnlessLambda, lambdaLiteral>, singleKeyValuePairObj,
                 first_char<&startsVariable, variableValue>, literal<expr>, first_is<"{", multipleKeyValuePairObj>,
                 first_is<"[", array>, first_is<"(", parentBasedExpr>> {};
// A call starts with "(" or "<" and selectors with ".", "[" or a call, after blanks: where the
// character after the blanks starts neither, both are skipped by one check.
struct callAndSelectors
    : guarded_empty<&detail::refuseUnlessNext<&detail::anyOf<".[(<">, true>,
                    pegtl::seq<opt_after_blanks<"(<", functionCall>,
                               guarded_empty<&detail::refuseUnlessNext<&detail::anyOf<".[(<">, true>,
                                             pegtl::opt<selectors>>>> {};
struct valueBody : named<"value", primary, callAndSelectors> {};

}  // namespace

CORVANE_GRAMMAR_DEFINE(value, Grammar, pegtl::nothing, valueBody)

}  // namespace corvane::grammar
