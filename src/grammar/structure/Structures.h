#pragma once

// Object, array and attribute constructors, object keys, namespace prefixes and namespace
// directives. Bodies: Structures.cpp (namespaces, keys, objects, attributes) and Arrays.cpp.

#include "grammar/Grammar.h"
#include "grammar/RuleDecl.h"

namespace corvane::grammar {

// "prefix#" -> a present optional NamespaceNode, else nothing read and an absent value; never
// fails. (The language's rule is called `namespace`, a C++ keyword.)
CORVANE_GRAMMAR_RULE(namespacePrefix, Grammar);
// key ":" value without braces -> ObjectNode with a SingleKeyValuePairNodeAnnotation.
CORVANE_GRAMMAR_RULE(singleKeyValuePairObj, Grammar);
// "{" members "}" -> ObjectNode or HeadTailObjectNode.
CORVANE_GRAMMAR_RULE(multipleKeyValuePairObj, Grammar);
// "[" elements "]" -> ArrayNode, HeadTailArrayNode, or a missing-token node after a lone "[".
CORVANE_GRAMMAR_RULE(array, Grammar);
// The key expression on top: optional attributes, blanks, ":" -> DynamicKeyNode in its place.
CORVANE_GRAMMAR_RULE(dynamicKeyExpr, Grammar);
// An optional "prefix#", then a plain or quoted name -> NameNode without annotations (the names
// of the attribute and metadata selectors).
CORVANE_GRAMMAR_RULE(attributeNameWithoutAnnotations, Grammar);

// Namespace directives of the header, each -> NamespaceDirective (no span: the directive
// dispatcher gives it one). "ns prefix uri", "private ns ...", and from 2.12 "internal ns ...".
CORVANE_GRAMMAR_RULE(namespaceDirective, Grammar);
CORVANE_GRAMMAR_RULE(privateNamespaceDirective, Grammar);
CORVANE_GRAMMAR_RULE(internalNamespaceDirective, Grammar);

// Builders shared with the primary value's parenthesised pairs.
Value createKeyValuePairNode(Grammar& grammar, Value key, Value value);
Value createConditionalKeyValuePairNode(Grammar& grammar, Value key, Value value, Value condition);
// A pair -> ObjectNode of that pair with a SingleKeyValuePairNodeAnnotation.
Value createSingleKeyValueObjectNode(Grammar& grammar, Value pair);

namespace detail {
// The node a memoised rule recorded, handed out as a copy of the node alone (same children,
// location and annotations): marks, schemas and spans that an abandoned attempt attached to the
// copy it got never reach the copy a later attempt at the same place gets.
Value handOutCopy(Grammar& grammar, Value recorded);
}  // namespace detail

}  // namespace corvane::grammar
