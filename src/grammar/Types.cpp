// The type language: unions over intersections of references (with type arguments and field
// selections), object, function, literal and parenthesised types, each optionally followed by a
// schema; metadata after "<~"; type-parameter and type-argument lists; quoted names of keys.

#include "grammar/Types.h"

#include "grammar/Documents.h"
#include "grammar/Expressions.h"
#include "grammar/Foundations.h"
#include "grammar/Schemas.h"
#include "grammar/TypeBuilders.h"
#include "grammar/literals/ExpressionLiterals.h"
#include "grammar/structure/Structures.h"
#include "parser/ast/types/CorvTypeNode.h"
#include "parser/ast/variables/NameIdentifier.h"

namespace corvane::grammar {

namespace {

inline constexpr Label kTypeExpression =
    "Type Expression. e.g: \nSimple: String\nUnion Type: String | Number\nObject: {a: Number}";
inline constexpr std::string_view kRedefiningSchema = "Redefining schema for enclosed type expressions is not allowed.";

// Any present value: a "*" or "?" was written.
Value presentMark(Grammar&) { return Text{}; }

template <char C>
struct mark : pegtl::seq<pegtl::one<C>, push<&presentMark>> {};

// An optional schema after blanks; the blanks stay unread without one.
struct optionalSchema : opt_child<pegtl::seq<ws, schema>> {};

// ---------------------------------------------------------------------------------------------
// Quoted names: every character up to the closing quote stands for itself, except that a
// backslash before the quote or before a backslash stands for that character.

template <char Q>
struct quotedNameChar : pegtl::sor<pegtl::seq<pegtl::one<'\\'>, pegtl::one<Q, '\\'>>, pegtl::not_one<Q>> {};

template <char Q>
void pushQuotedName(Grammar& grammar, const Matched& m) {
  grammar.values().push(grammar.textValue(unescapeQuotedName(m.text, Q)));
}

template <char Q>
struct quotedName
    : pegtl::seq<pegtl::one<Q>, on_match<pegtl::plus<quotedNameChar<Q>>, &pushQuotedName<Q>>, pegtl::one<Q>> {};

struct doubleQuotedNamedString : named<"doubleQuotedNamedString", quotedName<'"'>> {};
struct singleQuotedNamedString : named<"singleQuotedNamedString", quotedName<'\''>> {};
struct namedString : named<"namedString", pegtl::sor<doubleQuotedNamedString, singleQuotedNamedString>> {};

// ---------------------------------------------------------------------------------------------
// The whole type, unions and intersections

struct basicTypeExpression;
struct intersectionType;

struct unionTypeExpression : named<"|", pipe, intersectionType, reduce<2, &createUnionExpression>> {};
// "<~" commits: without a schema after it, the missing-schema node is the type schema.
struct metadataInjectorExpression
    : named<"<~", ws, metadataInjector, pegtl::sor<schema, missingSchema>, reduce<2, &createMetadataTypeExpression>> {};
struct unionType
    : named<"unionType", intersectionType, pegtl::star<pegtl::sor<unionTypeExpression, metadataInjectorExpression>>> {};

struct intersectionTypeExpression : named<"&", amp, basicTypeExpression, reduce<2, &createIntersectionExpression>> {};
struct intersectionType : named<"intersectionType", basicTypeExpression, pegtl::star<intersectionTypeExpression>> {};

// Memoised: a parenthesised type is tried as a function type's parameter first and then as an
// enclosed type, so nested parentheses would otherwise be read again at every level. Callers
// change the node they get (an enclosed mark, a schema) and may fail afterwards, so each gets a
// copy of the recorded node.
struct typeExpressionComposed
    : pegtl::seq<memo<named<kTypeExpression, pushPosition, annotations, unionType,
                            reduce<2, &injectAnnotationToCorvType>, injectPosition>>,
                 reduce<1, &detail::handOutCopy>> {};

// The levels typeExpressionComposed goes down, below the rule's body, before it reads a plain
// type name's first character (where the depth limit stops such a type).
inline constexpr std::uint32_t kPlainTypeNameDepth = 15;

// A type written as one plain name (no annotations, loader, segments, type arguments, schema,
// selection, union, intersection or metadata: the next character after its blanks starts none of
// them, nor a comment) read at once, as the composed rules read it: an empty annotation list, the
// name located over itself, the reference to it located over the name. The composed rules fail
// no further than the name rules' reach and the character after the name's blanks. Elsewhere
// nothing is read.
bool readPlainTypeName(Input& in, Grammar& grammar, bool actions) {
  const char* at = in.current();
  const char* end = in.end();
  const char* name = grammar::detail::scanValidName(at, end);
  if (!name || (name < end && (*name == '!' || *name == ':' || *name == '.'))) return false;
  const char* next = grammar::detail::skipBlanks(name, end);
  if (next < end && grammar::detail::anyOf<"<{&|/">(*next)) return false;
  grammar.enterRules<kPlainTypeNameDepth>(at);
  grammar.leaveRules<kPlainTypeNameDepth>();
  const Start start = grammar.here();
  in.bump(static_cast<std::size_t>(name - at));
  grammar.noteReach(grammar.offsetOf(grammar::detail::nameReach(at, end)));
  grammar.noteReach(grammar.offsetOf(next));
  if (actions) {
    auto* identifier =
        grammar.make<parser::NameIdentifier>(grammar.nameOf(std::string_view(at, static_cast<std::size_t>(name - at))));
    grammar.locateFrom(*identifier, start);
    Value type = createTypeReferenceNode(grammar, static_cast<parser::AstNode*>(identifier), Value{}, Value{});
    type = injectAnnotationToCorvType(grammar, grammar.nodeList(std::span<const Value>{}), type);
    grammar.locateFrom(*requireNode(type), start);
    grammar.values().push(type);
  }
  return true;
}

// The normal run reads a plain type name at once; anything else (and the traced run) reads the
// composed rules, in the body's place (no level of its own).
struct typeExpressionBody {
  using rule_t = typeExpressionBody;
  using subs_t = pegtl::type_list<typeExpressionComposed>;
  static constexpr bool corvane_nonterminal = true;

  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    if (!state.tracing() && readPlainTypeName(in, state, detail::actionsOn<A>(state))) return true;
    return pegtl::normal<typeExpressionComposed>::template match<A, M, Action, Ctrl>(in, state);
  }
};

// ---------------------------------------------------------------------------------------------
// Parenthesised types

// ..., type, schema: a second schema on a parenthesised type that has one stops the parse where
// the second one starts.
void refuseSecondSchema(Grammar& grammar, const Matched& m) {
  auto& values = grammar.values();
  if (values.size() < 2) throw GrammarDefect("a schema check needs a type and a schema");
  if (nodeAs<parser::CorvTypeNode>(values.since(values.size() - 2)[0])->asSchema()) {
    throw detail::StopRun{detail::StopRun::Kind::Fatal, m.begin, kRedefiningSchema};
  }
}

struct enclosedTypeExpression
    : named<"enclosedTypeExpression", pushPosition, parenStart, typeExpression, parenEnd, reduce<2, &markEnclosedNode>,
            opt_child<pegtl::seq<ws, on_match<schema, &refuseSecondSchema>>>, reduce<2, &injectSchemaToCorvType>> {};

// ---------------------------------------------------------------------------------------------
// References, selections, type arguments and parameters

struct typeArguments
    : pegtl::seq<ws, pegtl::one<'<'>, ws, collect<pegtl::list<typeExpression, commaSep>, &createNodeList>, ws,
                 pegtl::one<'>'>> {};
struct typeReferenceLiteral : named<"typeReferenceLiteral", pushPosition, namedRef, opt_child<typeArguments>,
                                    optionalSchema, reduce<3, &createTypeReferenceNode>, injectPosition> {};

inline constexpr Label kTypeSelector = "Type Reference Selector e.g `myType.fieldName`";
struct typeFieldSelector
    : named<kTypeSelector, pushPosition, dot, fieldName<expr, annotations, namespacePrefix>, optionalSchema,
            reduce<4, &createTypeReferenceSelectorNode>> {};
struct typeFieldSelectors : named<kTypeSelector, pegtl::plus<typeFieldSelector>> {};
struct typeReferenceSelectorLiteral
    : named<"typeReferenceSelectorLiteral", typeReferenceLiteral, pegtl::opt<typeFieldSelectors>> {};

struct typeArgument : pegtl::sor<typeExpression, missingTypeExpression> {};
struct typeParameterApplicationListBody
    : first_after_blanks<"<", named<"Type Parameter Application. e.g f<Boolean, Number>(true, 2)", pushPosition, ws,
                                    pegtl::one<'<'>, ws, collect<pegtl::list<typeArgument, commaSep>, &createNodeList>,
                                    ws, pegtl::one<'>'>, reduce<1, &createTypeParameterApplicationList>,
                                    injectPosition>> {};

struct typeParameterType
    : named<"Type Parameter", pushPosition, nameIdentifierNode, opt_child<pegtl::seq<baseTypeKeyword, typeExpression>>,
            reduce<2, &createTypeParameter>, injectPosition> {};
struct typeParametersListBody
    : named<"Type Parameter List. e.g  <T>(a: T) -> Boolean", pushPosition, pegtl::one<'<'>, ws,
            collect<pegtl::list<typeParameterType, commaSep>, &createNodeList>, ws, pegtl::one<'>'>,
            reduce<1, &createTypeParameterList>, injectPosition> {};

// ---------------------------------------------------------------------------------------------
// Function and literal types

// "name:" or "name?:" -> the name and the optional marker; else nothing read and two absent
// values (the text is the parameter's type). A "::" after the name is a qualified type name.
struct namedTypeParameter
    : pegtl::seq<nameIdentifierNode, opt_child<mark<'?'>>, ws, pegtl::not_at<text<"::">>, objFieldSep> {};
struct functionTypeParameterName
    : named<"functionTypeParameterName",
            pegtl::sor<namedTypeParameter, pegtl::seq<push<&detail::absentValue>, push<&detail::absentValue>>>> {};
struct functionTypeParameter
    : named<"Function Parameter Type. e.g (a: String) -> Boolean", pushPosition, functionTypeParameterName,
            typeExpression, reduce<3, &createFunctionParameterTypeNode>, injectPosition> {};
struct functionType
    : named<"Lambda Type. e.g (a: String) -> Boolean", pushPosition, parenStart,
            collect<pegtl::opt<pegtl::list<functionTypeParameter, commaSep>>, &createNodeList>, parenEnd, lambdaMark,
            typeExpression, optionalSchema, reduce<3, &createFunctionType>, injectPosition> {};

struct literalType
    : named<"literalType", pushPosition, pegtl::sor<string<expr>, booleanLiteral, number>, optionalSchema,
            reduce<2, &createLiteralType>, injectPosition> {};

// ---------------------------------------------------------------------------------------------
// Object types

struct anyNameType : named<"anyNameType", pushPosition, ws, pegtl::one<'_'>, push<&createAnyName>, injectPosition> {};
struct nameWithPrefix
    : named<"nameWithPrefix", pushPosition, annotations, ws, namespacePrefix, pegtl::sor<nameIdentifier, namedString>,
            reduce<3, &createNameWithPrefix>, injectPosition> {};
struct nameOrAny : pegtl::sor<nameWithPrefix, anyNameType> {};

struct nameValueType
    : named<"nameValueType", pushPosition, ws, nameOrAny, opt_child<pegtl::seq<ws, mark<'?'>>>, ws, objFieldSep, ws,
            typeExpression, reduce<3, &createNameValueType>, injectPosition> {};
// A trailing comma (or a lone one) is never reported as expected.
struct attributeTypes
    : pegtl::seq<ws, attributesStart, collect<pegtl::opt<pegtl::list<nameValueType, commaSep>>, &createNodeList>,
                 pegtl::opt<quiet<commaSep>>, attributesEnd> {};
struct keyType : named<"keyType", pushPosition, annotations, ws, nameOrAny, opt_child<attributeTypes>,
                       reduce<3, &createKeyType>, injectPosition> {};

struct parenthesisedKey : pegtl::seq<parenStart, typeReferenceLiteral, parenEnd> {};
struct keyValuePairType
    : named<"keyValuePairType", pushPosition, ws, pegtl::sor<parenthesisedKey, keyType>,
            opt_child<pegtl::seq<ws, mark<'*'>, ws>>, opt_child<pegtl::seq<ws, mark<'?'>, ws>>, ws, objFieldSep,
            typeExpression, reduce<4, &createKeyValuePairType>, injectPosition> {};

struct simpleObject
    : named<"Object e.g {a: String}", ws, collect<pegtl::opt<pegtl::list<keyValuePairType, commaSep>>, &createNodeList>,
            pegtl::opt<quiet<commaSep>>, ws, reduce<1, &createSimpleObjectType>> {};
struct exactObject : named<"Exact Object e.g {| a: String|}", pegtl::one<'|'>, simpleObject, pegtl::one<'|'>,
                           reduce<1, &markCloseObject>> {};
struct orderedObject : named<"Ordered Object", pegtl::one<'-'>, pegtl::sor<exactObject, simpleObject>, pegtl::one<'-'>,
                             reduce<1, &markOrderedObject>> {};
struct objectTypeExpression
    : named<"Object Type. e.g {a: Boolean}", pushPosition, pegtl::one<'{'>,
            pegtl::sor<exactObject, orderedObject, simpleObject>, pegtl::one<'}'>, optionalSchema,
            reduce<2, &injectSchemaToCorvType>, injectPosition> {};

// ---------------------------------------------------------------------------------------------
// The basic types

// A function type comes before a parenthesised type: "(String) -> Number" is a function type,
// "(String)" alone a parenthesised one.
struct basicTypeExpression
    : named<"basicTypeExpression", ws,
            pegtl::sor<typeReferenceSelectorLiteral, objectTypeExpression, functionType, enclosedTypeExpression,
                       literalType>> {};

struct dynamicReturnTypeBody : named<"?", questionMark, push<&createDynamicReturnType>> {};
struct typeDeclarationBody : named<"typeDeclaration", namedVariable> {};

}  // namespace

CORVANE_GRAMMAR_DEFINE(typeExpression, Grammar, pegtl::nothing, typeExpressionBody)
CORVANE_GRAMMAR_DEFINE(typeParametersList, Grammar, pegtl::nothing, typeParametersListBody)
CORVANE_GRAMMAR_DEFINE(typeParameterApplicationList, Grammar, pegtl::nothing, typeParameterApplicationListBody)
CORVANE_GRAMMAR_DEFINE(dynamicReturnTypeExpression, Grammar, pegtl::nothing, dynamicReturnTypeBody)
CORVANE_GRAMMAR_DEFINE(typeDeclaration, Grammar, pegtl::nothing, typeDeclarationBody)

}  // namespace corvane::grammar
