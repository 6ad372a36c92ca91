#include "parser/ast/functions/OverloadedFunctionNode.h"

#include "parser/ast/functions/FunctionNode.h"
#include "parser/exception/CorvRuntimeException.h"

namespace corvane::parser {

std::vector<FunctionNode*> OverloadedFunctionNode::functions() const {
  std::vector<FunctionNode*> result;
  result.reserve(functionDirectives_.size());
  for (AstNode* directive : functionDirectives_) {
    // A function directive's children are its name, its function, its annotations and its scope.
    AstNodes parts = directive->children();
    auto* function = parts.size() > 1 ? dynamic_cast<FunctionNode*>(parts[1]) : nullptr;
    if (!function) {
      throw CorvRuntimeException("An overloaded function must group function literals, found " +
                                     (parts.size() > 1 ? simpleClassName(typeid(*parts[1])) : std::string("nothing")),
                                 LocationRef(directive->location()));
    }
    result.push_back(function);
  }
  return result;
}

}  // namespace corvane::parser
