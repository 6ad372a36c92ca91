#include "grammar/location/PositionTracking.h"

#include <algorithm>

#include "parser/annotation/AstNodeAnnotation.h"

namespace corvane::grammar {

parser::AstNode* doInjectBinaryPosition(Grammar& grammar, parser::AstNode* node) {
  parser::AstNode* first = nullptr;
  node->forEachChild([&](parser::AstNode* child) {
    if (!first) first = child;
  });
  if (!first) throw GrammarDefect("a binary position needs a node with children");
  node->_location(parser::CorvLocation::make(first->location()->startPosition(), grammar.positionAt(grammar.here().index),
                                             grammar.resourceName()));
  return node;
}

Start resolveStartPosition(const parser::AstNode& node) {
  auto marks = node.annotationsBy<parser::EnclosedMarkAnnotation>();
  if (marks.empty()) return {node.location()->startPosition()->index()};
  auto outermost = std::min_element(marks.begin(), marks.end(), [](const auto* a, const auto* b) {
    return a->location()->startPosition()->index() < b->location()->startPosition()->index();
  });
  return {(*outermost)->location()->startPosition()->index()};
}

namespace detail {

Value startHere(Grammar& grammar) { return grammar.here(); }

Value injectPositionStep(Grammar& grammar, Value start, Value node) {
  const Start* from = std::get_if<Start>(&start);
  if (!from) throw GrammarDefect("expected a start position below the node");
  requireNode(node)->_location(grammar.locationFrom(*from));
  return node;
}

Value injectBinaryPositionStep(Grammar& grammar, Value node) {
  doInjectBinaryPosition(grammar, requireNode(node));
  return node;
}

}  // namespace detail

}  // namespace corvane::grammar
