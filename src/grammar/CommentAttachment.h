#pragma once

// Hands every comment the grammar recorded to one node of the finished tree, by lines and
// indices: a line or block comment to a node on its line (the next one starting after it, else
// the last one ending before it), else to the first node of a later line; a documentation
// comment to the first node of a later line; a comment at the very start to the root; what finds
// none to the innermost node whose span encloses it.

#include <cstdint>
#include <span>
#include <utility>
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
  // Nodes ordered by line (in walk order within a line), and where each line's nodes begin.
  class ByLine {
   public:
    ByLine() = default;
    // Filled in two walks in the same order: count() takes each node's line, then, after
    // prepare(), place() takes each node with the same line; finish() drops the placing state.
    void count(std::int32_t line);
    void prepare();
    void place(parser::AstNode* node, std::int32_t line);
    void finish();
    std::span<parser::AstNode* const> on(std::int32_t line) const;
    // The first node of the nearest line after `line` that has one, or null.
    parser::AstNode* firstAfter(std::int32_t line) const;

   private:
    std::size_t firstAtOrAfter(std::int64_t line) const;
    std::int32_t lowest_ = 0;
    // Per line from lowest_, one more at the end: while counting, the count of the line before;
    // then where each line's nodes begin.
    std::vector<std::size_t> begins_;
    std::vector<parser::AstNode*> nodes_;
    // While placing: the next free place of each line.
    std::vector<std::size_t> next_;
  };
  ByLine byStart_;
  ByLine byEnd_;
};

// Attaches the comments of the grammar's table to the tree under `root`, in the order of their
// start in the text, and empties the table.
void assignCommentNodes(Grammar& grammar, parser::AstNode& root);

}  // namespace corvane::grammar
