#pragma once

// The grammar fuzz targets: an input is a whole script or module text. A located parse failure
// and error nodes are expected outcomes; an exception (a grammar defect such as a traced run that
// ends differently) is a fault. A parse must not depend on the packrat cache (for texts small
// enough to parse without it), every location lies within the text, and a tree prints as its deep
// copy does.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "core/Arena.h"
#include "core/Utf.h"
#include "grammar/Documents.h"
#include "parser/ast/AstNode.h"
#include "parser/location/CorvLocation.h"
#include "parser/location/Position.h"

namespace corvane::fuzz {

struct GrammarOutcome {
  core::Arena arena;
  std::optional<grammar::ParseFailure> failure;
  parser::AstNode* root = nullptr;
  std::vector<grammar::Recovery> recoveries;
  std::vector<std::string> locations;  // "Class [begin, end)" of every node, in pre-order
  std::int64_t length = 0;             // of the text, in UTF-16 code units
};

// "Class [begin, end)" of every node of the tree, in pre-order; a location outside the text of
// `length` UTF-16 code units is a fault.
inline std::vector<std::string> locationsOf(const parser::AstNode* root, std::int64_t length) {
  std::vector<std::string> locations;
  std::vector<const parser::AstNode*> stack{root};
  while (!stack.empty()) {
    const parser::AstNode* node = stack.back();
    stack.pop_back();
    if (!node) continue;
    std::string entry = className(typeid(*node));  // the node's class name for a text
    if (const parser::CorvLocationRef location = node->location()) {
      const std::int64_t begin = location->startPosition()->index();
      const std::int64_t end = location->endPosition()->index();
      if (begin >= 0 && end >= 0) {
        require(begin <= end && end <= length, entry + " lies outside the text: [" + std::to_string(begin) + ", " +
                                                   std::to_string(end) + ") of " + std::to_string(length));
      }
      entry += " [" + std::to_string(begin) + ", " + std::to_string(end) + ")";
    }
    locations.push_back(std::move(entry));
    const parser::AstNodes children = node->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return locations;
}

inline void parseText(std::string_view text, grammar::DocumentKind kind, bool memoise, GrammarOutcome& out) {
  grammar::ParseOptions options;
  options.memoise = memoise;
  grammar::Grammar grammar(grammar::Grammar::inputFor(text), parser::ResourceIdentifier("fuzz::Script"), out.arena,
                           true, options);
  const grammar::DocumentParse parse = grammar::parseDocument(grammar, kind);
  out.failure = parse.failure;
  out.root = parse.root;
  out.recoveries = grammar.recoveries();
  require((parse.root == nullptr) == parse.failure.has_value(), "a parse gives either a tree or a failure");
  out.length = grammar.input()->length();
  if (parse.root) out.locations = locationsOf(parse.root, out.length);
}

// Texts up to this size, with at most this many opening brackets, are parsed a second time
// without the packrat cache (which is exponential in the nesting otherwise).
inline constexpr std::size_t kUncachedMaxSize = 512;
inline constexpr std::size_t kUncachedMaxBrackets = 12;

inline void fuzzGrammar(const std::uint8_t* data, std::size_t size, grammar::DocumentKind kind) {
  const std::string_view text = textOf(data, size);
  guarded([&] {
    GrammarOutcome cached;
    parseText(text, kind, true, cached);
    if (cached.root) {
      // Some nodes (error placeholders) equal only themselves, so copies are compared by text.
      (void)cached.root->hashCode();
      const parser::AstNode* copy = cached.root->cloneAst(cached.arena);
      require(locationsOf(copy, cached.length) == cached.locations,
              "a deep copy has other locations");
      require(copy->toString() == cached.root->toString(), "a tree prints differently from its deep copy");
    }
    std::size_t brackets = 0;
    for (char c : text) brackets += c == '(' || c == '[' || c == '{';
    if (size > kUncachedMaxSize || brackets > kUncachedMaxBrackets) return;
    GrammarOutcome uncached;
    parseText(text, kind, false, uncached);
    require(cached.failure == uncached.failure, "the packrat cache changes the failure");
    require((cached.root == nullptr) == (uncached.root == nullptr), "the packrat cache changes the outcome");
    if (cached.root) require(cached.root->toString() == uncached.root->toString(), "the packrat cache changes the tree");
    require(cached.locations == uncached.locations, "the packrat cache changes the locations");
    require(cached.recoveries == uncached.recoveries, "the packrat cache changes the recoveries");
  });
}

}  // namespace corvane::fuzz
