// First, minimal structure constructors: static and dynamic keys without attributes, objects of
// static pairs, arrays of expressions, namespace prefixes.

#include "grammar/structure/Structures.h"

#include "grammar/Documents.h"
#include "grammar/Expressions.h"
#include "grammar/Foundations.h"
#include "grammar/literals/ExpressionLiterals.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/ObjectNode.h"

namespace corvane::grammar {

namespace {

Value createNamespaceNode(Grammar& grammar, Value prefix) {
  return grammar.make<parser::NamespaceNode>(nodeAs<parser::NameIdentifier>(prefix));
}
Value createKeyNode(Grammar& grammar, Value annotations, Value ns, Value name, Value attributes) {
  return grammar.make<parser::KeyNode>(requireNode(name), nodeOf(ns), nodeOf(attributes),
                                       nodesAs<parser::AnnotationNode>(annotations));
}
Value createDynamicKeyNode(Grammar& grammar, Value key, Value attributes) {
  return doInjectBinaryPosition(grammar, grammar.make<parser::DynamicKeyNode>(requireNode(key), nodeOf(attributes)));
}
Value createObjectNode(Grammar& grammar, Value members) {
  return grammar.make<parser::ObjectNode>(std::move(valueAs<std::vector<parser::AstNode*>>(members)));
}
Value createArrayNode(Grammar& grammar, Value elements) {
  return grammar.make<parser::ArrayNode>(std::move(valueAs<std::vector<parser::AstNode*>>(elements)));
}

struct namespacePrefixBody
    : named<"namespace", pegtl::sor<pegtl::seq<pushPosition, namedVariable, prefixSeparatorKeyword,
                                               reduce<1, &createNamespaceNode>, injectPosition>,
                                    push<&detail::absentValue>>> {};

struct keyName : pegtl::sor<nameString, string<expr>, invalidFieldNameDeclaration> {};
struct key : named<"Key", pushPosition, annotations, ws, namespacePrefix, keyName, push<&detail::absentValue>,
                   reduce<4, &createKeyNode>, injectPosition> {};
// ":" that is not the start of "::".
struct pairSeparator : atomic<":", objFieldSep, pegtl::not_at<objFieldSep>> {};
struct staticKeyValuePair
    : named<"Key Value Pair e.g a: 123", pushPosition, key, ws, pairSeparator,
            pegtl::sor<expr, missingExpression<"Missing Object Field Expression. e.g  {a: 123}">>,
            reduce<2, &createKeyValuePairNode>, injectPosition> {};

struct singleKeyValuePairObjBody
    : named<"Single Key Value Object. e.g a: 123", pushPosition, pegtl::not_at<curlyBracketsStart>, staticKeyValuePair,
            reduce<1, &createSingleKeyValueObjectNode>, injectPosition> {};
struct multipleKeyValuePairObjBody
    : named<"multipleKeyValuePairObj", pushPosition, curlyBracketsStart,
            collect<pegtl::opt<pegtl::list<staticKeyValuePair, commaSep>>, &createNodeList>, curlyBracketsEnd,
            reduce<1, &createObjectNode>, injectPosition> {};
struct arrayBody : named<"array", pushPosition, squareBracketOpen,
                         collect<pegtl::opt<pegtl::list<expr, commaSep>>, &createNodeList>, squareBracketEnd,
                         reduce<1, &createArrayNode>, injectPosition> {};
struct dynamicKeyExprBody
    : named<"dynamicKeyExpr", push<&detail::absentValue>, ws, objFieldSep, reduce<2, &createDynamicKeyNode>> {};

}  // namespace

Value createKeyValuePairNode(Grammar& grammar, Value key, Value value) {
  return grammar.make<parser::KeyValuePairNode>(requireNode(key), requireNode(value));
}
Value createConditionalKeyValuePairNode(Grammar& grammar, Value key, Value value, Value condition) {
  return grammar.make<parser::KeyValuePairNode>(requireNode(key), requireNode(value), requireNode(condition));
}
Value createSingleKeyValueObjectNode(Grammar& grammar, Value pair) {
  auto* object = grammar.make<parser::ObjectNode>(parser::AstNodes{requireNode(pair)});
  object->annotate(grammar.make<parser::SingleKeyValuePairNodeAnnotation>());
  return static_cast<parser::AstNode*>(object);
}

CORVANE_GRAMMAR_DEFINE(namespacePrefix, Grammar, pegtl::nothing, namespacePrefixBody)
CORVANE_GRAMMAR_DEFINE(singleKeyValuePairObj, Grammar, pegtl::nothing, singleKeyValuePairObjBody)
CORVANE_GRAMMAR_DEFINE(multipleKeyValuePairObj, Grammar, pegtl::nothing, multipleKeyValuePairObjBody)
CORVANE_GRAMMAR_DEFINE(array, Grammar, pegtl::nothing, arrayBody)
CORVANE_GRAMMAR_DEFINE(dynamicKeyExpr, Grammar, pegtl::nothing, dynamicKeyExprBody)

}  // namespace corvane::grammar
