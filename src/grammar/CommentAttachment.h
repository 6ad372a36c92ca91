#pragma once

// Hands every comment the grammar recorded to one node of the finished tree, by lines and
// indices: a line or block comment to a node on its line (the next one starting after it, else
// the last one ending before it), else to the first node of a later line; a documentation
// comment to the first node of a later line; a comment at the very start to the root; what finds
// none to the innermost node whose span encloses it.

#include <cstdint>
#include <map>
#include <vector>

#include "grammar/Grammar.h"
#include "parser/ast/AstNode.h"

namespace corvane::grammar {

// The nodes of one tree by the line their location starts on (pre-order) and ends on
// (post-order). Containers, whose span is their children's, are left out.
class LineToNodeCache {
 public:
  explicit LineToNodeCache(parser::AstNode& root);

  // The first node starting on `line` after `index`.
  parser::AstNode* lookNextOnSameLine(std::int32_t line, std::int32_t index) const;
  // The last node (in post-order) ending on `line` before `index`.
  parser::AstNode* lookPreviousOnSameLine(std::int32_t line, std::int32_t index) const;
  // The first node of the nearest line after `line` that has one.
  parser::AstNode* lookFirstOnNextLine(std::int32_t line) const;

 private:
  std::map<std::int32_t, std::vector<parser::AstNode*>> nodesByStartLine_;
  std::map<std::int32_t, std::vector<parser::AstNode*>> nodesByEndLine_;
};

// Attaches the comments of the grammar's table to the tree under `root`, in the order of their
// start in the text, and empties the table.
void assignCommentNodes(Grammar& grammar, parser::AstNode& root);

}  // namespace corvane::grammar
