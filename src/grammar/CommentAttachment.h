#pragma once

// Hands every comment the grammar recorded to one node of the finished tree, by lines and
// indices: a line or block comment to a node on its line (the next one starting after it, else
// the last one ending before it), else to the first node of a later line; a documentation
// comment to the first node of a later line; a comment at the very start to the root; what finds
// none to the innermost node whose span encloses it.

#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "grammar/Grammar.h"
#include "parser/ast/AstNode.h"

namespace corvane::grammar {

// The nodes of one tree that the comments of one table can reach, found in one walk (nodes
// entered in pre-order, left in post-order; containers, whose span is their children's, are left
// out): per line, the first node starting on it; on the lines a comment ends on, every node
// starting there; on the lines a comment starts on, every node ending there.
class LineToNodeCache {
 public:
  // `input` is the text the comments lie in.
  LineToNodeCache(parser::AstNode& root, const parser::SafeStringBasedParserInput& input,
                  const Grammar::CommentTable& comments);

  // The first node (in pre-order) starting on `line` after `index`; `line` is one a comment of
  // the table ends on.
  parser::AstNode* lookNextOnSameLine(std::int32_t line, std::int32_t index) const;
  // The last node (in post-order) ending on `line` before `index`; `line` is one a comment of the
  // table starts on.
  parser::AstNode* lookPreviousOnSameLine(std::int32_t line, std::int32_t index) const;
  // The first node of the nearest line after `line` that has one.
  parser::AstNode* lookFirstOnNextLine(std::int32_t line) const;

 private:
  using OnLine = std::pair<std::int32_t, parser::AstNode*>;
  static std::span<const OnLine> on(const std::vector<OnLine>& nodes, std::int32_t line);

  std::int32_t lineCount_ = 0;
  // Per line of the input (entry k for line k, one null entry after the last): the first node of
  // the nearest line at or after it that has one.
  std::vector<parser::AstNode*> firstFrom_;
  // The first node of each line outside the input's (nodes of another input or without one).
  std::map<std::int32_t, parser::AstNode*> firstOutside_;
  // Nodes with their start (end) line, on the lines a comment ends (starts) on: by line, in walk
  // order within a line.
  std::vector<OnLine> startingOn_;
  std::vector<OnLine> endingOn_;
};

// Attaches the comments of the grammar's table to the tree under `root`, in the order of their
// start in the text, and empties the table.
void assignCommentNodes(Grammar& grammar, parser::AstNode& root);

}  // namespace corvane::grammar
