#pragma once

// The rules that read names and declared or referenced variables, for every grammar area. Their
// bodies are in Names.cpp and Variables.cpp; include Foundations.h to write rules with them.

#include "grammar/RuleDecl.h"

namespace corvane::grammar {

class Grammar;

// Names (no blanks on either side). Values pushed are listed after the arrow.
CORVANE_GRAMMAR_RULE(nameIdentifier, Grammar);           // a name that is not reserved -> its text
CORVANE_GRAMMAR_RULE(nameIdentifierNode, Grammar);       // the same -> a located NameIdentifier
CORVANE_GRAMMAR_RULE(loader, Grammar);                   // optionally "name!" -> optional text; never fails
CORVANE_GRAMMAR_RULE(fullQualifiedNamePrefix, Grammar);  // zero or more "name::" -> list of texts; never fails
CORVANE_GRAMMAR_RULE(fullQualifiedName, Grammar);        // loader, prefix, last name -> the three values

// Variables and declared names; each pushes one located node.
CORVANE_GRAMMAR_RULE(variable, Grammar);                     // a reference, else a "$" run -> VariableReferenceNode
CORVANE_GRAMMAR_RULE(variableReference, Grammar);            // namedRef -> VariableReferenceNode
CORVANE_GRAMMAR_RULE(dollarVariable, Grammar);               // a "$" run -> VariableReferenceNode
CORVANE_GRAMMAR_RULE(dollarNamedVariable, Grammar);          // "$name" -> VariableReferenceNode of name
CORVANE_GRAMMAR_RULE(namedRef, Grammar);                     // a qualified name, or "a::b::" as an error name
CORVANE_GRAMMAR_RULE(validFQN, Grammar);                     // a qualified name -> NameIdentifier
CORVANE_GRAMMAR_RULE(incompleteNameIdentifier, Grammar);     // "a::b::" -> InvalidNameIdentifierError
CORVANE_GRAMMAR_RULE(namedVariable, Grammar);                // one name -> NameIdentifier
CORVANE_GRAMMAR_RULE(variableDeclaration, Grammar);          // the same, for declarations
CORVANE_GRAMMAR_RULE(dollarNameIdentifier, Grammar);         // "$", "$$", ... -> NameIdentifier
CORVANE_GRAMMAR_RULE(invalidNameDeclaration, Grammar);       // "1abc", "_x" -> InvalidVariableNameIdentifierError
CORVANE_GRAMMAR_RULE(invalidFieldNameDeclaration, Grammar);  // the same -> InvalidFieldNameIdentifierError

}  // namespace corvane::grammar
