// Calls and control flow: call sites with the executor their marks allow, chains of two-argument
// calls, and, or, default, if, unless, using and do blocks.

#include "interpreted/transform/DefaultEngineGrammarTransformation.h"
#include "parser/ast/functions/DoBlockNode.h"
#include "parser/ast/header/HeaderNode.h"

namespace corvane::interpreted {

const ValueNode& DefaultEngineGrammarTransformation::transformFunctionLiteral(const parser::AstNode& literal,
                                                                              const std::string&,
                                                                              TransformationStack&) {
  notTranslatableYet(literal, "function");
}

Translated DefaultEngineGrammarTransformation::transformDoBlock(const parser::DoBlockNode& block,
                                                                TransformationStack& stack) {
  if (!block.header() || block.header()->directives().empty()) return transform(*block.body(), stack);
  notTranslatableYet(block, "do block");
}

}  // namespace corvane::interpreted
