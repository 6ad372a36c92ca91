#pragma once

// The type rules other grammar areas call. The bodies are in Types.cpp (the type language), the
// schema block in Schemas.cpp and the node builders in TypeBuilders.cpp.

#include "grammar/Grammar.h"
#include "grammar/RuleDecl.h"

namespace corvane::grammar {

// Annotations, then a union of intersections of basic types -> the type node, its code annotations
// replaced by the annotations read, located from where the rule was entered (blanks before the
// type included) to the end of its last token. Fails, consuming nothing, when no type starts here.
// Stops the parse (a fatal failure) at a second schema on a parenthesised type that has one.
CORVANE_GRAMMAR_RULE(typeExpression, Grammar);
// "<" type parameters (names with an optional "<:" bound) ">" -> TypeParametersListNode; no
// blanks before "<" or after ">".
CORVANE_GRAMMAR_RULE(typeParametersList, Grammar);
// Blanks, "<" type arguments ">" -> TypeParametersApplicationListNode located from before the
// blanks; a missing type is an error node, a missing ">" a failure.
CORVANE_GRAMMAR_RULE(typeParameterApplicationList, Grammar);
CORVANE_GRAMMAR_RULE(dynamicReturnTypeExpression, Grammar);  // "?" -> DynamicReturnTypeNode, unlocated
CORVANE_GRAMMAR_RULE(typeDeclaration, Grammar);              // the declared type's name -> NameIdentifier

}  // namespace corvane::grammar
