// The operand area of the expression grammar: atoms and their suffixes.

#include "ExprGrammarTokens.h"

namespace corvane::testgrammar {

namespace {

Value makeArgs(ExprContext& c, std::span<Value> items) {
  return c.make("args", "", {}, items);
}
Value makeCall(ExprContext& c, Value callee, Value args) { return makeBinary(c, "call", callee, args); }
Value makeIndex(ExprContext& c, Value target, Value index) { return makeBinary(c, "index", target, index); }

struct parenthesised : pegtl::seq<tok<'('>, expr, tok<')'>> {};
// Tried at the same position by every alternative of `postfix`: without the cache, nested
// parentheses would cost three times as much per level.
struct atom : memo<pegtl::sor<number, name, parenthesised>> {};

struct arguments : named<"arguments", tok<'('>, collect<pegtl::opt<pegtl::list<expr, tok<','>>>, &makeArgs>, tok<')'>> {};
struct postfix_body : pegtl::sor<pegtl::seq<atom, arguments, fold<&makeCall>>,
                                 pegtl::seq<atom, tok<'['>, expr, tok<']'>, fold<&makeIndex>>, atom> {};

}  // namespace

CORVANE_GRAMMAR_DEFINE(postfix, ExprContext, pegtl::nothing, postfix_body)

}  // namespace corvane::testgrammar
