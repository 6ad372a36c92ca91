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
inline Value injectPositionStep(Grammar& grammar, Value start, Value node) {
  const Start* from = std::get_if<Start>(&start);
  if (!from) [[unlikely]] throwNoStartBelow();
  grammar.locateFrom(*requireNode(node), *from);
  return node;
}
Value injectBinaryPositionStep(Grammar& grammar, Value node);
}  // namespace detail

// ... → ..., start
struct pushPosition : push<&detail::startHere> {};
// ..., start, node → ..., node located from start to the cursor (the blanks the last token
// skipped included). The node may also stand for a present optional node.
struct injectPosition : reduce<2, &detail::injectPositionStep> {};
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
