// Declared and referenced names: plain and qualified references, "$" runs, declared names, and the
// recovery rules that accept a malformed name as an error name node.

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "grammar/Foundations.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/functions/UsingNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"

namespace corvane::grammar {

namespace {

inline constexpr Label kMissingNameSegment = "Missing Name Segment";

Value createIncompleteName(Grammar& grammar, std::span<Value> segments) {
  return grammar.make<parser::InvalidNameIdentifierError>(std::string(kMissingNameSegment.view()), takeTexts(segments));
}

struct alphaNum : pegtl::ranges<'a', 'z', 'A', 'Z', '0', '9'> {
  static constexpr std::string_view corvane_label = "AlphaNum";
};
struct nameCharRun : on_match<pegtl::plus<pegtl::sor<alphaNum, pegtl::one<'_'>>>, &detail::pushMatchedText> {};

struct validFQNBody : named<"validFQN", fullQualifiedName, reduce<3, &createFullQualifiedNameIdentifier>> {};
struct incompleteNameIdentifierBody
    : named<"incompleteNameIdentifier",
            collect<pegtl::plus<atomic<"incompleteNameIdentifier", nameIdentifier, fqnSeparator>>, &createIncompleteName>> {
};
struct namedRefBody : named<"Ref Name", pushPosition, pegtl::sor<validFQN, incompleteNameIdentifier>, injectPosition> {};
struct namedVariableBody
    : named<"Variable name", pushPosition, nameIdentifier, reduce<1, &createNameIdentifier>, injectPosition> {};
struct variableDeclarationBody : named<"variableDeclaration", namedVariable> {};
struct dollarNameIdentifierBody
    : named<"dollarNameIdentifier", pushPosition,
            atomic<"dollarNameIdentifier", on_match<pegtl::plus<dollar>, &detail::pushMatchedText>>,
            reduce<1, &createNameIdentifier>, injectPosition> {};
template <class Name>
struct referenceTo : pegtl::seq<pushPosition, Name, reduce<1, &createVariableReferenceNode>, injectPosition> {};
struct variableReferenceBody : named<"variableReference", referenceTo<namedRef>> {};
struct dollarVariableBody : named<"dollarVariable", referenceTo<dollarNameIdentifier>> {};
struct dollarNamedVariableBody : named<"dollarNamedVariable", referenceTo<pegtl::seq<dollar, namedVariable>>> {};
// Where neither a name (a reserved word, or no letter) nor "$" starts, both forms fail within a
// name's reach: the postfix chain asks for an infix function's name at every "else" and "fun".
constexpr const char* refuseUnlessReference(const char* p, const char* end) {
  if ((p < end && *p == '$') || detail::scanValidName(p, end)) return nullptr;
  return detail::nameReach(p, end);
}
// The levels those forms go down below this rule before they fail, at most (16 measured):
// where they do not fit, the forms run and meet the depth limit where they did.
inline constexpr std::uint32_t kReferenceDepth = 24;

// read_first over the two forms, refused without running them where refuseUnlessReference
// refuses (one level, as read_first's: the depth limit stops the same text).
struct referenceForms {
  using Rule = pegtl::sor<variableReference, dollarVariable>;
  using rule_t = referenceForms;
  using subs_t = pegtl::type_list<Rule>;
  static constexpr bool corvane_nonterminal = true;

  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    if (const char* refused = refuseUnlessReference(in.current(), in.end());
        refused && (!state.tracing() || state.beforeTrace(refused)) && state.template levelsFit<kReferenceDepth>()) {
      state.noteReach(state.offsetOf(refused));
      return false;
    }
    return read_first<&detail::readNamedReference, &detail::nameReach, Rule>::template match<A, M, Action, Ctrl>(
        in, state);
  }
};
// A reference by a qualified name (the common case) is read at once in the normal run.
struct variableBody : atomic<"variable", referenceForms> {};

struct invalidNameDeclarationBody : named<"invalidNameDeclaration", pushPosition, notAKeyword<nameCharRun>,
                                          reduce<1, &createInvalidVariableNameIdentifier>, injectPosition> {};
struct invalidFieldNameDeclarationBody : named<"invalidFieldNameDeclaration", pushPosition, nameCharRun,
                                               reduce<1, &createInvalidFieldNameIdentifier>, injectPosition> {};

}  // namespace

Value createVariableReferenceNode(Grammar& grammar, Value name) {
  return grammar.make<parser::VariableReferenceNode>(nodeAs<parser::NameIdentifier>(name));
}

// As variableReference reads it: referenceTo<namedRef> over validFQN, whose qualified name is
// read directly (and notes the name rules' reach).
bool detail::readNamedReference(Input& in, Grammar& grammar, bool actions) {
  const char* at = in.current();
  const Start start = grammar.here();
  // The common case, one name without a loader or segments, straight to its nodes.
  const char* end = in.end();
  if (const char* name = scanValidName(at, end);
      name && !(name < end && *name == '!') && !(end - name >= 2 && name[0] == ':' && name[1] == ':')) {
    in.bump(static_cast<std::size_t>(name - at));
    grammar.noteReach(grammar.offsetOf(nameReach(at, end)));
    if (actions) {
      auto* identifier =
          grammar.make<parser::NameIdentifier>(grammar.nameOf(std::string_view(at, static_cast<std::size_t>(name - at))));
      grammar.locateFrom(*identifier, start);
      auto* reference = grammar.make<parser::VariableReferenceNode>(identifier);
      grammar.locateFrom(*reference, start);
      grammar.values().push(static_cast<parser::AstNode*>(reference));
    }
    return true;
  }
  auto& values = grammar.values();
  const std::size_t base = values.size();
  if (!readFullQualifiedName(in, grammar, actions)) return false;
  grammar.noteReach(grammar.offsetOf(nameReach(at, in.end())));
  if (actions) {
    const std::span<Value> parts = values.since(base);
    const Value name = createFullQualifiedNameIdentifier(grammar, parts[0], parts[1], parts[2]);
    grammar.locateFrom(*requireNode(name), start);
    const Value reference = createVariableReferenceNode(grammar, name);
    grammar.locateFrom(*requireNode(reference), start);
    values.replaceFrom(base, reference);
  }
  return true;
}

Value createVariableAssignmentNode(Grammar& grammar, Value name, Value value) {
  return grammar.make<parser::UsingVariableAssignment>(nodeAs<parser::NameIdentifier>(name), requireNode(value));
}

Value createFunctionParameter(Grammar& grammar, Value annotations, Value name, Value type, Value defaultValue) {
  return grammar.make<parser::FunctionParameter>(nodeAs<parser::NameIdentifier>(name), nodeOf(defaultValue),
                                                 optionalNodeAs<parser::CorvTypeNode>(type),
                                                 nodesAs<parser::AnnotationNode>(annotations));
}

Value createFunctionParameters(Grammar& grammar, Value parameters, Value further) {
  // Gathered on the stack when they fit; the node keeps them in the arena.
  const std::span<parser::AstNode* const> given = nodeListOf(parameters);
  constexpr std::size_t kOnStack = 16;
  std::array<parser::FunctionParameter*, kOnStack> onStack;
  std::vector<parser::FunctionParameter*> onHeap;
  parser::FunctionParameter** list = onStack.data();
  if (given.size() + 1 > kOnStack) {
    onHeap.resize(given.size() + 1);
    list = onHeap.data();
  }
  std::size_t count = 0;
  for (parser::AstNode* node : given) list[count++] = nodeAs<parser::FunctionParameter>(Value(node));
  if (auto* last = optionalNodeAs<parser::FunctionParameter>(further)) list[count++] = last;
  return grammar.make<parser::FunctionParameters>(grammar.arena(),
                                                  std::span<parser::FunctionParameter* const>(list, count));
}

CORVANE_GRAMMAR_DEFINE(variable, Grammar, pegtl::nothing, variableBody)
CORVANE_GRAMMAR_DEFINE(variableReference, Grammar, pegtl::nothing, variableReferenceBody)
CORVANE_GRAMMAR_DEFINE(dollarVariable, Grammar, pegtl::nothing, dollarVariableBody)
CORVANE_GRAMMAR_DEFINE(dollarNamedVariable, Grammar, pegtl::nothing, dollarNamedVariableBody)
CORVANE_GRAMMAR_DEFINE(validFQN, Grammar, pegtl::nothing, validFQNBody)
CORVANE_GRAMMAR_DEFINE(incompleteNameIdentifier, Grammar, pegtl::nothing, incompleteNameIdentifierBody)
CORVANE_GRAMMAR_DEFINE(namedRef, Grammar, pegtl::nothing, namedRefBody)
CORVANE_GRAMMAR_DEFINE(namedVariable, Grammar, pegtl::nothing, namedVariableBody)
CORVANE_GRAMMAR_DEFINE(variableDeclaration, Grammar, pegtl::nothing, variableDeclarationBody)
CORVANE_GRAMMAR_DEFINE(dollarNameIdentifier, Grammar, pegtl::nothing, dollarNameIdentifierBody)
CORVANE_GRAMMAR_DEFINE(invalidNameDeclaration, Grammar, pegtl::nothing, invalidNameDeclarationBody)
CORVANE_GRAMMAR_DEFINE(invalidFieldNameDeclaration, Grammar, pegtl::nothing, invalidFieldNameDeclarationBody)

}  // namespace corvane::grammar
