#pragma once

// The rules that read names and declared or referenced variables, for every grammar area. Their
// bodies are in Names.cpp and Variables.cpp; include Foundations.h to write rules with them.

#include "grammar/RuleDecl.h"

namespace corvane::grammar {

class Grammar;
class Input;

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

namespace detail {
// What fullQualifiedName reads, at once: pushes the loader, the leading segments and the last
// name when `actions`; false, having consumed and pushed nothing, where no qualified name stands.
bool readFullQualifiedName(Input& in, Grammar& grammar, bool actions);
// What variableReference reads where a qualified name stands, at once: the located reference to
// the located name (pushed when `actions`); false, having consumed, pushed and noted nothing,
// elsewhere.
bool readNamedReference(Input& in, Grammar& grammar, bool actions);
}  // namespace detail

}  // namespace corvane::grammar
