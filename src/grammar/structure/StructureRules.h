#pragma once

// Rule shapes the object, array and attribute constructors share. Include in their .cpp only.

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
  // One block at the list's final size.
  const auto* rest = std::get_if<NodeList>(&further);
  parser::AstNodes elements;
  elements.reserve(1 + (rest ? rest->items().size() : 0));
  elements.push_back(requireNode(first));
  if (rest) elements.insert(elements.end(), rest->items().begin(), rest->items().end());
  parser::AstNode* list = grammar.make<List>(std::move(elements));
  if (std::holds_alternative<Text>(comma)) parser::TrailingCommaAnnotation::annotate(list, grammar.arena());
  return list;
}

}  // namespace corvane::grammar
