#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/ast/annotation/AnnotationNode.h"

namespace corvane::parser {

// Reads the arguments of a source annotation by name. The first argument of a name answers
// arg, argString and argStringSeq; argsAsMap keeps the last one of each name.
class AnnotationNodeHelper {
 public:
  // The value node of the named argument, or null.
  static AstNode* arg(std::string_view name, const AnnotationNode& annotation);
  // The literal text of the named argument when its value is a literal.
  static std::optional<std::string> argString(std::string_view name, const AnnotationNode& annotation);
  // When the named argument's value is an array constructor, the texts of its literal elements
  // in order (other elements are left out).
  static std::optional<std::vector<std::string>> argStringSeq(std::string_view name, const AnnotationNode& annotation);
  // Every argument whose value is a literal, by name.
  static std::map<std::string, std::string> argsAsMap(const AnnotationNode& annotation);
};

}  // namespace corvane::parser
