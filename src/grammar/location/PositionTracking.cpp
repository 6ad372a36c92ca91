/*
 * Finds the start of a node's span when it comes from an earlier node instead of a pushed
 * position. doInjectBinaryPosition takes it from the first child and ends the span at the cursor,
 * while resolveStartPosition also honours enclosing marks and serves foldFromStart in the header.
 */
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
  // A node's stored location takes precedence over its computed one: read it without making it.
  if (first->hasStoredLocation() && first->_storedInput() == grammar.input().get()) {
    // Start indexes are comparable only within one input, hence the input check before this
    // shortcut.
    grammar.locate(*node, first->_storedStartIndex(), grammar.here().index);
    return node;
  }
  const parser::CorvLocationRef from = first->location();
  if (from->input() == grammar.input()) {
    grammar.locate(*node, from->startIndex(), grammar.here().index);
  } else {
    // The child belongs to another input, so the span is joined from two full locations instead of
    // two indexes.
    node->_location(parser::CorvLocation::between(*from, *grammar.locationFrom(grammar.here()), grammar.resourceName()));
  }
  return node;
}

Start resolveStartPosition(const parser::AstNode& node) {
  // The outermost mark has the smallest start; most nodes have no annotation at all.
  std::int32_t start = node.locationStartIndex();
  bool marked = false;
  for (parser::AstNodeAnnotation* annotation : node._annotations()) {
    if (!parser::AstNode::isExactly<parser::EnclosedMarkAnnotation>(*annotation)) continue;
    const std::int32_t index =
        static_cast<const parser::EnclosedMarkAnnotation*>(annotation)->location()->startIndex();
    // The first mark replaces the node's own start, later ones only if smaller: own start 5 with
    // marks at 4 and 2 gives 2.
    if (!marked || index < start) start = index;
    marked = true;
  }
  return {start};
}

namespace detail {

void throwNoStartBelow() { throw GrammarDefect("expected a start position below the node"); }

Value injectBinaryPositionStep(Grammar& grammar, Value node) {
  doInjectBinaryPosition(grammar, requireNode(node));
  return node;
}

}  // namespace detail

}  // namespace corvane::grammar
