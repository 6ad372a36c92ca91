#pragma once

// The type rules the expression rules call. Types.cpp holds first, minimal bodies (a type is a
// possibly qualified type name; type parameters are plain names) that the type area replaces.

#include "grammar/Grammar.h"
#include "grammar/RuleDecl.h"

namespace corvane::grammar {

CORVANE_GRAMMAR_RULE(typeExpression, Grammar);               // -> a located CorvTypeNode
// "<" type parameters ">" -> TypeParametersListNode; no blanks after ">".
CORVANE_GRAMMAR_RULE(typeParametersList, Grammar);
// Blanks, "<" type arguments ">" -> TypeParametersApplicationListNode located from before the
// blanks.
CORVANE_GRAMMAR_RULE(typeParameterApplicationList, Grammar);
CORVANE_GRAMMAR_RULE(dynamicReturnTypeExpression, Grammar);  // "?" -> DynamicReturnTypeNode, unlocated

}  // namespace corvane::grammar
