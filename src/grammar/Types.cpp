// First, minimal type rules: a type is a possibly qualified type name; type parameters are
// plain names.

#include "grammar/Types.h"

#include "grammar/Expressions.h"
#include "grammar/Foundations.h"
#include "parser/ast/types/FunctionTypeNode.h"
#include "parser/ast/types/TypeParameterNode.h"
#include "parser/ast/types/TypeReferenceNode.h"

namespace corvane::grammar {

namespace {

Value createTypeReference(Grammar& grammar, Value name) {
  return grammar.make<parser::TypeReferenceNode>(nodeAs<parser::NameIdentifier>(name));
}
Value createTypeParameter(Grammar& grammar, Value name) {
  return grammar.make<parser::TypeParameterNode>(nodeAs<parser::NameIdentifier>(name));
}
Value createTypeParameters(Grammar& grammar, Value list) {
  return grammar.make<parser::TypeParametersListNode>(nodesAs<parser::TypeParameterNode>(list));
}
Value createTypeArguments(Grammar& grammar, Value list) {
  return grammar.make<parser::TypeParametersApplicationListNode>(nodesAs<parser::CorvTypeNode>(list));
}
Value createDynamicReturnType(Grammar& grammar) { return grammar.make<parser::DynamicReturnTypeNode>(); }

struct typeExpressionBody
    : named<"Type", pushPosition, validFQN, reduce<1, &createTypeReference>, injectPosition> {};

struct typeParameter : pegtl::seq<pushPosition, namedVariable, reduce<1, &createTypeParameter>, injectPosition> {};
struct typeParametersListBody
    : named<"typeParametersList", pushPosition, pegtl::one<'<'>, ws,
            collect<pegtl::list<typeParameter, commaSep>, &createNodeList>, ws, pegtl::one<'>'>,
            reduce<1, &createTypeParameters>, injectPosition> {};

struct typeArgument : pegtl::sor<typeExpression, missingTypeExpression> {};
struct typeParameterApplicationListBody
    : named<"typeParameterApplicationList", pushPosition, ws, pegtl::one<'<'>, ws,
            collect<pegtl::list<typeArgument, commaSep>, &createNodeList>, ws, pegtl::one<'>'>,
            reduce<1, &createTypeArguments>, injectPosition> {};

struct dynamicReturnTypeBody : pegtl::seq<questionMark, push<&createDynamicReturnType>> {};

}  // namespace

CORVANE_GRAMMAR_DEFINE(typeExpression, Grammar, pegtl::nothing, typeExpressionBody)
CORVANE_GRAMMAR_DEFINE(typeParametersList, Grammar, pegtl::nothing, typeParametersListBody)
CORVANE_GRAMMAR_DEFINE(typeParameterApplicationList, Grammar, pegtl::nothing, typeParameterApplicationListBody)
CORVANE_GRAMMAR_DEFINE(dynamicReturnTypeExpression, Grammar, pegtl::nothing, dynamicReturnTypeBody)

}  // namespace corvane::grammar
