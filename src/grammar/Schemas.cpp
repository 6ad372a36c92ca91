// Schemas: metadata properties in braces after a type.

#include "grammar/Schemas.h"

#include "grammar/Expressions.h"
#include "grammar/Foundations.h"
#include "grammar/TypeBuilders.h"
#include "grammar/literals/ExpressionLiterals.h"

namespace corvane::grammar {

namespace {

struct propertyName : pegtl::sor<nameString, string<expr>> {};

// ":" and an expression; a missing expression or a missing ":" gives an error node in its place.
// Always matches with one node.
struct propertyValue
    : pegtl::sor<pegtl::seq<objFieldSep, pegtl::sor<expr, missingExpression<"Missing Schema Property Value">>>,
                 missingToken<"Missing Schema Property Value. i.e {unit: 'milliseconds'}.", ":">> {};

struct property : named<"property", pushPosition, propertyName, ws, propertyValue, reduce<2, &createPropertyNode>,
                        injectPosition> {};
// After "(" a property name is required: no other reading of the text is tried.
struct conditionalProperty
    : named<"property", pushPosition, parenStart, commit<propertyName>, ws, propertyValue, parenEnd, ws, ifKeyword, ws,
            enclosedExpr, reduce<3, &createConditionalPropertyNode>, injectPosition> {};

struct schemaProperties
    : collect<pegtl::opt<pegtl::list<pegtl::sor<property, conditionalProperty>, commaSep>>, &createNodeList> {};

struct schemaBody : named<"schema", pushPosition, curlyBracketsStart, schemaProperties, pegtl::opt<quiet<commaSep>>,
                          expect<"'}' for the Metadata.", curlyBracketsEnd>, reduce<1, &createSchemaNode>,
                          injectPosition> {};

}  // namespace

CORVANE_GRAMMAR_DEFINE(schema, Grammar, pegtl::nothing, schemaBody)

}  // namespace corvane::grammar
