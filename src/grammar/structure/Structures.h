#pragma once

// Object and array constructors, object keys and namespace prefixes. Structures.cpp holds first,
// minimal bodies (static and dynamic keys without attributes, objects of static pairs, arrays of
// expressions) that the structure area replaces.

#include "grammar/Grammar.h"
#include "grammar/RuleDecl.h"

namespace corvane::grammar {

// "prefix#" -> a present optional NamespaceNode, else nothing read and an absent value; never
// fails. (The language's rule is called `namespace`, a C++ keyword.)
CORVANE_GRAMMAR_RULE(namespacePrefix, Grammar);
// key ":" value without braces -> ObjectNode with a SingleKeyValuePairNodeAnnotation.
CORVANE_GRAMMAR_RULE(singleKeyValuePairObj, Grammar);
// "{" members "}" -> ObjectNode.
CORVANE_GRAMMAR_RULE(multipleKeyValuePairObj, Grammar);
// "[" elements "]" -> ArrayNode.
CORVANE_GRAMMAR_RULE(array, Grammar);
// The key expression on top: optional attributes, blanks, ":" -> DynamicKeyNode in its place.
CORVANE_GRAMMAR_RULE(dynamicKeyExpr, Grammar);

// Builders shared with the primary value's parenthesised pairs.
Value createKeyValuePairNode(Grammar& grammar, Value key, Value value);
Value createConditionalKeyValuePairNode(Grammar& grammar, Value key, Value value, Value condition);
// A pair -> ObjectNode of that pair with a SingleKeyValuePairNodeAnnotation.
Value createSingleKeyValueObjectNode(Grammar& grammar, Value pair);

}  // namespace corvane::grammar
