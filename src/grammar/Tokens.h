#pragma once

// One rule per keyword, directive name, punctuation mark and operator. Each owns the blanks on
// the side its definition gives, refuses to be the start of a longer token where a guard says so,
// and pushes nothing (except `versionDirectiveName`). Plain rule types over Grammar.

#include "grammar/Blanks.h"
#include "grammar/ErrorRecovery.h"

namespace corvane::grammar {

// ---------------------------------------------------------------------------------------------
// Keyword shapes

// The next character is no name character (the end of the text passes).
struct keywordBoundary : pegtl::not_at<ValidNameChar> {};

// The word, then required blanks or else the keyword boundary.
template <Label Word, Label L = Word>
struct two_way_keyword : atomic<L, text<Word>, pegtl::sor<fws, keywordBoundary>> {};
// The word, then the keyword boundary; blanks after it are left in place.
template <Label Word, Label L = Word>
struct bounded_keyword : atomic<L, text<Word>, keywordBoundary> {};
// The word, then required blanks.
template <Label Word>
struct spaced_keyword : atomic<Word, text<Word>, fws> {};

// ---------------------------------------------------------------------------------------------
// Punctuation

namespace detail {
// The quick reading (see Control) of a mark `C` with blanks before it (`Before`) and after it
// (`After`), the rule written as its blanks and one<C>: in the normal run, plain blanks, the mark,
// plain blanks, with the reach the rule notes and the depth tests its level and the mark's take;
// where a comment or another character stands, the rule itself reads the text.
template <char C, bool Before, bool After>
struct quick_mark {
  static constexpr bool corvane_quick = true;

  template <class ParseInput, class State>
  [[gnu::always_inline]] static bool quickMatch(ParseInput& in, State& state) {
    if (state.tracing()) return false;
    const char* begin = in.current();
    const char* end = in.end();
    const char* mark = Before ? skipBlanks(begin, end) : begin;
    if (mark == end || *mark != C) return false;
    const char* after = After ? skipBlanks(mark + 1, end) : mark + 1;
    if (After && after < end && *after == '/') return false;
    state.template enterRules<1>(begin);
    state.checkTerminal(mark);
    state.template leaveRules<1>();
    in.bump(static_cast<std::size_t>(after - begin));
    if constexpr (Before || After) state.noteReach(state.offsetOf(After ? after : mark));
    return true;
  }
};
}  // namespace detail

// Brackets.
struct parenStart : named<"parenStart", pegtl::one<'('>, ws>, detail::quick_mark<'(', false, true> {};
struct parenEnd : named<"parenEnd", ws, pegtl::one<')'>>, detail::quick_mark<')', true, false> {};
struct squareBracketOpen : named<"squareBracketOpen", pegtl::one<'['>, ws>, detail::quick_mark<'[', false, true> {};
struct squareBracketEnd : named<"squareBracketEnd", ws, pegtl::one<']'>>, detail::quick_mark<']', true, false> {};
struct curlyBracketsStart : atomic<"{", pegtl::one<'{'>, ws>, detail::quick_mark<'{', false, true> {};
struct curlyBracketsEnd : named<"}", ws, atomic<"}", pegtl::one<'}'>>> {};
struct attributesStart : named<"attributesStart", text<"@(">, ws> {};
struct attributesEnd : named<"attributesEnd", ws, pegtl::one<')'>>, detail::quick_mark<')', true, false> {};

// Separators and type operators.
struct commaSep : named<",", ws, pegtl::one<','>, ws>, detail::quick_mark<',', true, true> {};
struct objFieldSep : atomic<":", pegtl::one<':'>, ws>, detail::quick_mark<':', false, true> {};
// "=" that is not the start of "=="; the blanks after it are left.
struct assignment : named<"=", ws, atomic<"=", pegtl::one<'='>, pegtl::not_at<pegtl::one<'='>>>> {};
struct lambdaMark : atomic<"->", ws, text<"->">, ws> {};
struct tilde : atomic<"~", ws, pegtl::one<'~'>, ws> {};
struct pipe : atomic<"|", ws, pegtl::one<'|'>, ws> {};
struct amp : atomic<"&", ws, pegtl::one<'&'>, ws> {};
struct baseTypeKeyword : atomic<"baseType", ws, text<"<:">, ws> {};
struct metadataInjector : atomic<"<~", text<"<~">, ws> {};
struct prefixSeparatorKeyword : atomic<"#", ws, pegtl::one<'#'>, ws> {};

// Markers.
struct dot : atomic<".", pegtl::one<'.'>> {};
struct starToken : named<"starToken", ws, pegtl::one<'*'>> {};
struct atToken : named<"atToken", ws, pegtl::one<'@'>> {};
struct questionMark : atomic<"?", pegtl::one<'?'>> {};
struct exclamationMark : atomic<"!", pegtl::one<'!'>> {};
struct dollar : atomic<"$", pegtl::one<'$'>> {};
struct dateSeparator : atomic<"|", pegtl::one<'|'>> {};
struct regexStart : atomic<"/", pegtl::one<'/'>> {};
struct regexEnd : atomic<"/", pegtl::one<'/'>> {};

// ---------------------------------------------------------------------------------------------
// Operators (no blanks before them: the operator levels skip those)

struct orKeyword : two_way_keyword<"or"> {};
struct andKeyword : two_way_keyword<"and"> {};
struct equals : atomic<"==", text<"==">, ws> {};
struct notEquals : atomic<"!=", text<"!=">, ws> {};
struct similar : atomic<"~=", text<"~=">, ws> {};
struct lessOrEqualThan : atomic<"<=", text<"<=">, ws> {};
struct greaterOrEqualThan : atomic<">=", text<">=">, ws> {};
struct greaterThan : atomic<">", pegtl::one<'>'>, pegtl::not_at<pegtl::one<'>', '='>>, ws> {};
struct lessThan : atomic<"<", pegtl::one<'<'>, pegtl::not_at<pegtl::one<'<', '=', '~'>>, ws> {};
struct isKeyword : spaced_keyword<"is"> {};
struct plus : atomic<"+", pegtl::one<'+'>, pegtl::not_at<pegtl::one<'+'>>, ws> {};
struct minus : atomic<"-", pegtl::one<'-'>, pegtl::not_at<pegtl::one<'-', '>'>>, ws> {};
struct rightShift : atomic<">>", text<">>">, ws> {};
struct leftShift : atomic<"<<", text<"<<">, ws> {};
struct multiply : atomic<"*", pegtl::one<'*'>, ws> {};
struct divide : atomic<"/", pegtl::one<'/'>, ws> {};
struct asKeyword : spaced_keyword<"as"> {};
struct notKeyword : spaced_keyword<"not"> {};

// ---------------------------------------------------------------------------------------------
// Conditional, default and block keywords

struct ifKeyword : bounded_keyword<"if"> {};
struct unlessKeyword : bounded_keyword<"unless"> {};
struct elseKeyword : two_way_keyword<"else"> {};
struct defaultKeyword : two_way_keyword<"default"> {};
struct doBlockKeyword : two_way_keyword<"do"> {};
struct usingKeyword : two_way_keyword<"using"> {};

// ---------------------------------------------------------------------------------------------
// Pattern-matching and update keywords

struct matchKeyword : two_way_keyword<"match"> {};
struct matchesKeyword : two_way_keyword<"matches"> {};
struct updateKeyword : two_way_keyword<"update"> {};
// Not one unit: a wrong letter is reported where it stands.
struct caseKeyword : named<"case", ws, text<"case">, fws> {};
// No boundary: "at" is taken even when a name character follows.
struct atKeyword : atomic<"at", ws, text<"at">, ws> {};

// ---------------------------------------------------------------------------------------------
// Literal keywords

struct trueKeyword : bounded_keyword<"true"> {};
struct falseKeyword : bounded_keyword<"false"> {};
struct nullKeyword : bounded_keyword<"null"> {};

// ---------------------------------------------------------------------------------------------
// Header and declaration tokens

struct inputDirectiveName : spaced_keyword<"input"> {};
struct outputDirectiveName : spaced_keyword<"output"> {};
struct varDirectiveName : spaced_keyword<"var"> {};
struct functionDirectiveName : spaced_keyword<"fun"> {};
struct typeDirectiveName : spaced_keyword<"type"> {};
struct importDirectiveName : spaced_keyword<"import"> {};
struct namespaceDirectiveName : spaced_keyword<"ns"> {};
struct annotationDirectiveName : spaced_keyword<"annotation"> {};
struct privateKeyword : spaced_keyword<"private"> {};
struct internalKeyword : spaced_keyword<"internal"> {};
// The four letters alone: no boundary, no blanks (the caller requires blanks after it).
struct fromKeyword : atomic<"from", text<"from">> {};
struct withKeyword : atomic<"with", fws, text<"with">, fws> {};
struct headerSeparator : atomic<"---", text<"---">> {};

namespace detail {
inline constexpr Label kMissingVersionToken = "Missing version token i.e. %cv";
// After "%": "cv" pushes an absent value; a missing "v" or "cv" is repaired with a placed
// missing-token node (a present value).
struct versionTokenLetters
    : pegtl::sor<pegtl::seq<pegtl::one<'c'>, pegtl::sor<pegtl::seq<pegtl::one<'v'>, push<&absentValue>>,
                                                       missingToken<kMissingVersionToken, "v">>>,
                 missingToken<kMissingVersionToken, "cv">> {};
}  // namespace detail

// "%cv" then required blanks; pushes an optional missing-token node. Once "%" is read the letters
// cannot fail (they are repaired), so only the blanks after them can.
struct versionDirectiveName : named<"cv", pegtl::one<'%'>, detail::versionTokenLetters, fws> {};

}  // namespace corvane::grammar
