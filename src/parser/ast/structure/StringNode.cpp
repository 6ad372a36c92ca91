/*
 * Makes the quote recorded on a text node count in its equality and hash, and builds the nodes
 * that carry a quote or an injected mark. The quote sits in an annotation and not in fields(), so
 * both node classes add it to the NodeImpl result, each time through quoteOf.
 */
#include "parser/ast/structure/StringNode.h"

#include "parser/annotation/CompilerAnnotations.h"

namespace corvane::parser {

std::optional<char16_t> detail::quoteOf(const AstNode& node) {
  if (const auto* quote = node.annotation<QuotedStringAnnotation>()) return quote->quoteChar();
  return std::nullopt;
}

namespace {

// Two nodes without a quote match here, as two empty optionals are equal; an empty one never
// equals a set one.
bool sameQuote(const AstNode& a, const AstNode& b) { return detail::quoteOf(a) == detail::quoteOf(b); }

void mixQuote(const AstNode& node, detail::HashSink& sink) {
  std::optional<char16_t> quote = detail::quoteOf(node);
  // The added 1 keeps a recorded quote apart from none: a double quote (34) mixes 35, no quote
  // mixes 0.
  sink.mix(quote ? static_cast<std::size_t>(*quote) + 1 : 0);
}

}  // namespace

StringNode* StringNode::withQuotation(core::Arena& arena, char16_t quote) {
  annotate(arena.make<QuotedStringAnnotation>(quote), arena);
  return this;
}

bool StringNode::shallowEquals(const AstNode& other, detail::EqualityWork& work) const {
  return NodeImpl::shallowEquals(other, work) && sameQuote(*this, other);
}

void StringNode::shallowHash(detail::HashSink& sink) const {
  NodeImpl::shallowHash(sink);
  mixQuote(*this, sink);
}

bool StringInterpolationNode::shallowEquals(const AstNode& other, detail::EqualityWork& work) const {
  return NodeImpl::shallowEquals(other, work) && sameQuote(*this, other);
}

void StringInterpolationNode::shallowHash(detail::HashSink& sink) const {
  NodeImpl::shallowHash(sink);
  mixQuote(*this, sink);
}

StringNode* EmptyStringNode::apply(core::Arena& arena) {
  auto* node = arena.make<StringNode>("");
  node->annotate(arena.make<InjectedNodeAnnotation>(), arena);
  return node;
}

}  // namespace corvane::parser
