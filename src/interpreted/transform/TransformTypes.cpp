// Types: type expressions become type nodes; a parameter's or return type is built once when it
// is constant.

#include "interpreted/node/structure/TypeNodes.h"
#include "interpreted/transform/DefaultEngineGrammarTransformation.h"
#include "parser/ast/types/CorvTypeNode.h"

namespace corvane::interpreted {

const ValueNode& DefaultEngineGrammarTransformation::transformParameterType(const parser::CorvTypeNode& type,
                                                                            TransformationStack& stack) {
  return make<RLiteralTypeNode>(transformValue(type, stack));
}

}  // namespace corvane::interpreted
