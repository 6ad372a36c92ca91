/*
 * Inserts directives into a header and builds the headers that no source text supplied. Nodes made
 * here come from the caller's arena, and InjectedNodeAnnotation marks the generated part.
 */
#include "parser/ast/header/HeaderNode.h"

#include <algorithm>

#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/header/directives/VersionDirective.h"
#include "parser/exception/CorvRuntimeException.h"

namespace corvane::parser {

void HeaderNode::addDirectiveAfter(DirectiveNode* directive, const DirectiveNode* anchor) {
  if (!directive) throw CorvRuntimeException("Cannot add a missing directive to a header", UnknownLocation::ref());
  // The new order is built aside and stored only at the end, so a failed anchor lookup leaves the
  // header as it was.
  DirectiveNodes updated;
  updated.reserve(directives_.size() + 1);
  if (!anchor) {
    updated.push_back(directive);
    updated.insert(updated.end(), directives_.begin(), directives_.end());
  } else {
    // Compares pointers, so an equal copy of the anchor is not found.
    auto at = std::find(directives_.begin(), directives_.end(), anchor);
    if (at == directives_.end()) {
      throw CorvRuntimeException("Cannot add the " + std::string(directive->name()) + " directive after a " +
                                     std::string(anchor->name()) + " directive that is not in the header",
                                 anchor->location());
    }
    // With directives [a, b, c] and anchor b, the result is [a, b, directive, c].
    updated.insert(updated.end(), directives_.begin(), at + 1);
    updated.push_back(directive);
    updated.insert(updated.end(), at + 1, directives_.end());
  }
  directives(std::move(updated));
}

HeaderNode* HeaderNode::emptyHeader(core::Arena& arena) {
  auto* header = arena.make<HeaderNode>(DirectiveNodes{});
  header->annotate(arena.make<InjectedNodeAnnotation>());
  return header;
}

// Only the version directive is marked as injected, not the header, unlike in emptyHeader.
HeaderNode* HeaderNode::withVersion(core::Arena& arena) {
  VersionDirective* version = VersionDirective::defaultVersion(arena);
  version->annotate(arena.make<InjectedNodeAnnotation>());
  return arena.make<HeaderNode>(DirectiveNodes{version});
}

}  // namespace corvane::parser
