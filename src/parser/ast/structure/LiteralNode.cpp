/*
 * Writes a backslash before each slash of a regular expression's text: `a/b` becomes `a\/b`.
 */
#include "parser/ast/structure/LiteralNode.h"

namespace corvane::parser {

std::string RegexNode::escapeString(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (c == '/') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace corvane::parser
