#pragma once

// Declaring rules whose bodies are compiled in another translation unit. This header is light (it
// does not pull in PEGTL), so grammar areas can name each other's rules without instantiating
// them: each area's .cpp defines its own rules with CORVANE_GRAMMAR_DEFINE and is the only place
// their templates are expanded.

#include <tao/pegtl/apply_mode.hpp>
#include <tao/pegtl/rewind_mode.hpp>
#include <tao/pegtl/type_list.hpp>

namespace corvane::grammar {

class Input;

template <class Self>
struct extern_rule {
  using rule_t = Self;
  using subs_t = tao::pegtl::empty_list;
  static constexpr bool corvane_nonterminal = true;

  template <tao::pegtl::apply_mode A, tao::pegtl::rewind_mode, template <typename...> class Action,
            template <typename...> class Control, class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    return call<A>(&Self::invoke, in, state);
  }

  // The normal run's reading: the body without a control level of its own (the control took the
  // body's level and mark with the rule's own, see Control::matchDeclared).
  template <tao::pegtl::apply_mode A, class ParseInput, class State>
  static bool matchDirect(ParseInput& in, State& state) {
    return call<A>(&Self::invokeDirect, in, state);
  }

 private:
  template <tao::pegtl::apply_mode A, class ParseInput, class State>
  static bool call(bool (*body)(ParseInput&, State&), ParseInput& in, State& state) {
    if constexpr (A == tao::pegtl::apply_mode::nothing) {
      // Inside a look-ahead: the body is compiled once, with actions, so switch them off here.
      struct Restore {
        State& state;
        ~Restore() { state.restoreActions(); }
      };
      state.suppressActions();
      Restore restore{state};
      return body(in, state);
    } else {
      return body(in, state);
    }
  }
};

}  // namespace corvane::grammar

// Declares rule `Name` over the grammar state `State`; its body is given in one .cpp by
// CORVANE_GRAMMAR_DEFINE.
#define CORVANE_GRAMMAR_RULE(Name, State)                                                  \
  struct Name : ::corvane::grammar::extern_rule<Name> {                                     \
    static bool invoke(::corvane::grammar::Input& in, State& state);                        \
    static bool invokeDirect(::corvane::grammar::Input& in, State& state);                  \
  }
