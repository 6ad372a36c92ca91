#pragma once

// The version gate: syntax introduced by a later language version is tried only in texts that
// declare that version or a later one.

#include <cstdint>
#include <string_view>

#include "grammar/Grammar.h"
#include "grammar/Harness.h"

namespace corvane::grammar {

namespace detail {

// The major and minor number of a gate's "major.minor" text (further parts ignored).
struct GateVersion {
  std::int32_t major = 0, minor = 0;
};

// Evaluated only in constant initialisers, so a malformed gate does not compile. (Not consteval:
// clang 14 refuses an immediate call in a class template's static member initialiser.)
constexpr GateVersion gateVersion(std::string_view text) {
  GateVersion v;
  std::size_t i = 0;
  auto number = [&](std::int32_t& out) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') throw "a version gate needs major.minor";
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) out = out * 10 + (text[i] - '0');
  };
  number(v.major);
  if (i >= text.size() || text[i] != '.') throw "a version gate needs major.minor";
  ++i;
  number(v.minor);
  return v;
}

}  // namespace detail

// Matches nothing; succeeds when the syntax version is set and not below `Version` ("2.12").
// A refusal is reported as "since"; with no syntax version set, the gate fails unreported.
template <Label Version>
struct since {
  using rule_t = since;
  using subs_t = pegtl::empty_list;
  static constexpr std::string_view corvane_label{};
  static constexpr detail::GateVersion required = detail::gateVersion(Version.view());

  template <apply_mode, rewind_mode, template <typename...> class, template <typename...> class, class ParseInput,
            class State>
  static bool match(ParseInput& in, State& state) {
    const auto& version = state.syntaxVersion();
    if (!version) return false;
    if (version->compare(utils::CorvaneVersion(required.major, required.minor)) >= 0) return true;
    state.failedAt(state.offsetOf(in.current()), "since");
    return false;
  }
};

}  // namespace corvane::grammar
