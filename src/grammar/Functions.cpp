// Calls, custom string interpolation, lambdas, function literals and their parameters.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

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
  auto* pieceArray = grammar.make<parser::ArrayNode>(grammar.arena(), std::span<parser::AstNode* const>(pieces));
  grammar.markInjected(pieceArray);
  const bool anyExpression = !expressions.empty();
  parser::CorvLocationRef expressionSpan =
      anyExpression ? parser::CorvLocation::between(*expressions.front()->location(), *expressions.back()->location(),
                                                    where->resourceName())
                    : grammar.locationOf(where->endIndex(), where->endIndex());
  auto* expressionArray = grammar.make<parser::ArrayNode>(grammar.arena(), std::span<parser::AstNode* const>(expressions));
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
struct functionCallArgsRules
    : named<"functionCallArgs", pushPosition, parenStart, callArguments,
            opt_child<pegtl::seq<commaSep, missingExpression<"Missing Parameter Expression">>>,
            expect<"')' for the function call.", parenEnd>, reduce<2, &createCallParameters>, injectPosition> {};

// The levels the rules go down below the arguments reading plain ones (the list, each argument's
// expression and the levels it enters above the value: about 15), with room to spare: where they
// do not fit, the rules run and meet the depth limit where they did.
inline constexpr std::uint32_t kPlainArgumentsDepth = detail::kPlainCallArgumentsDepth;

// "(", then one or more values that an expression reads at once (detail::readPlainValue), each
// followed after plain blanks by "," and plain blanks or by ")": the located arguments node,
// pushed when `actions`. The rules look as far as the values' reach and the ")" (where the list
// wanted another ","). False, having consumed, pushed and made nothing, elsewhere.
bool readPlainArguments(Input& in, Grammar& grammar, bool actions) {
  using grammar::detail::skipBlanks;
  const char* at = in.current();
  const char* end = in.end();
  if (at == end || *at != '(') return false;
  const auto mark = grammar.mark();
  const std::size_t base = grammar.values().size();
  auto refuse = [&] {
    grammar.rollback(mark);
    in.iterator() = at;
    return false;
  };
  for (const char* p = skipBlanks(at + 1, end);;) {
    const char* unary = p < end && *p != '/' ? detail::refuseUnlessUnaryForm(p, end) : nullptr;
    if (!unary) return refuse();
    in.bump(static_cast<std::size_t>(p - in.current()));
    if (!detail::readPlainValue(in, grammar, actions, kPlainArgumentsDepth)) return refuse();
    grammar.noteReach(grammar.offsetOf(unary));
    const char* next = skipBlanks(in.current(), end);
    if (next == end || (*next != ',' && *next != ')')) return refuse();
    if (*next == ')') {
      in.bump(static_cast<std::size_t>(next + 1 - in.current()));
      grammar.noteReach(grammar.offsetOf(next));
      break;
    }
    p = skipBlanks(next + 1, end);
  }
  if (actions) {
    const std::span<Value> values = grammar.values().since(base);
    parser::AstNodes arguments;
    arguments.reserve(values.size());
    for (const Value& value : values) arguments.push_back(requireNode(value));
    auto* node = grammar.make<parser::FunctionCallParametersNode>(std::move(arguments));
    grammar.locate(*node, static_cast<std::int32_t>(grammar.utf16Index(grammar.offsetOf(at))),
                   grammar.here().index);
    grammar.values().replaceFrom(base, static_cast<parser::AstNode*>(node));
  }
  return true;
}

// `Rules`, whose normal run first tries `Read` at once, in the rule's own level, where `Depth`
// levels fit (a traced run, and one that does not fit, runs the rules alone).
template <class Rules, std::uint32_t Depth, bool (*Read)(Input&, Grammar&, bool)>
struct readAtOnceOr : Rules {
  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    if (!state.tracing() && state.template levelsFit<Depth>() && Read(in, state, detail::actionsOn<A>(state))) {
      return true;
    }
    return Rules::template match<A, M, Action, Ctrl>(in, state);
  }
};

// The normal run reads plain arguments at once, in the arguments' own level.
struct functionCallArgs : readAtOnceOr<functionCallArgsRules, kPlainArgumentsDepth, &readPlainArguments> {};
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

// The parameter over the name read at [begin, end), both located there.
[[gnu::flatten]] parser::FunctionParameter* makePlainParameter(Grammar& grammar, std::string_view name,
                                                               std::int32_t begin, std::int32_t end) {
  auto* identifier = grammar.make<parser::NameIdentifier>(grammar.nameOf(name));
  grammar.locate(*identifier, begin, end);
  auto* parameter = grammar.make<parser::FunctionParameter>(identifier);
  grammar.locate(*parameter, begin, end);
  return parameter;
}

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
    grammar.values().push(static_cast<parser::AstNode*>(makePlainParameter(
        grammar, std::string_view(at, static_cast<std::size_t>(name - at)), start.index, grammar.here().index)));
  }
  return true;
}
// The levels the rules go down below the parameter's body reading such a parameter, at most (8
// by their nesting): where they do not fit, the rules run and meet the depth limit where they did.
inline constexpr std::uint32_t kPlainParameterDepth = 16;

// The normal run reads a plain parameter at once, in the body's own level.
struct parameterBody : readAtOnceOr<parameterRules, kPlainParameterDepth, &readPlainParameter> {};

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
inline constexpr Label kMissingFunctionBody = "Missing Function Body Expression. i.e fun a(name: String) "
                                              "= 'CV Rock $(a)'";
inline constexpr Label kMissingFunctionBodySeparator =
    "Missing Function Body Separator. i.e fun a(name: String) = 'CV Rock $(a)'";
struct functionBody
    : pegtl::sor<pegtl::seq<assignment, ws, pegtl::sor<expr, missingExpression<kMissingFunctionBody>>>,
                 missingToken<kMissingFunctionBodySeparator, "=">> {};
struct functionLiteralRules
    : named<"Function Body Definition e.g (name: String) = name", pushPosition, opt_child<typeParametersList>, ws,
            functionParameters, ws, opt_child<functionReturnType>, ws, functionBody, reduce<4, &createFunctionNode>,
            injectPosition> {};
// What functionBody reads after "=" and its blanks, entered below functionBody and its sequence.
using functionBodyExpr = pegtl::sor<expr, missingExpression<kMissingFunctionBody>>;
static_assert(std::is_same_v<functionBody::subs_t,
                             pegtl::type_list<pegtl::seq<assignment, ws, functionBodyExpr>,
                                              missingToken<kMissingFunctionBodySeparator, "=">>>);

// A plain head: "(", at most kPlainHeadParameters plain parameters (as readPlainParameter reads
// them) separated by ",", ")", "=" (not "=="), each between plain blanks, and no "/" where the
// body starts. The parameters' names, the head's ")", its "=" and its end (where the body starts;
// null elsewhere). The rules look as far as the character after "=" or the body's start (the
// parameters' reach lies before ")").
inline constexpr std::size_t kPlainHeadParameters = 8;
struct PlainHead {
  std::array<std::string_view, kPlainHeadParameters> names{};
  std::size_t count = 0;
  const char* close = nullptr;
  const char* assign = nullptr;
  const char* end = nullptr;
};
constexpr PlainHead scanPlainHead(const char* p, const char* end) {
  using grammar::detail::skipBlanks;
  PlainHead head;
  if (p == end || *p != '(') return {};
  const char* q = skipBlanks(p + 1, end);
  if (q < end && *q != ')') {
    for (;;) {
      const char* name = grammar::detail::scanValidName(q, end);
      if (!name || head.count == kPlainHeadParameters) return {};
      head.names[head.count++] = std::string_view(q, static_cast<std::size_t>(name - q));
      q = skipBlanks(name, end);
      if (q == end || (*q != ',' && *q != ')')) return {};
      if (*q == ')') break;
      q = skipBlanks(q + 1, end);
    }
  }
  if (q == end) return {};
  head.close = q;
  head.assign = skipBlanks(q + 1, end);
  if (head.assign == end || *head.assign != '=' || (head.assign + 1 < end && head.assign[1] == '=')) return {};
  head.end = skipBlanks(head.assign + 1, end);
  if (head.end < end && *head.end == '/') return {};
  return head;
}
// The levels the rules go down below the body reading such a head, at most (the second
// parameter's plain reading tests 16 more levels eight levels down): where they do not fit, the
// rules run and meet the depth limit where they did.
inline constexpr std::uint32_t kPlainHeadDepth = 24;

// The normal run reads a plain head at once: what the rules push before the body (the start, no
// type parameters, the located parameters, no return type), kept aside, then the body through
// functionBodyExpr at the depth functionBody gives it, and builds and locates the node as the
// rules' reduction does.
struct functionLiteralBody : functionLiteralRules {
  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    if (state.tracing() || !state.template levelsFit<kPlainHeadDepth>()) {
      return functionLiteralRules::template match<A, M, Action, Ctrl>(in, state);
    }
    const char* at = in.current();
    const PlainHead head = scanPlainHead(at, in.end());
    if (!head.end) return functionLiteralRules::template match<A, M, Action, Ctrl>(in, state);
    const Start start = state.here();
    parser::FunctionParameters* list = nullptr;
    if (detail::actionsOn<A>(state)) {
      auto indexOf = [&](const char* p) { return static_cast<std::int32_t>(state.utf16Index(state.offsetOf(p))); };
      std::array<parser::FunctionParameter*, kPlainHeadParameters> parameters;
      for (std::size_t i = 0; i < head.count; ++i) {
        const std::string_view name = head.names[i];
        parameters[i] = makePlainParameter(state, name, indexOf(name.data()), indexOf(name.data() + name.size()));
      }
      list = state.template make<parser::FunctionParameters>(
          state.arena(), std::span<parser::FunctionParameter* const>(parameters.data(), head.count));
      state.locate(*list, indexOf(at), indexOf(head.close + 1));
    }
    in.bump(static_cast<std::size_t>(head.end - at));
    state.noteReach(state.offsetOf(head.end));
    {
      // functionBody's level and its sequence's, both starting at "=".
      state.template enterRules<2>(head.assign);
      struct Leave {
        State& state;
        ~Leave() { state.template leaveRules<2>(); }
      } leave{state};
      (void)Ctrl<functionBodyExpr>::template match<A, M, Action, Ctrl>(in, state);  // never fails
    }
    if (detail::actionsOn<A>(state)) {
      // The rules' reduction and position, the head's values kept here instead of below the body.
      auto& values = state.values();
      if (values.empty()) [[unlikely]] throw GrammarDefect("too few values on the value stack to reduce");
      const std::size_t base = values.size() - 1;
      Value node = createFunctionNode(state, Value{}, static_cast<parser::AstNode*>(list), Value{},
                                      std::move(values.since(base)[0]));
      state.locateFrom(*requireNode(node), start);
      values.replaceFrom(base, node);
    }
    return true;
  }
};

}  // namespace

bool detail::readPlainCallArguments(Input& in, Grammar& grammar, bool actions) {
  return readPlainArguments(in, grammar, actions);
}

CORVANE_GRAMMAR_DEFINE(functionCall, Grammar, pegtl::nothing, functionCallBody)
CORVANE_GRAMMAR_DEFINE(customInterpolation, Grammar, pegtl::nothing, customInterpolationBody)
CORVANE_GRAMMAR_DEFINE(parameter, Grammar, pegtl::nothing, parameterBody)
CORVANE_GRAMMAR_DEFINE(lambdaLiteral, Grammar, pegtl::nothing, lambdaLiteralBody)
CORVANE_GRAMMAR_DEFINE(functionLiteral, Grammar, pegtl::nothing, functionLiteralBody)

}  // namespace corvane::grammar
