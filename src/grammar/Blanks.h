#pragma once

// Blanks, line ends and comments, and the character classes and text terminal the tokens are made
// of. Plain rule types over Grammar: include where rules are written (a grammar area's .cpp).

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "grammar/Grammar.h"
#include "grammar/Harness.h"

namespace corvane::grammar {

// ---------------------------------------------------------------------------------------------
// Character classes

// Space, form feed, tab, carriage return and line feed: nothing else is a blank (no vertical tab,
// no no-break space, no byte-order mark).
struct whiteSpaceOrNewLineChar : pegtl::one<' ', '\f', '\t', '\r', '\n'> {
  static constexpr std::string_view corvane_label = "whiteSpaceOrNewLineChar";
};
struct newLineChar : pegtl::one<'\r', '\n'> {
  static constexpr std::string_view corvane_label = "newLineChar";
};
// Where a name may start: the ASCII letters.
struct ValidStartName : pegtl::ranges<'a', 'z', 'A', 'Z'> {
  static constexpr std::string_view corvane_label = "ValidStartName";
};
// What may continue a name: ASCII letters, digits and '_'.
struct ValidNameChar : pegtl::ranges<'a', 'z', 'A', 'Z', '0', '9', '_'> {
  static constexpr std::string_view corvane_label = "ValidNameChar";
};

namespace detail {

[[gnu::always_inline]] constexpr bool isBlankOrLineEnd(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\r' || c == '\n'; }
// By table: the name readers test every character of every name.
inline constexpr std::array<bool, 256> kNameChars = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[static_cast<std::size_t>(c)] =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  return table;
}();
constexpr bool isNameChar(char c) { return kNameChars[static_cast<unsigned char>(c)]; }

template <Label L>
std::string_view quotedText() {
  static const std::string text = '"' + std::string(L.view()) + '"';
  return text;
}

}  // namespace detail

// The characters of `L`, compared exactly. In error reports the whole text is the expected item,
// at the first character that differs. Under not_at it lists nothing; use TAO_PEGTL_STRING there
// when the refusal should be listed.
template <Label L>
struct text {
  using rule_t = text;
  using subs_t = pegtl::empty_list;
  static constexpr std::string_view corvane_label{};  // reports itself, where it failed

  template <apply_mode, rewind_mode, template <typename...> class, template <typename...> class, class ParseInput,
            class State>
  static bool match(ParseInput& in, State& state) {
    constexpr std::string_view t = L.view();
    const char* at = in.current();
    const std::size_t available = in.size(t.size());
    std::size_t same = 0;
    while (same < t.size() && same < available && at[same] == t[same]) ++same;
    if (same == t.size()) {
      in.bump(t.size());
      return true;
    }
    state.noteReach(state.offsetOf(at + same));
    if (state.tracing()) state.tracer().fail(state.offsetOf(at + same), detail::quotedText<L>());
    return false;
  }
};

// ---------------------------------------------------------------------------------------------
// Comments

// Matches Body and records the comment it read (from where it began to the cursor) in the
// comment table, in every pass: in look-aheads, in alternatives that fail later, in traced runs.
template <parser::CommentType Type, class Body>
struct recorded_comment {
  using rule_t = recorded_comment;
  using subs_t = pegtl::type_list<Body>;
  static constexpr bool corvane_nonterminal = true;

  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    const std::size_t begin = state.offsetOf(in.current());
    if (!Ctrl<Body>::template match<A, M, Action, Ctrl>(in, state)) return false;
    state.recordComment(Type, begin);
    return true;
  }
};

namespace detail {
struct commentEnd : TAO_PEGTL_STRING("*/") {};
template <class Open>
struct delimitedComment : pegtl::seq<Open, pegtl::star<pegtl::not_at<commentEnd>, any_char>, commentEnd> {};
}  // namespace detail

// "//" to the line end (not included) or the end of the text.
struct lineComment
    : quiet<recorded_comment<parser::CommentType::LineComment,
                             pegtl::seq<pegtl::one<'/'>, pegtl::one<'/'>,
                                        pegtl::star<pegtl::not_at<newLineChar>, any_char>>>> {};
// "/**" to the first "*/". "/**/" is not one: it is an empty block comment.
struct docComment
    : quiet<recorded_comment<parser::CommentType::DocComment,
                             detail::delimitedComment<pegtl::seq<TAO_PEGTL_STRING("/**"), pegtl::not_at<pegtl::one<'/'>>>>>> {
};
// "/*" to the first "*/"; comments do not nest.
struct blockComment
    : quiet<recorded_comment<parser::CommentType::BlockComment, detail::delimitedComment<TAO_PEGTL_STRING("/*")>>> {};

struct comment : named<"comment", pegtl::sor<lineComment, docComment, blockComment>> {};

namespace detail {

// `comment` read directly, for the normal run: consumes and records the comment at the cursor,
// or consumes nothing and fails.
// A comment that fails moves the reach as the comment rules would: to the character after the
// "/", or to the end of the text for an unclosed one.
template <class ParseInput, class State>
bool scanComment(ParseInput& in, State& state) {
  const char* p = in.current();
  const char* end = in.end();
  if (p == end || p[0] != '/') return false;
  if (end - p < 2) {
    state.noteReach(state.offsetOf(end));
    return false;
  }
  const char* q;
  parser::CommentType type;
  if (p[1] == '/') {
    q = p + 2;
    while (q < end && *q != '\n' && *q != '\r') ++q;
    type = parser::CommentType::LineComment;
  } else if (p[1] == '*') {
    // "/**" directly followed by "/" is an empty block comment.
    const bool doc = end - p >= 3 && p[2] == '*' && !(end - p >= 4 && p[3] == '/');
    q = p + (doc ? 3 : 2);
    while (q + 1 < end && !(q[0] == '*' && q[1] == '/')) ++q;
    if (q + 1 >= end) {  // unclosed
      state.noteReach(state.offsetOf(end));
      return false;
    }
    q += 2;
    type = doc ? parser::CommentType::DocComment : parser::CommentType::BlockComment;
  } else {
    state.noteReach(state.offsetOf(p + 1));
    return false;
  }
  // A line comment ends where its line end or the end of the text is met.
  state.noteReach(state.offsetOf(q));
  in.bump(static_cast<std::size_t>(q - p));
  state.recordComment(type, state.offsetOf(p));
  return true;
}

inline bool isNewLine(char c) { return c == '\r' || c == '\n'; }

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Blanks and line ends

// One or more line ends, CR and LF in any order.
struct eol : quiet<pegtl::plus<newLineChar>> {};

// One or more comments, each after the first on a line of its own (one `eol` before it).
struct fcomments : quiet<comment, pegtl::star<eol, comment>> {};
// Zero or more comments so separated; the line ends after the last one are left.
struct comments : quiet<pegtl::opt<fcomments>> {};

namespace detail {
struct wsItems : quiet<pegtl::star<pegtl::sor<comment, whiteSpaceOrNewLineChar>>> {};
}  // namespace detail

// Optional blanks, line ends and comments; never fails.
struct ws {
  using rule_t = ws;
  using subs_t = pegtl::type_list<detail::wsItems>;
  static constexpr bool corvane_nonterminal = true;
  static constexpr bool corvane_quick = true;

  // The normal run's common case: blanks up to a character that starts no comment.
  template <class ParseInput, class State>
  [[gnu::always_inline]] static bool quickMatch(ParseInput& in, State& state) {
    if (state.tracing()) return false;
    const char* p = in.current();
    const char* end = in.end();
    while (p < end && detail::isBlankOrLineEnd(*p)) ++p;
    std::size_t reach = state.offsetOf(p);
    if (p < end && *p == '/') {
      const auto* run = state.blanksRunAt(p);
      if (!run) return false;
      p = run->end;
      reach = run->reach;
    }
    in.bump(static_cast<std::size_t>(p - in.current()));
    state.noteReach(reach);
    return true;
  }

  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    // The same matching without the bookkeeping of the traced run; in the traced run, as long as
    // it ends before the trace starts and no comment failed (an unclosed one fails at the end).
    const char* start = in.current();
    const char* slash = nullptr;
    const std::size_t outerReach = state.reach();
    state.setReach(0);  // this reading's own reach, for the run it leaves
    while (!in.empty()) {
      const char c = *in.current();
      if (detail::isBlankOrLineEnd(c)) {
        in.bump(1);
      } else {
        if (c == '/' && !slash) slash = in.current();
        if (c != '/' || !detail::scanComment(in, state)) break;
      }
    }
    state.noteReach(state.offsetOf(in.current()));  // where the loop met no blank
    if (slash) state.rememberBlanksRun({slash, in.current(), state.reach()});
    state.noteReach(outerReach);
    if (!state.tracing() || (state.beforeTrace(in.current()) && (in.empty() || *in.current() != '/'))) return true;
    in.iterator() = start;  // the comments read stay recorded once
    return Ctrl<detail::wsItems>::template match<A, M, Action, Ctrl>(in, state);
  }
};

namespace detail {
struct fwsItems : quiet<pegtl::plus<whiteSpaceOrNewLineChar, pegtl::opt<fcomments>>> {};
}  // namespace detail

namespace detail {
// Rule behind a check: where `Refuse` refuses (see guarded), the outcome is `Refused` without
// running Rule.
// With `AfterBlanks`, Rule starts by reading blanks (ws) and Refuse looks at the character after
// them: where a comment stands there and the normal run read those blanks already (the blanks
// run it remembers), Refuse looks at the character after the run, and a refusal notes the
// reach the blanks and the refusal there would.
template <auto Refuse, class Rule, bool Refused, bool AfterBlanks = false>
struct refusable {
  using rule_t = refusable;
  using subs_t = pegtl::type_list<Rule>;
  static constexpr bool corvane_nonterminal = true;

  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    const char* refused = Refuse(in.current(), in.end());
    if (refused && (!state.tracing() || state.beforeTrace(refused))) {
      state.noteReach(state.offsetOf(refused));
      return Refused;
    }
    if constexpr (AfterBlanks) {
      if (!refused && refuseAfterRun(in, state)) return Refused;
    }
    return Ctrl<Rule>::template match<A, M, Action, Ctrl>(in, state);
  }

 private:
  template <class ParseInput, class State>
  static bool refuseAfterRun(ParseInput& in, State& state) {
    const char* p = in.current();
    while (p < in.end() && isBlankOrLineEnd(*p)) ++p;
    if (p == in.end() || *p != '/') return false;
    const auto* run = state.blanksRunAt(p);
    if (!run) return false;
    const char* refused = Refuse(run->end, in.end());
    if (!refused) return false;
    state.noteReach(run->reach);
    state.noteReach(state.offsetOf(refused));
    return true;
  }
};
}  // namespace detail

// Rule, skipped where `Refuse(cursor, end of text)` says it cannot match: Refuse answers null when
// Rule may match, else the furthest character it looked at, and Rule must fail there without
// effects and without failing further on (blanks record comments, so a check that looks past
// blanks lets Rule run when a comment is ahead). The traced run skips only where those failures
// lie before the trace starts, so that every failure that counts is listed.
template <auto Refuse, class Rule>
struct guarded : detail::refusable<Refuse, Rule, false> {};

namespace detail {
template <Label Chars>
constexpr bool anyOf(char c) {
  for (char x : Chars.view()) {
    if (x == c) return true;
  }
  return false;
}
constexpr bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Inlined everywhere: out of line, the call costs about what the common short run does.
[[gnu::always_inline]] constexpr const char* skipBlanks(const char* p, const char* end) {
  while (p < end && isBlankOrLineEnd(*p)) ++p;
  return p;
}
// Refuses unless the next character (after blanks, with SkipBlanks; a comment there passes)
// passes `Starts`.
template <auto Starts, bool SkipBlanks>
constexpr const char* refuseUnlessNext(const char* p, const char* end) {
  if constexpr (SkipBlanks) p = skipBlanks(p, end);
  return p < end && (Starts(*p) || (SkipBlanks && *p == '/')) ? nullptr : p;
}
}  // namespace detail

// Rule, which can match nothing (a repetition or an option), read as `guarded` reads a rule: where
// `Refuse` answers that Rule matches nothing there (and fails nowhere further on), Rule is
// skipped and the match is empty.
template <auto Refuse, class Rule>
struct guarded_empty : detail::refusable<Refuse, Rule, true> {};

// Rule, which can match nothing and starts by reading blanks: skipped (an empty match) where the
// character after the blanks, or after the blanks and comments the normal run has read there
// already, does not pass `Starts`; a comment the blanks were not read over yet lets Rule run.
template <auto Starts, class Rule>
struct empty_unless_after_blanks : detail::refusable<&detail::refuseUnlessNext<Starts, true>, Rule, true, true> {};

// Rule, tried by the normal run only where the next character passes `Starts` or is one of
// `Chars` (for first_after_blanks, the next character after blanks).
template <auto Starts, class Rule>
struct first_char : guarded<&detail::refuseUnlessNext<Starts, false>, Rule> {};
template <Label Chars, class Rule>
struct first_is : guarded<&detail::refuseUnlessNext<&detail::anyOf<Chars>, false>, Rule> {};
template <Label Chars, class Rule>
struct first_after_blanks : guarded<&detail::refuseUnlessNext<&detail::anyOf<Chars>, true>, Rule> {};

// Blanks and Rules, optional; the normal run tries them only where the character after the blanks is
// one of `Chars`.
template <Label Chars, class... Rules>
struct opt_after_blanks : empty_unless_after_blanks<&detail::anyOf<Chars>, pegtl::opt<ws, Rules...>> {};

// Any number of times blanks and Rule, which the normal run tries only where the character after
// the blanks passes `Starts`; where the first one does not, nothing is read at all.
template <auto Starts, class Rule>
struct star_after_blanks : empty_unless_after_blanks<Starts, pegtl::star<ws, first_char<Starts, Rule>>> {};

// Required blanks: one or more times a blank or line end, each optionally followed by comments
// (each after the first on a line of its own). A comment alone is not enough.
struct fws {
  using rule_t = fws;
  using subs_t = pegtl::type_list<detail::fwsItems>;
  static constexpr bool corvane_nonterminal = true;

  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    const char* start = in.current();
    if (in.empty() || !detail::isBlankOrLineEnd(*in.current())) {
      state.noteReach(state.offsetOf(in.current()));
      if (!state.tracing() || state.beforeTrace(in.current())) return false;
      return Ctrl<detail::fwsItems>::template match<A, M, Action, Ctrl>(in, state);
    }
    // In the traced run, reading on as the normal run does is right only while no comment fails.
    bool commentFailed = false;
    auto comment = [&] {
      if (detail::scanComment(in, state)) return true;
      commentFailed = commentFailed || (!in.empty() && *in.current() == '/');
      return false;
    };
    while (!in.empty() && detail::isBlankOrLineEnd(*in.current())) {
      in.bump(1);
      if (!comment()) continue;
      // Further comments, each after line ends; line ends not followed by a comment are left.
      for (;;) {
        const char* before = in.current();
        while (!in.empty() && detail::isNewLine(*in.current())) in.bump(1);
        if (in.current() != before && comment()) continue;
        state.noteReach(state.offsetOf(in.current()));  // no comment after these line ends
        in.iterator() = before;
        break;
      }
    }
    state.noteReach(state.offsetOf(in.current()));  // where a blank or a comment was wanted
    if (!state.tracing() || (state.beforeTrace(in.current()) && !commentFailed)) return true;
    in.iterator() = start;  // the comments read stay recorded once
    return Ctrl<detail::fwsItems>::template match<A, M, Action, Ctrl>(in, state);
  }
};

}  // namespace corvane::grammar
