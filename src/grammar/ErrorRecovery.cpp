/*
 * Builds placeholder nodes for missing pieces whose constructors need more than a message; these
 * builders finish in place, which sets the span and hands the node back as a rule's value.
 */
#include "grammar/ErrorRecovery.h"

#include "parser/ast/types/TypeReferenceNode.h"

namespace corvane::grammar::detail {

Value absentValue(Grammar&) { return Value{}; }

Value place(Grammar& grammar, parser::AstNode* node, Span span, bool marked) {
  if (marked) grammar.markInjected(node);
  grammar.locate(*node, span);
  return node;
}

// The message goes unused, since this node is built from the arena alone.
Value placeMissingParameter(Grammar& grammar, std::string_view, Span span) {
  return place(grammar, grammar.make<parser::MissingFunctionParameter>(grammar.arena()), span, true);
}

Value placeMissingSelectorName(Grammar& grammar, std::string_view message, Span span) {
  return place(grammar, grammar.make<parser::MissingKeySelector>(grammar.arena(), std::string(message)), span, true);
}

Value placeMissingType(Grammar& grammar, std::string_view message, Span span) {
  auto* name = grammar.make<parser::MissingNameIdentifierError>(std::string(message));
  // Placed for its effect only: the name carries the message and the mark, and the reference wraps
  // it.
  place(grammar, name, span, true);
  return place(grammar, grammar.make<parser::TypeReferenceNode>(name), span, false);
}

// Changes only the location, without marking the node as injected.
Value injectErrorPositionStep(Grammar& grammar, Value node) {
  grammar.locate(*requireNode(node), grammar.errorSpan());
  return node;
}

}  // namespace corvane::grammar::detail
