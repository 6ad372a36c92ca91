#pragma once

// Rule shapes the object, array and attribute constructors share. Include in their .cpp only.

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "grammar/Expressions.h"
#include "grammar/Foundations.h"
#include "grammar/literals/ExpressionLiterals.h"
#include "parser/annotation/CompilerAnnotations.h"

namespace corvane::grammar {

// The condition of a conditional member, element or attribute, after "if": in parentheses, or
// after at least one blank as a whole expression (`Expression`, which may add its own recovery).
template <class Expression>
struct conditionAfterIf : pegtl::sor<pegtl::seq<ws, ifCondition<expr>>, pegtl::seq<fws, Expression>> {};

namespace detail {
inline Value commaFlag(Grammar&) { return Text{}; }
}  // namespace detail

// `Comma` before the closing bracket pushes a text (the flag), its absence an absent value.
template <class Comma>
struct trailing_comma : pegtl::sor<pegtl::seq<Comma, push<&detail::commaFlag>>, push<&detail::absentValue>> {};

// First element, further elements (a list, or absent), trailing-comma flag -> a List node of all
// of them, marked when a trailing comma was written.
template <class List>
Value createListNode(Grammar& grammar, Value first, Value further, Value comma) {
  // The list's room taken in the arena at its final size, the items gathered on the stack when
  // they fit.
  const auto* rest = std::get_if<NodeList>(&further);
  const std::size_t count = 1 + (rest ? rest->items().size() : 0);
  constexpr std::size_t kOnStack = 16;
  std::array<parser::AstNode*, kOnStack> onStack;
  parser::AstNodes onHeap;
  parser::AstNode** items = onStack.data();
  if (count > kOnStack) {
    onHeap.resize(count);
    items = onHeap.data();
  }
  items[0] = requireNode(first);
  if (rest) std::copy(rest->items().begin(), rest->items().end(), items + 1);
  parser::AstNode* list = grammar.make<List>(grammar.arena(), std::span<parser::AstNode* const>(items, count));
  if (std::holds_alternative<Text>(comma)) parser::TrailingCommaAnnotation::annotate(list, grammar.arena());
  return list;
}

}  // namespace corvane::grammar
