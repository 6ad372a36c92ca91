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

const std::string& NullNode::literalValue() const {
  static const std::string text = "null";
  return text;
}

}  // namespace corvane::parser
