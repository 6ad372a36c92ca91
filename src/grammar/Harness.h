#pragma once

// The parsing harness: PEGTL's matching with a value stack that rolls back on failure, cuts and
// fatal rules, labels for error reports, a traced re-run that collects what was expected at the
// furthest failure, packrat memoisation and a depth guard. See docs/design/grammar.md for how
// rules, actions and grammar areas are written.

#include <tao/pegtl.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/Utf.h"
#include "grammar/GrammarDefect.h"
#include "grammar/Label.h"
#include "grammar/ParseContext.h"
#include "grammar/ParseFailure.h"
#include "grammar/RuleDecl.h"
#include "grammar/Tracer.h"

namespace corvane::grammar {

namespace pegtl = tao::pegtl;
using pegtl::apply_mode;
using pegtl::rewind_mode;

// The input every rule reads: the UTF-8 text, addressed by byte; rules see positions through
// the context (ParseContextBase::cursorIndex and friends).
class Input final : public pegtl::memory_input<pegtl::tracking_mode::lazy, pegtl::eol::lf, const char*> {
 public:
  explicit Input(std::string_view text) : memory_input(text.data(), text.data() + text.size(), "") {}
};

// ---------------------------------------------------------------------------------------------
// Describing rules in error reports

namespace detail {

std::string quoteChar(char32_t c, char quote);
std::string describeChars(std::span<const char32_t> chars, bool negated);
std::string describeRanges(std::span<const char32_t> bounds, bool negated);

template <pegtl::internal::result_on_found R, class Peek, typename Peek::data_t... Cs>
std::string describeRule(const pegtl::internal::one<R, Peek, Cs...>*) {
  const char32_t chars[] = {static_cast<char32_t>(static_cast<std::make_unsigned_t<typename Peek::data_t>>(Cs))...};
  return describeChars(chars, R == pegtl::internal::result_on_found::failure);
}
template <pegtl::internal::result_on_found R, class Peek, typename Peek::data_t Lo, typename Peek::data_t Hi>
std::string describeRule(const pegtl::internal::range<R, Peek, Lo, Hi>*) {
  using U = std::make_unsigned_t<typename Peek::data_t>;
  const char32_t bounds[] = {static_cast<char32_t>(static_cast<U>(Lo)), static_cast<char32_t>(static_cast<U>(Hi))};
  return describeRanges(bounds, R == pegtl::internal::result_on_found::failure);
}
template <class Peek, typename Peek::data_t... Cs>
std::string describeRule(const pegtl::internal::ranges<Peek, Cs...>*) {
  using U = std::make_unsigned_t<typename Peek::data_t>;
  const char32_t bounds[] = {static_cast<char32_t>(static_cast<U>(Cs))...};
  return describeRanges(bounds, false);
}
template <char... Cs>
std::string describeRule(const pegtl::internal::string<Cs...>*) {
  return '"' + std::string{Cs...} + '"';
}
template <char... Cs>
std::string describeRule(const pegtl::internal::istring<Cs...>*) {
  return '"' + std::string{Cs...} + '"';
}
template <class Peek>
std::string describeRule(const pegtl::internal::any<Peek>*) {
  return "any character";
}
inline std::string describeRule(const pegtl::internal::eof*) { return "end of input"; }
inline std::string describeRule(const pegtl::internal::failure*) { return {}; }
inline std::string describeRule(const pegtl::internal::success*) { return {}; }

template <class>
inline constexpr bool kUnlabelled = false;

// Terminals PEGTL defines by deriving from its building blocks are described by those blocks.
// Anything else needs a label (no type name ever reaches a report): a terminal of our own, and
// the rule a look-ahead refuses when it is no terminal (`labelled`).
template <class Rule>
std::string describeTerminal() {
  if constexpr (requires { describeRule(static_cast<const Rule*>(nullptr)); }) {
    return describeRule(static_cast<const Rule*>(nullptr));
  } else {
    static_assert(kUnlabelled<Rule>, "give this rule a label (corvane_label), or wrap it in labelled<>");
    return {};
  }
}

template <class List>
struct FirstOf;
template <class First, class... Rest>
struct FirstOf<pegtl::type_list<First, Rest...>> {
  using type = First;
};

template <class... Rs>
std::true_type isNotAt(const pegtl::internal::not_at<Rs...>*);
std::false_type isNotAt(const void*);

template <class Rule>
inline constexpr bool kIsNotAt = decltype(isNotAt(static_cast<const Rule*>(nullptr)))::value;

template <class Rule>
inline constexpr bool kHasFrame = requires { Rule::corvane_frame; };

template <class Rule>
inline constexpr bool kIsTerminal =
    std::is_same_v<typename Rule::subs_t, pegtl::empty_list> && !requires { Rule::corvane_nonterminal; };

// A rule that never fails, runs no other rule and records nothing for reports (value rules):
// the control only counts it.
template <class Rule>
inline constexpr bool kIsPlain = requires { Rule::corvane_plain; };

// A rule with a quick reading of its common case (`quickMatch`, true when it read the rule; false
// when the whole rule must run, having consumed nothing).
template <class Rule>
inline constexpr bool kHasQuickMatch = requires { Rule::corvane_quick; };

// The mark a rule takes: a state may keep a lighter one (without what it made) for all but the
// rules that stand for whole parts of the grammar (declared rules).
// A failure that rises through them drops what was made below them.
template <class Rule>
inline constexpr bool kMarksWhatItMakes = requires { &Rule::invoke; };
template <class Rule>
inline constexpr bool kIsDeclared = requires { &Rule::invokeDirect; };

template <class Rule, class State>
[[gnu::always_inline]] inline auto ruleMark(const State& state) {
  if constexpr (!kMarksWhatItMakes<Rule> && requires { state.valueMark(); }) {
    return state.valueMark();
  } else {
    return state.mark();
  }
}

}  // namespace detail

// The text a rule is listed under when it is expected: its label, or a description of the
// terminal ('x', "abc", [a-z], any character, end of input). Empty: never listed.
template <class Rule>
std::string_view describe() {
  if constexpr (requires { Rule::corvane_label; }) {
    return Rule::corvane_label;
  } else {
    static const std::string text = detail::describeTerminal<Rule>();
    return text;
  }
}

// ---------------------------------------------------------------------------------------------
// The control class: runs around every rule

template <class Rule>
struct Control : pegtl::normal<Rule> {
  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  [[gnu::always_inline]] static bool match(ParseInput& in, State& state) {
    if constexpr (detail::kIsPlain<Rule>) {
      state.countRule();
      return pegtl::normal<Rule>::template match<A, M, Action, Ctrl>(in, state);
    } else {
      if constexpr (detail::kHasQuickMatch<Rule>) {
        if (Rule::quickMatch(in, state)) {
          state.countRule();
          return true;
        }
      }
      if constexpr (detail::kIsDeclared<Rule>) {
        if (!state.tracing()) return matchDeclared<A, M, Action, Ctrl>(in, state);
      }
      return matchGuarded<A, M, Action, Ctrl>(in, state);
    }
  }

  // A declared rule in the normal run: its level and its body's, one mark for both (the body
  // starts where the rule does, so the depth limit stops the same text at the same place and a
  // failure of the body is rolled back as far by the rule's mark). The body's report frame only
  // matters in the traced run, which reads the rule and its body as two levels.
  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  [[gnu::always_inline]] static bool matchDeclared(ParseInput& in, State& state) {
    state.template enterRules<2>(in.current());
    struct Leave {
      State& state;
      ~Leave() { state.template leaveRules<2>(); }
    } leave{state};
    const auto mark = state.mark();
    const bool matched = Rule::template matchDirect<A>(in, state);
    if (!matched) state.rollback(mark);
    return matched;
  }

  // A declared rule's body in the normal run (matchDeclared counted its level and took its mark):
  // what the control does besides, the failed terminal's or look-ahead's reach.
  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  [[gnu::always_inline]] static bool matchBare(ParseInput& in, State& state) {
    // Plain rules and quick matches keep no level of their own: the two levels would differ.
    static_assert(!detail::kIsPlain<Rule> && !detail::kHasQuickMatch<Rule>,
                  "a declared rule's body is a composite rule or a terminal");
    const char* at = in.current();
    const bool matched = pegtl::normal<Rule>::template match<A, M, Action, Ctrl>(in, state);
    if constexpr ((detail::kIsTerminal<Rule> && !detail::kHasFrame<Rule>) || detail::kIsNotAt<Rule>) {
      if (!matched) state.noteReach(state.offsetOf(at));
    }
    return matched;
  }

  // Every rule but the plain ones; a failed terminal is recorded for the reach and the traced run.
  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool matchGuarded(ParseInput& in, State& state) {
    if constexpr (detail::kIsTerminal<Rule> && !detail::kHasFrame<Rule> && !detail::kIsNotAt<Rule>) {
      return matchTerminal<A, M, Action, Ctrl>(in, state);
    } else {
      return matchComposite<A, M, Action, Ctrl>(in, state);
    }
  }

  // Rules that run other rules (and terminals with a report frame): depth guard, roll-back on
  // failure, report frames in the traced run.
  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  [[gnu::always_inline]] static bool matchComposite(ParseInput& in, State& state) {
    const char* at = in.current();
    state.enterRule(at);
    struct Leave {
      State& state;
      ~Leave() { state.leaveRule(); }
    } leave{state};
    const auto mark = detail::ruleMark<Rule>(state);
    bool matched;
    if constexpr (detail::kHasFrame<Rule> || detail::kIsNotAt<Rule>) {
      if (state.tracing()) {
        matched = matchFramed<A, M, Action, Ctrl>(in, state, at);
      } else {
        matched = pegtl::normal<Rule>::template match<A, M, Action, Ctrl>(in, state);
        if constexpr (detail::kIsNotAt<Rule>) {
          if (!matched) state.noteReach(state.offsetOf(at));
        }
      }
    } else {
      matched = pegtl::normal<Rule>::template match<A, M, Action, Ctrl>(in, state);
    }
    if (!matched) state.rollback(mark);
    return matched;
  }

  // A terminal runs no other rule: it is checked against the depth limit as if it entered one
  // level (so the limit stops the same text at the same rule) without keeping the level.
  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  [[gnu::always_inline]] static bool matchTerminal(ParseInput& in, State& state) {
    const char* at = in.current();
    state.checkTerminal(at);
    const auto mark = detail::ruleMark<Rule>(state);
    const bool matched = pegtl::normal<Rule>::template match<A, M, Action, Ctrl>(in, state);
    if (!matched) {
      state.noteReach(state.offsetOf(at));
      if (state.tracing() && state.tracer().counts(state.offsetOf(at))) {
        state.tracer().fail(state.offsetOf(at), describe<Rule>());
      }
      state.rollback(mark);
    }
    return matched;
  }

  // The traced run's reading of a rule with a report frame (out of line: it keeps the normal
  // run's code small).
  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  [[gnu::noinline]] static bool matchFramed(ParseInput& in, State& state, const char* at) {
    bool matched;
    {
      Tracer& tracer = state.tracer();
      if constexpr (detail::kIsNotAt<Rule>) {
        tracer.template enter<Tracer::FrameKind::NotAt>({}, state.offsetOf(at));
      } else {
        tracer.template enter<Rule::corvane_frame>(Rule::corvane_frame_label, state.offsetOf(at));
      }
      struct Pop {
        Tracer& tracer;
        ~Pop() { tracer.leave(); }
      } pop{tracer};
      matched = pegtl::normal<Rule>::template match<A, M, Action, Ctrl>(in, state);
    }
    if constexpr (detail::kIsNotAt<Rule>) {
      if (!matched) state.failedAt(state.offsetOf(at), notAtText());
    }
    return matched;
  }

  // PEGTL's must<> and raise<> end the parse like a cut.
  template <class ParseInput, class... States>
  [[noreturn]] static void raise(const ParseInput& in, States&&...) {
    throw detail::StopRun{detail::StopRun::Kind::Cut, static_cast<std::size_t>(in.current() - in.begin()), {}};
  }

  // Actions do not run inside look-aheads, also when the look-ahead reaches a rule compiled in
  // another translation unit.
  template <template <typename...> class Action, class Iterator, class ParseInput, class State>
  static auto apply(const Iterator& begin, const ParseInput& in, State& state)
      -> decltype(Action<Rule>::apply(std::declval<const typename ParseInput::action_t&>(), state)) {
    using Result = decltype(Action<Rule>::apply(std::declval<const typename ParseInput::action_t&>(), state));
    if (!state.actionsEnabled()) {
      if constexpr (std::is_same_v<Result, bool>) return true;
      else return;
    }
    return pegtl::normal<Rule>::template apply<Action>(begin, in, state);
  }

  template <template <typename...> class Action, class ParseInput, class State>
  static auto apply0(const ParseInput& in, State& state) -> decltype(Action<Rule>::apply0(state)) {
    using Result = decltype(Action<Rule>::apply0(state));
    if (!state.actionsEnabled()) {
      if constexpr (std::is_same_v<Result, bool>) return true;
      else return;
    }
    return pegtl::normal<Rule>::template apply0<Action>(in, state);
  }

 private:
  static std::string_view notAtText() {
    static const std::string text = [] {
      std::string_view inner = describe<typename detail::FirstOf<typename Rule::subs_t>::type>();
      std::string text;
      if (!inner.empty()) text.append(1, '!').append(inner);
      return text;
    }();
    return text;
  }
};

// Matches `Rule` at the cursor with the harness's control class; the body of every rule made by
// CORVANE_GRAMMAR_DEFINE. The body itself runs under the control too (pegtl::match would call its
// own match directly), so that its label and report frame apply.
template <template <typename...> class Actions, class Rule, class State>
bool matchRule(Input& in, State& state) {
  return Control<Rule>::template match<apply_mode::action, rewind_mode::required, Actions, Control>(in, state);
}

// The same in the normal run, where the declared rule's control has taken the body's level and
// mark with its own (Control::matchDeclared).
template <template <typename...> class Actions, class Rule, class State>
bool matchRuleDirect(Input& in, State& state) {
  return Control<Rule>::template matchBare<apply_mode::action, rewind_mode::required, Actions, Control>(in, state);
}

// ---------------------------------------------------------------------------------------------
// Rules for error reports

// Failures inside are not listed as expected (unless nothing else was expected at the reported
// position, see Tracer).
template <class... Rules>
struct quiet : pegtl::seq<Rules...> {
  static constexpr Tracer::FrameKind corvane_frame = Tracer::FrameKind::Quiet;
  static constexpr std::string_view corvane_frame_label{};
};

// One unit: a failure anywhere inside is reported at the unit's start, as `L`.
template <Label L, class... Rules>
struct atomic : pegtl::seq<Rules...> {
  static constexpr Tracer::FrameKind corvane_frame = Tracer::FrameKind::Atomic;
  static constexpr std::string_view corvane_frame_label = L.view();
  static constexpr std::string_view corvane_label = L.view();
};

// Listed as `L` when it fails at its own start; a failure further inside is reported where it
// happened, as what was expected there.
template <Label L, class... Rules>
struct named : pegtl::seq<Rules...> {
  static constexpr Tracer::FrameKind corvane_frame = Tracer::FrameKind::Named;
  static constexpr std::string_view corvane_frame_label = L.view();
  static constexpr std::string_view corvane_label = L.view();
};

// Rules under a label of their own and no report frame: what a look-ahead refuses is listed by
// it (`not_at<labelled<"Number", number>>` as "!Number"; an empty label lists nothing).
template <Label L, class... Rules>
struct labelled : pegtl::seq<Rules...> {
  static constexpr std::string_view corvane_label = L.view();
};

namespace detail {
// The traced run's reading of a rule that the normal run reads directly: the rule itself, consuming
// nothing when it fails (as the direct reading does).
template <class Rule, apply_mode A, template <typename...> class Action, template <typename...> class Ctrl,
          class ParseInput, class State>
bool matchComposed(ParseInput& in, State& state) {
  auto marker = in.template mark<rewind_mode::required>();
  return marker(Ctrl<Rule>::template match<A, rewind_mode::active, Action, Ctrl>(in, state));
}
}  // namespace detail

// `Rule`, read in the normal run by `Scan` (returns the end of what Rule matches at `begin`, or
// null when it does not match) and in the traced run by Rule itself, so that its failures are
// recorded, unless they all lie before the trace starts: `Reach(begin, end of text, scanned end)`
// answers the furthest character Rule may fail at. Only for rules that push nothing and have no
// other effect; both must accept the same text (the traced-run tests compare them).
template <auto Scan, class Rule, auto Reach>
struct scanned {
  using rule_t = scanned;
  using subs_t = pegtl::type_list<Rule>;
  static constexpr bool corvane_nonterminal = true;

  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    const char* end = Scan(in.current(), in.end());
    const char* reach = Reach(in.current(), in.end(), end);
    if (state.tracing() && !state.beforeTrace(reach)) return detail::matchComposed<Rule, A, Action, Ctrl>(in, state);
    state.noteReach(state.offsetOf(reach));
    if (!end) return false;
    in.bump(static_cast<std::size_t>(end - in.current()));
    return true;
  }
};

// `Rule`, read in the normal run by `Read(in, state, actions)`, which consumes and pushes what Rule
// would (values only when `actions`), or consumes and pushes nothing and fails; the traced run
// reads Rule itself, unless every failure Rule could meet lies before the trace starts:
// `Reach(cursor, end of text)` answers the furthest character Rule may look at from the cursor.
// Only for rules whose sole effect is their values.
template <auto Read, auto Reach, class Rule>
struct read_directly {
  using rule_t = read_directly;
  using subs_t = pegtl::type_list<Rule>;
  static constexpr bool corvane_nonterminal = true;

  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    const char* reach = Reach(in.current(), in.end());
    if (state.tracing() && !state.beforeTrace(reach)) return detail::matchComposed<Rule, A, Action, Ctrl>(in, state);
    state.noteReach(state.offsetOf(reach));
    return Read(in, state, A == apply_mode::action && state.actionsEnabled());
  }
};

// `Rule`, read in the normal run first by `Read(in, state, actions)` where its common case stands:
// Read either consumes and pushes what Rule would (values only when `actions`) and notes the
// reach Rule's reading would, or answers false having consumed, pushed and noted nothing, and
// Rule reads the text. The traced run reads Rule, unless every failure Rule could meet lies
// before the trace starts (`Reach(cursor, end of text)`, as for read_directly).
template <auto Read, auto Reach, class Rule>
struct read_first {
  using rule_t = read_first;
  using subs_t = pegtl::type_list<Rule>;
  static constexpr bool corvane_nonterminal = true;

  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    if (!state.tracing() || state.beforeTrace(Reach(in.current(), in.end()))) {
      if (Read(in, state, A == apply_mode::action && state.actionsEnabled())) return true;
    }
    return Ctrl<Rule>::template match<A, M, Action, Ctrl>(in, state);
  }
};

// `Rule`, read in the normal run by `Fast`: a rule that accepts the same text with the same values
// and effects through fewer levels (a nesting flattened); the traced run reads Rule, whose labels
// and frames the reports use.
template <class Fast, class Rule>
struct read_as {
  using rule_t = read_as;
  using subs_t = pegtl::type_list<Rule>;
  static constexpr bool corvane_nonterminal = true;

  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    if (state.tracing()) return Ctrl<Rule>::template match<A, M, Action, Ctrl>(in, state);
    return Ctrl<Fast>::template match<A, M, Action, Ctrl>(in, state);
  }
};

// ---------------------------------------------------------------------------------------------
// Cuts and fatal failures

// A cut: every rule must match; the first that does not ends the whole parse, and the traced
// re-run reports what was expected at the furthest failure. No enclosing alternative is tried.
template <class... Rules>
struct commit {
  using rule_t = commit;
  using subs_t = pegtl::type_list<Rules...>;
  static constexpr bool corvane_nonterminal = true;

  template <apply_mode A, rewind_mode, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    ((Ctrl<Rules>::template match<A, rewind_mode::dontcare, Action, Ctrl>(in, state) || fire(in, state)), ...);
    return true;
  }

 private:
  template <class ParseInput, class State>
  [[noreturn]] static bool fire(ParseInput& in, State& state) {
    throw detail::StopRun{detail::StopRun::Kind::Cut, state.offsetOf(in.current()), {}};
  }
};

// Stops the parse at the cursor with the fixed text `L` as what was expected; no traced run.
template <Label L>
struct fatal {
  using rule_t = fatal;
  using subs_t = pegtl::empty_list;
  static constexpr std::string_view corvane_label = L.view();

  template <apply_mode, rewind_mode, template <typename...> class, template <typename...> class, class ParseInput,
            class State>
  static bool match(ParseInput& in, State& state) {
    throw detail::StopRun{detail::StopRun::Kind::Fatal, state.offsetOf(in.current()), L.view()};
  }
};

// `Rules` must match here; otherwise the parse stops where they began with the fixed text `L`.
template <Label L, class... Rules>
struct expect : pegtl::sor<pegtl::seq<Rules...>, fatal<L>> {};

// ---------------------------------------------------------------------------------------------
// Values

namespace detail {

template <apply_mode A, class State>
bool actionsOn(const State& state) {
  return A == apply_mode::action && state.actionsEnabled();
}

template <class Self>
struct ValueRule {
  using rule_t = Self;
  static constexpr bool corvane_nonterminal = true;
};

}  // namespace detail

// Pushes F(state); consumes nothing.
template <auto F>
struct push : detail::ValueRule<push<F>> {
  static constexpr bool corvane_plain = true;
  using subs_t = pegtl::empty_list;

  template <apply_mode A, rewind_mode, template <typename...> class, template <typename...> class, class ParseInput,
            class State>
  static bool match(ParseInput&, State& state) {
    if (detail::actionsOn<A>(state)) state.values().push(F(state));
    return true;
  }
};

// Pops the top N values and pushes F(state, v1, ..., vN), v1 being the deepest.
template <std::size_t N, auto F>
struct reduce : detail::ValueRule<reduce<N, F>> {
  static constexpr bool corvane_plain = true;
  using subs_t = pegtl::empty_list;

  template <apply_mode A, rewind_mode, template <typename...> class, template <typename...> class, class ParseInput,
            class State>
  static bool match(ParseInput&, State& state) {
    if (!detail::actionsOn<A>(state)) return true;
    auto& values = state.values();
    if (values.size() < N) throw GrammarDefect("too few values on the value stack to reduce");
    const std::size_t base = values.size() - N;
    auto items = values.since(base);
    auto result = [&]<std::size_t... I>(std::index_sequence<I...>) {
      return F(state, std::move(items[I])...);
    }(std::make_index_sequence<N>{});
    if constexpr (N == 0) {
      values.push(std::move(result));
    } else {
      values.replaceFrom(base, std::move(result));
    }
    return true;
  }
};

// Left folding: pops the right and the left operand, pushes F(state, left, right).
template <auto F>
struct fold : reduce<2, F> {};

// One step of a left-associative operator level: the operator, the right operand, the fold.
template <class Op, class Operand, auto F>
struct infix : pegtl::seq<Op, Operand, fold<F>> {};

// An operator level: an operand followed by any number of infix steps, folded to the left.
template <class Operand, class... Infix>
struct left_assoc : pegtl::seq<Operand, pegtl::star<pegtl::sor<Infix...>>> {};

// Matches R and replaces the values it pushed by F(state, span-of-values) (a list of children).
template <class R, auto F>
struct collect : detail::ValueRule<collect<R, F>> {
  using subs_t = pegtl::type_list<R>;

  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    if (!detail::actionsOn<A>(state)) return Ctrl<R>::template match<A, M, Action, Ctrl>(in, state);
    auto& values = state.values();
    const std::size_t base = values.size();
    if (!Ctrl<R>::template match<A, M, Action, Ctrl>(in, state)) return false;
    auto result = F(state, values.since(base));
    values.rollback(base);
    values.push(std::move(result));
    return true;
  }
};

// Zero or more R, their values collected by F.
template <class R, auto F>
struct list_of : collect<pegtl::star<R>, F> {};

// R, which must push exactly one value, or else a default-constructed value (the absent child).
template <class R>
struct opt_child : detail::ValueRule<opt_child<R>> {
  using subs_t = pegtl::type_list<R>;

  template <apply_mode A, rewind_mode, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    if (!detail::actionsOn<A>(state)) {
      (void)Ctrl<R>::template match<A, rewind_mode::required, Action, Ctrl>(in, state);
      return true;
    }
    auto& values = state.values();
    const std::size_t base = values.size();
    if (Ctrl<R>::template match<A, rewind_mode::required, Action, Ctrl>(in, state)) {
      if (values.size() != base + 1) throw GrammarDefect("an optional child must push exactly one value");
    } else {
      values.emplace();
    }
    return true;
  }
};

// What a rule matched: byte offsets into the text and the text itself.
struct Matched {
  std::size_t begin, end;
  std::string_view text;
};

// Matches R, then calls F(state, Matched) (for example to give the value on top its span:
// state.span(m.begin, m.end)).
template <class R, auto F>
struct on_match : detail::ValueRule<on_match<R, F>> {
  using subs_t = pegtl::type_list<R>;

  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    const char* begin = in.current();
    if (!Ctrl<R>::template match<A, M, Action, Ctrl>(in, state)) return false;
    if (detail::actionsOn<A>(state)) {
      F(state, Matched{state.offsetOf(begin), state.offsetOf(in.current()),
                       std::string_view(begin, static_cast<std::size_t>(in.current() - begin))});
    }
    return true;
  }
};

// Error recovery: consumes nothing, always matches. Records the message `L` with the error span at
// the cursor (ParseContextBase::errorSpan) and pushes the placeholder F(state, message, span).
template <Label L, auto F>
struct recover : detail::ValueRule<recover<L, F>> {
  static constexpr bool corvane_plain = true;
  using subs_t = pegtl::empty_list;

  template <apply_mode A, rewind_mode, template <typename...> class, template <typename...> class, class ParseInput,
            class State>
  static bool match(ParseInput&, State& state) {
    if (detail::actionsOn<A>(state)) {
      const Span span = state.errorSpan();
      state.recordRecovery(L.view(), span);
      state.values().push(F(state, L.view(), span));
    }
    return true;
  }
};

// A semantic test: matches nothing, succeeds when F(state) is true. A failure is listed as `L`
// (not at all when `L` is empty).
template <auto F, Label L = "">
struct test {
  using rule_t = test;
  using subs_t = pegtl::empty_list;
  static constexpr std::string_view corvane_label = L.view();

  template <apply_mode, rewind_mode, template <typename...> class, template <typename...> class, class ParseInput,
            class State>
  static bool match(ParseInput&, State& state) {
    return F(state);
  }
};

// One character of the text: a UTF-8 sequence, or a malformed run that decodes to one U+FFFD.
struct any_char {
  using rule_t = any_char;
  using subs_t = pegtl::empty_list;
  static constexpr std::string_view corvane_label = "any character";

  template <class ParseInput>
  static bool match(ParseInput& in) {
    if (in.empty()) return false;
    if (static_cast<unsigned char>(*in.current()) < 0x80) {
      in.bump(1);
      return true;
    }
    std::size_t size = 0;
    core::decodeUtf8(std::string_view(in.current(), in.size()), size);
    in.bump(size);
    return true;
  }
};

// ---------------------------------------------------------------------------------------------
// Memoisation

// Packrat caching of R: the first call at a position (in one run context) runs R and records its
// whole effect, the outcome, the end, the values pushed, the recoveries and, in the traced run,
// the expectations; later calls replay it without running R. R must only add values (popping
// below its start is a grammar defect) and the value type must be copyable; replayed values are
// copies of the recorded ones (the same node for pointer values).
template <class R>
struct memo {
  using rule_t = memo;
  using subs_t = pegtl::type_list<R>;
  static constexpr bool corvane_nonterminal = true;

  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    using V = typename State::Value;
    static_assert(std::is_copy_constructible_v<V>, "memoised rules need a copyable value type");
    if (!state.memoise()) return Ctrl<R>::template match<A, M, Action, Ctrl>(in, state);

    const std::size_t start = state.offsetOf(in.current());
    const bool tracing = state.tracing();
    MemoKey key{slot(), detail::actionsOn<A>(state), tracing, tracing && state.tracer().ignoring(), start, {}};
    auto& table = state.memoTable();
    bool contextSet = false;
    const auto* entry = table.findPlain(key);
    if (!entry && table.needsContext(key)) {
      key.context = state.tracer().context(start);
      contextSet = true;
      entry = table.findInContext(key);
    }
    // After a cut, the normal run's call where every failure it met lies before the trace starts:
    // the traced run would record nothing in it.
    if (!entry && tracing && state.replaysNormalRun()) {
      const auto* normal = table.findPlain(MemoKey{slot(), key.actions, false, false, start, {}});
      if (normal && normal->reach != MemoTable<V>::kFar && start + normal->reach < state.traceFrom()) entry = normal;
    }
    if (entry) {
      if (tracing) {
        if (const Tracer::Expectations* e = table.expectationsOf(*entry)) state.tracer().merge(*e);
      }
      state.noteReach(entry->reach == MemoTable<V>::kFar ? state.text().size() : start + entry->reach);
      if (!entry->matched) return false;
      for (const V& value : table.valuesOf(*entry)) state.values().push(value);
      if (const std::vector<Recovery>* r = table.recoveriesOf(*entry)) state.appendRecoveries(*r);
      in.bump(entry->length);
      return true;
    }

    auto& values = state.values();
    const std::size_t valueBase = values.size(), recoveryBase = state.recoveryMark();
    const std::size_t outerLow = values.resetLowWater();
    // The expectations of R are collected apart, so that they can be stored with the entry.
    struct Expectations {
      Tracer* tracer;
      Tracer::Expectations outer;
      Tracer::Expectations inner() {
        Tracer::Expectations own = tracer->take();
        tracer->merge(outer);
        tracer->merge(own);
        tracer = nullptr;
        return own;
      }
      ~Expectations() {
        if (tracer) inner();
      }
    } expectations{tracing ? &state.tracer() : nullptr, tracing ? state.tracer().take() : Tracer::Expectations{}};

    // The reach is measured apart too.
    const std::size_t outerReach = state.reach();
    state.setReach(start);
    const bool matched = Ctrl<R>::template match<A, rewind_mode::required, Action, Ctrl>(in, state);
    if (values.lowWater() < valueBase) throw GrammarDefect("a memoised rule popped values it did not push");
    values.restoreLowWater(outerLow);

    const std::size_t end = state.offsetOf(in.current());
    const std::size_t reach = state.reach();
    state.noteReach(outerReach);
    std::span<const V> pushed;
    std::span<const Recovery> recovered;
    if (matched) {
      pushed = values.since(valueBase);
      recovered = std::span<const Recovery>(state.recoveries()).subspan(recoveryBase);
    }
    Tracer::Expectations inner;
    if (tracing) {
      inner = expectations.inner();
      // The frames around are those of the call's start again.
      if (!contextSet && !key.ignored && !inner.empty()) key.context = state.tracer().context(start);
    }
    table.insert(key, matched, end, reach, pushed, recovered, tracing ? &inner : nullptr);
    // The entry refers to what the call made: no later failure may drop it.
    if constexpr (requires { state.keepMade(); }) {
      if (!pushed.empty()) state.keepMade();
    }
    return matched;
  }

 private:
  static std::uint32_t slot() {
    static const std::uint32_t id = detail::nextMemoSlot();  // far fewer than 2^21 memoised rules
    return id;
  }
};

// ---------------------------------------------------------------------------------------------
// Running a grammar

enum class RunStatus { Matched, Failed, Cut, Fatal, TooDeep };

// How one run ended: its status and the byte offset where it stopped (the end of the match, the
// cursor where a cut or fatal rule fired, the rule where the depth limit was reached; the start
// for a plain failure).
struct RunOutcome {
  RunStatus status = RunStatus::Failed;
  std::size_t endOffset = 0;
  std::string_view fatalText;
  bool operator==(const RunOutcome&) const = default;
};

// The failure a finished run stands for: from the run itself for a fatal rule or the depth limit,
// from the trace recorder after a traced run otherwise.
ParseFailure failureOf(const ParseContextBase& context, const RunOutcome& outcome);

// Runs `Entry` once from the start of the text, traced or not. Values pushed stay on the stack.
template <class Entry, template <typename...> class Actions = pegtl::nothing, class State>
RunOutcome runOnce(State& state, bool traced) {
  Input in(state.text());
  state.beginRun(traced, &in.iterator());
  struct End {
    State& state;
    ~End() { state.endRun(); }
  } end{state};
  try {
    bool matched = pegtl::match<Entry, apply_mode::action, rewind_mode::required, Actions, Control>(in, state);
    return {matched ? RunStatus::Matched : RunStatus::Failed, state.offsetOf(in.current()), {}};
  } catch (const detail::StopRun& stop) {
    RunStatus status = stop.kind == detail::StopRun::Kind::Cut     ? RunStatus::Cut
                       : stop.kind == detail::StopRun::Kind::Fatal ? RunStatus::Fatal
                                                                   : RunStatus::TooDeep;
    return {status, stop.byteOffset, stop.text};
  }
}

// Parses the text with `Entry`: a fast run first; when it fails, a traced re-run that collects
// what was expected at the furthest failure. Returns nothing on success (the entry's values are
// on the value stack), else the failure.
template <class Entry, template <typename...> class Actions = pegtl::nothing, class State>
std::optional<ParseFailure> parse(State& state) {
  const RunOutcome first = runOnce<Entry, Actions>(state, false);
  if (first.status == RunStatus::Matched) return std::nullopt;
  if (first.status == RunStatus::Fatal || first.status == RunStatus::TooDeep) return failureOf(state, first);
  // A cut fires where a rule failed, and the failure reported is at least as far: the traced run
  // records from there. Should nothing be recorded from there on, it runs again recording all.
  struct TraceFrom {
    State& state;
    ~TraceFrom() {
      state.setTraceFrom(0);
      state.setReplaysNormalRun(false);
    }
  } reset{state};
  // That traced run replays the normal run's cached calls whose failures all lie before the cut
  // (it keeps the normal run's cache and nodes).
  const std::size_t from = first.status == RunStatus::Cut && state.options().traceFromCut ? first.endOffset : 0;
  state.setTraceFrom(from);
  state.setReplaysNormalRun(from > 0);
  RunOutcome traced = runOnce<Entry, Actions>(state, true);
  if (from > 0 && state.tracer().expectations().empty() && traced.status != RunStatus::TooDeep) {
    state.setTraceFrom(0);
    state.setReplaysNormalRun(false);
    traced = runOnce<Entry, Actions>(state, true);
  }
  // The traced run reads some rules through more levels than the normal run does.
  if (traced.status == RunStatus::TooDeep) return failureOf(state, traced);
  if (traced != first) throw GrammarDefect("the traced run ended differently from the normal run");
  return failureOf(state, traced);
}

}  // namespace corvane::grammar

// Defines the body of a rule declared with CORVANE_GRAMMAR_RULE: `Name` matches `Body...` with the
// action class template `Actions`. Use once per rule, in the grammar area's .cpp.
#define CORVANE_GRAMMAR_DEFINE(Name, State, Actions, ...)                                 \
  bool Name::invoke(::corvane::grammar::Input& in, State& state) {                        \
    return ::corvane::grammar::matchRule<Actions, __VA_ARGS__>(in, state);                 \
  }                                                                                       \
  bool Name::invokeDirect(::corvane::grammar::Input& in, State& state) {                  \
    return ::corvane::grammar::matchRuleDirect<Actions, __VA_ARGS__>(in, state);           \
  }
