#pragma once

// The source span of every node the grammar builds. A rule that builds a node opens with
// `pushPosition` and closes with `injectPosition`; nodes built on an earlier node take their start
// from it (`injectBinaryPosition`, `resolveStartPosition`).

#include "grammar/Grammar.h"
#include "grammar/Harness.h"

namespace corvane::grammar {

// Gives `node` the location from the start of its first child's own location (parentheses around
// the child are not looked at) to the cursor; returns the node.
parser::AstNode* doInjectBinaryPosition(Grammar& grammar, parser::AstNode* node);

// Where the written form of `node` starts: at the outermost parentheses around it when it was
// written in some, else at the start of its own location.
Start resolveStartPosition(const parser::AstNode& node);

namespace detail {
[[noreturn]] void throwNoStartBelow();
inline Value startHere(Grammar& grammar) { return grammar.here(); }
Value injectBinaryPositionStep(Grammar& grammar, Value node);
}  // namespace detail

// ... → ..., start
struct pushPosition : push<&detail::startHere> {};
// ..., start, node → ..., node located from start to the cursor (the blanks the last token
// skipped included). The node may also stand for a present optional node. (Read in place on the
// stack: it ends every node's rule.)
struct injectPosition : detail::ValueRule<injectPosition> {
  using subs_t = pegtl::empty_list;
  static constexpr bool corvane_plain = true;

  template <apply_mode A, rewind_mode, template <typename...> class, template <typename...> class, class ParseInput,
            class State>
  static bool match(ParseInput&, State& state) {
    if (!detail::actionsOn<A>(state)) return true;
    auto& values = state.values();
    if (values.size() < 2) [[unlikely]] throw GrammarDefect("too few values on the value stack to reduce");
    const std::size_t base = values.size() - 2;
    const std::span<Value> top = values.since(base);
    const Start* from = std::get_if<Start>(&top[0]);
    if (!from) [[unlikely]] detail::throwNoStartBelow();
    state.locateFrom(*requireNode(top[1]), *from);
    values.replaceFrom(base, top[1]);
    return true;
  }
};
// ..., node → ..., node located from the start of its first child to the cursor.
struct injectBinaryPosition : reduce<1, &detail::injectBinaryPositionStep> {};
struct injectUnaryPosition : reduce<1, &detail::injectBinaryPositionStep> {};

namespace detail {
template <auto Build>
Value foldFromStartStep(Grammar& grammar, Value left, Value right) {
  const Start start = resolveStartPosition(*requireNode(left));
  Value node = Build(grammar, std::move(left), std::move(right));
  grammar.locateFrom(*requireNode(node), start);
  return node;
}
}  // namespace detail

// The left fold of a binary operator: ..., left, right -> ..., Build(grammar, left, right), located
// from the written start of the left operand (its outermost parentheses) to the cursor.
template <auto Build>
struct foldFromStart : reduce<2, &detail::foldFromStartStep<Build>> {};

}  // namespace corvane::grammar
