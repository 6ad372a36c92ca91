/*
 * Token rules that consume the blanks after themselves, so rules built from them need no blank
 * handling between tokens, only before the first one. Numbers and names hand their match to a
 * builder function before those blanks are read, so the matched text excludes them.
 */
#pragma once

// Tokens shared by the two translation units of the expression grammar.

#include "ExprGrammar.h"
#include "grammar/Harness.h"

namespace corvane::testgrammar {

namespace pegtl = tao::pegtl;
using namespace grammar;

struct line_comment : pegtl::seq<pegtl::two<'/'>, pegtl::star<pegtl::not_at<pegtl::one<'\n'>>, any_char>> {};
// Without a closing mark the sequence fails as a whole, and ws then ends before the opening one.
struct block_comment : pegtl::seq<TAO_PEGTL_STRING("/*"), pegtl::star<pegtl::not_at<TAO_PEGTL_STRING("*/")>, any_char>,
                                  TAO_PEGTL_STRING("*/")> {};
struct ws : quiet<pegtl::star<pegtl::sor<pegtl::one<' ', '\t', '\r', '\n'>, line_comment, block_comment>>> {};

struct name_char : pegtl::ranges<'a', 'z', 'A', 'Z', '0', '9', '_'> {};
// The look-ahead consumes nothing and refuses a longer word, so `letter` is not read as `let`.
template <class Word>
struct word : pegtl::seq<Word, pegtl::not_at<name_char>> {};
struct let_word : word<TAO_PEGTL_STRING("let")> {};
struct in_word : word<TAO_PEGTL_STRING("in")> {};
struct kw_let : pegtl::seq<atomic<"let", let_word>, ws> {};
struct kw_in : pegtl::seq<atomic<"in", in_word>, ws> {};

template <char C>
struct tok : pegtl::seq<pegtl::one<C>, ws> {};

// The harness's value rules call these builders.
void pushNumber(ExprContext& c, const Matched& m);
void pushName(ExprContext& c, const Matched& m);
Value makeError(ExprContext& c, std::string_view message, Span span);
Value makeBinary(ExprContext& c, const char* kind, Value left, Value right);

struct reserved : pegtl::sor<let_word, in_word> {};
struct number : pegtl::seq<on_match<atomic<"number", pegtl::plus<pegtl::digit>>, &pushNumber>, ws> {};
// The reserved check comes first and tests whole words: `in` is refused, `index` passes.
struct name : pegtl::seq<on_match<named<"name", pegtl::not_at<labelled<"reserved word", reserved>>, pegtl::alpha, pegtl::star<name_char>>, &pushName>,
                         ws> {};

}  // namespace corvane::testgrammar
