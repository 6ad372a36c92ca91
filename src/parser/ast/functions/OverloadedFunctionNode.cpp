/*
 * Collects the function literals behind a group of same-named declarations, stopping with an
 * exception at the first declaration that has none.
 */
#include "parser/ast/functions/OverloadedFunctionNode.h"

#include "core/Casting.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/exception/CorvRuntimeException.h"

namespace corvane::parser {

std::vector<FunctionNode*> OverloadedFunctionNode::functions() const {
  std::vector<FunctionNode*> result;
  result.reserve(functionDirectives_.size());
  for (FunctionDirectiveNode* directive : functionDirectives_) {
    auto* function = core::dynCast<FunctionNode>(directive->literal());
    if (!function) {
      // The literal may be null here, and typeid on a dereferenced null pointer would throw
      // std::bad_typeid instead of the intended error, hence the test before it.
      const AstNode* literal = directive->literal();
      // The class's name for a text, not a class test.
      const std::string found = literal ? simpleClassName(typeid(*literal)) : std::string("nothing");
      throw CorvRuntimeException("An overloaded function must group function literals, found " + found,
                                 LocationRef(directive->location()));
    }
    result.push_back(function);
  }
  return result;
}

}  // namespace corvane::parser
