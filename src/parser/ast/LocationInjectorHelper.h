#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "parser/ast/AstNode.h"

namespace corvane::parser {

// Gives every node of a generated tree a location of its own: positions are numbers in the order
// of a depth-first walk (line and column -1), and the text behind a position is its node printed
// back as source by the given printer (the installed source printer when none is given), asked only when the text is wanted (and only while the
// tree lives; the excerpt renderings never ask, since the line is -1).
class LocationInjectorHelper {
 public:
  using SourcePrinter = std::function<std::string(const AstNode&)>;

  // Numbers the tree under the node from 0.
  static void injectPosition(AstNode* node, SourcePrinter printer = {});
  // Numbers the tree under the node from `start` and returns the node's end number: each child's
  // subtree starts one after the previous end, and a node ends one after its last child's end.
  static std::int32_t injectPosition(AstNode* node, std::int32_t start, SourcePrinter printer = {});
};

}  // namespace corvane::parser
