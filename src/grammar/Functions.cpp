// Calls, custom string interpolation, lambdas, function literals and their parameters.

#include <cstdint>
#include <string_view>

#include "grammar/Documents.h"
#include "grammar/Expressions.h"
#include "grammar/Foundations.h"
#include "grammar/Types.h"
#include "grammar/literals/ExpressionLiterals.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/types/TypeParameterNode.h"
#include "parser/ast/variables/NameIdentifier.h"

namespace corvane::grammar {

namespace {

// ---------------------------------------------------------------------------------------------
// Builders

// Callee, type arguments (optional), arguments (optional) -> the call, located from the callee's
// outermost parentheses. Type arguments without arguments give one error argument.
Value createCall(Grammar& grammar, Value callee, Value typeArguments, Value arguments) {
  parser::AstNode* function = requireNode(callee);
  const Start start = resolveStartPosition(*function);
  auto* args = optionalNodeAs<parser::FunctionCallParametersNode>(arguments);
  if (!args) {
    auto* missing = grammar.markInjected(grammar.make<parser::MissingExpressionErrorAstNode>("missing function call"));
    args = grammar.make<parser::FunctionCallParametersNode>(parser::AstNodes{missing});
  }
  auto* call = grammar.make<parser::FunctionCallNode>(
      function, args, optionalNodeAs<parser::TypeParametersApplicationListNode>(typeArguments));
  grammar.locateFrom(*call, start);
  return static_cast<parser::AstNode*>(call);
}

parser::AstNode* emptyStringAt(Grammar& grammar, const parser::CorvLocationRef& at) {
  parser::StringNode* node = parser::EmptyStringNode::apply(grammar.arena());
  node->_location(grammar.locationOf(at->endIndex(), at->endIndex()));
  return node;
}

// `name`...``: a call of name with the literal pieces and the interpolated expressions, the
// pieces padded with empty strings so that one piece stands before and after every expression.
Value createCustomInterpolationNode(Grammar& grammar, Value reference, Value text) {
  parser::AstNode* function = requireNode(reference);
  parser::AstNode* string = requireNode(text);
  const parser::CorvLocationRef where = string->location();
  const Start start = resolveStartPosition(*function);

  parser::AstNodes pieces, expressions;
  std::vector<parser::AstNode*> parts;
  string->forEachChild([&](parser::AstNode* part) { parts.push_back(part); });
  if (parts.empty()) {
    pieces.push_back(emptyStringAt(grammar, where));
  } else {
    bool previousWasLiteral = false;
    for (parser::AstNode* part : parts) {
      if (!part->isAnnotatedWith<parser::InterpolationExpressionAnnotation>()) {
        pieces.push_back(part);
        previousWasLiteral = true;
        continue;
      }
      if (!previousWasLiteral) pieces.push_back(emptyStringAt(grammar, where));
      expressions.push_back(part);
      previousWasLiteral = false;
    }
    if (!previousWasLiteral) pieces.push_back(emptyStringAt(grammar, where));
  }
  auto* pieceArray = grammar.make<parser::ArrayNode>(std::move(pieces));
  grammar.markInjected(pieceArray);
  const bool anyExpression = !expressions.empty();
  parser::CorvLocationRef expressionSpan =
      anyExpression ? parser::CorvLocation::between(*expressions.front()->location(), *expressions.back()->location(),
                                                    where->resourceName())
                    : grammar.locationOf(where->endIndex(), where->endIndex());
  auto* expressionArray = grammar.make<parser::ArrayNode>(std::move(expressions));
  grammar.markInjected(expressionArray);
  expressionArray->_location(std::move(expressionSpan));

  auto* args = grammar.make<parser::FunctionCallParametersNode>(parser::AstNodes{pieceArray, expressionArray});
  args->_location(where);
  auto* call = grammar.make<parser::FunctionCallNode>(function, args);
  call->annotate(grammar.make<parser::CustomInterpolationAnnotation>(), grammar.arena());
  grammar.locateFrom(*call, start);
  return static_cast<parser::AstNode*>(call);
}

Value createCallParameters(Grammar& grammar, Value arguments, Value further) {
  return createFunctionCallParametersNode(grammar, std::move(arguments), std::move(further));
}

// ---------------------------------------------------------------------------------------------
// Calls

struct callArguments : collect<pegtl::opt<pegtl::list<expr, commaSep>>, &createNodeList> {};
struct functionCallArgs
    : named<"functionCallArgs", pushPosition, parenStart, callArguments,
            opt_child<pegtl::seq<commaSep, missingExpression<"Missing Parameter Expression">>>,
            expect<"')' for the function call.", parenEnd>, reduce<2, &createCallParameters>, injectPosition> {};
struct callTypeArguments : pegtl::seq<since<"2.5">, typeParameterApplicationList, ws> {};
struct functionCallBody
    : first_after_blanks<"(<", named<"Function Call",
            pegtl::sor<pegtl::seq<opt_child<callTypeArguments>, functionCallArgs>,
                       pegtl::seq<callTypeArguments, push<&detail::absentValue>>>,
            reduce<3, &createCall>>> {};

// ---------------------------------------------------------------------------------------------
// Custom interpolation

struct customStringInterpolation
    : named<"customStringInterpolation", pushPosition, backTickString<expr>, injectPosition> {};
struct customInterpolationBody
    : named<"Custom String Interpolation", customStringInterpolation, reduce<2, &createCustomInterpolationNode>> {};

// ---------------------------------------------------------------------------------------------
// Parameters, lambdas and function literals

struct parameterType : pegtl::seq<ws, objFieldSep, pegtl::sor<typeExpression, missingTypeExpression>> {};
struct parameterDefault : pegtl::seq<ws, variableInitialValue<expr>> {};
struct parameterRules : named<"parameter", pushPosition, annotations, ws, namedVariable, opt_child<parameterType>,
                              opt_child<parameterDefault>, reduce<4, &createFunctionParameter>, injectPosition> {};

// A parameter written as a plain name before "," or ")" (after blanks), read at once: the located
// parameter over its located name, pushed when `actions`. The rules look as far as that mark (the
// annotations fail at the name, the type and the default at the mark). False, having read and
// noted nothing, elsewhere.
bool readPlainParameter(Input& in, Grammar& grammar, bool actions) {
  const char* at = in.current();
  const char* end = in.end();
  const char* name = grammar::detail::scanValidName(at, end);
  if (!name) return false;
  const char* next = grammar::detail::skipBlanks(name, end);
  if (next == end || (*next != ',' && *next != ')')) return false;
  const Start start = grammar.here();
  in.bump(static_cast<std::size_t>(name - at));
  grammar.noteReach(grammar.offsetOf(next));
  if (actions) {
    auto* identifier =
        grammar.make<parser::NameIdentifier>(grammar.nameOf(std::string_view(at, static_cast<std::size_t>(name - at))));
    grammar.locateFrom(*identifier, start);
    auto* parameter = grammar.make<parser::FunctionParameter>(identifier);
    grammar.locateFrom(*parameter, start);
    grammar.values().push(static_cast<parser::AstNode*>(parameter));
  }
  return true;
}
// The levels the rules go down below the parameter's body reading such a parameter, at most (8
// by their nesting): where they do not fit, the rules run and meet the depth limit where they did.
inline constexpr std::uint32_t kPlainParameterDepth = 16;

// The normal run reads a plain parameter at once, in the body's own level.
struct parameterBody : parameterRules {
  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    if (!state.tracing() && state.template levelsFit<kPlainParameterDepth>() &&
        readPlainParameter(in, state, detail::actionsOn<A>(state))) {
      return true;
    }
    return parameterRules::template match<A, M, Action, Ctrl>(in, state);
  }
};

struct parameterList : collect<pegtl::opt<pegtl::list<parameter, commaSep>>, &createNodeList> {};
// A comma no parameter follows, just before ")".
struct strayComma : quiet<commaSep, missingFunctionParameter> {};

struct lambdaParameters : named<"lambdaParameters", pushPosition, parenStart, parameterList, opt_child<strayComma>,
                                parenEnd, reduce<2, &createFunctionParameters>, injectPosition> {};
// ":" and a type; a second ":" (a qualified name) is no return type.
struct lambdaReturnType : pegtl::seq<objFieldSep, pegtl::not_at<objFieldSep>, typeExpression> {};
struct lambdaLiteralBody
    : named<"lambdaLiteral", pushPosition, opt_child<typeParametersList>, ws, lambdaParameters, ws,
            opt_child<lambdaReturnType>, ws, lambdaMark, ws,
            pegtl::sor<expr, missingExpression<"Missing Lambda Expression.">>, reduce<4, &createFunctionNode>,
            injectPosition> {};

struct functionParameters
    : named<"functionParameters", pushPosition, parenStart, parameterList, opt_child<strayComma>,
            expect<"missing `)` for the function parameters. fun a() = 1", parenEnd>,
            reduce<2, &createFunctionParameters>, injectPosition> {};
struct functionReturnType
    : pegtl::seq<objFieldSep, pegtl::not_at<objFieldSep>,
                 pegtl::sor<typeExpression, dynamicReturnTypeExpression, missingTypeExpression>> {};
struct functionBody
    : pegtl::sor<pegtl::seq<assignment, ws,
                            pegtl::sor<expr, missingExpression<"Missing Function Body Expression. i.e fun a(name: String) "
                                                               "= 'CV Rock $(a)'">>>,
                 missingToken<"Missing Function Body Separator. i.e fun a(name: String) = 'CV Rock $(a)'", "=">> {};
struct functionLiteralBody
    : named<"Function Body Definition e.g (name: String) = name", pushPosition, opt_child<typeParametersList>, ws,
            functionParameters, ws, opt_child<functionReturnType>, ws, functionBody, reduce<4, &createFunctionNode>,
            injectPosition> {};

}  // namespace

CORVANE_GRAMMAR_DEFINE(functionCall, Grammar, pegtl::nothing, functionCallBody)
CORVANE_GRAMMAR_DEFINE(customInterpolation, Grammar, pegtl::nothing, customInterpolationBody)
CORVANE_GRAMMAR_DEFINE(parameter, Grammar, pegtl::nothing, parameterBody)
CORVANE_GRAMMAR_DEFINE(lambdaLiteral, Grammar, pegtl::nothing, lambdaLiteralBody)
CORVANE_GRAMMAR_DEFINE(functionLiteral, Grammar, pegtl::nothing, functionLiteralBody)

}  // namespace corvane::grammar
