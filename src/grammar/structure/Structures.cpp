// Namespace prefixes and directives, object keys and members, objects and attribute lists.

#include "grammar/structure/Structures.h"

#include <span>
#include <typeinfo>

#include "core/Casting.h"
#include "grammar/Documents.h"
#include "grammar/Expressions.h"
#include "grammar/Foundations.h"
#include "grammar/literals/ExpressionLiterals.h"
#include "grammar/structure/StructureRules.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/header/ScopeNode.h"
#include "parser/ast/header/directives/NamespaceDirective.h"
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/ObjectNode.h"

namespace corvane::grammar {

namespace {

// ---------------------------------------------------------------------------------------------
// Builders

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

// The pair of a single-pair object, with the condition attached.
Value createConditionalKeyValuePair(Grammar& grammar, Value object, Value condition) {
  const auto& elements = nodeAs<parser::ObjectNode>(object)->elements();
  auto* pair = elements.empty() ? nullptr : core::dynCast<parser::KeyValuePairNode>(elements.front());
  if (!pair) throw GrammarDefect("a conditional member needs a single-pair object");
  return createConditionalKeyValuePairNode(grammar, pair->key(), pair->value(), std::move(condition));
}

Value createEmptyObjectNode(Grammar& grammar) {
  return static_cast<parser::AstNode*>(grammar.make<parser::ObjectNode>(parser::AstNodes{}));
}

Value createHeadTailObjectNode(Grammar& grammar, Value head, Value tail) {
  auto* pair = nodeAs<parser::KeyValuePairNode>(head);
  return static_cast<parser::AstNode*>(
      grammar.make<parser::HeadTailObjectNode>(pair->key(), pair->value(), requireNode(tail)));
}

// A plain key-value pair (no condition) on top: the head a tail may follow.
bool topIsSimpleKeyValuePair(Grammar& grammar) {
  if (grammar.values().empty()) return false;
  const parser::AstNode* top = nodeOf(grammar.values().top());
  const auto* pair = core::dynCast<parser::KeyValuePairNode>(top);
  return pair && !pair->cond();
}
bool topIsSingleKeyValuePair(Grammar& grammar) {
  return !grammar.values().empty() && isSingleKeyValuePair(nodeOf(grammar.values().top()));
}

Value createAttributesNode(Grammar& grammar, Value entries) {
  return static_cast<parser::AstNode*>(
      grammar.make<parser::AttributesNode>(nodesAs<parser::AstNode>(entries)));
}
Value createNameValuePairNode(Grammar& grammar, Value name, Value value) {
  return static_cast<parser::AstNode*>(grammar.make<parser::NameValuePairNode>(requireNode(name), requireNode(value)));
}
Value createConditionalNameValuePairNode(Grammar& grammar, Value name, Value value, Value condition) {
  return static_cast<parser::AstNode*>(
      grammar.make<parser::NameValuePairNode>(requireNode(name), requireNode(value), requireNode(condition)));
}
Value createDynamicNameNode(Grammar& grammar, Value expression) {
  return static_cast<parser::AstNode*>(grammar.make<parser::DynamicNameNode>(requireNode(expression)));
}

template <class Scope>
Value createScope(Grammar& grammar) {
  return static_cast<parser::AstNode*>(grammar.make<Scope>());
}
Value createNamespaceDirective(Grammar& grammar, Value prefix, Value uri, Value scope) {
  return static_cast<parser::AstNode*>(grammar.make<parser::NamespaceDirective>(
      nodeAs<parser::NameIdentifier>(prefix), nodeAs<parser::UriNode>(uri), parser::AnnotationNodes{},
      nodeAs<parser::ScopeNode>(scope)));
}

// ---------------------------------------------------------------------------------------------
// Shared pieces

// An expression read once per position: a pair's value is read again when an attribute entry
// written as "(name: value) if condition" is first tried as a parenthesised key.
struct memoExpr : memo<expr> {};
struct memoEnclosedExpr : memo<enclosedExpr> {};

// ---------------------------------------------------------------------------------------------
// Namespaces

struct declaredNamespace : named<"Namespace", pushPosition, nameIdentifierNode, prefixSeparatorKeyword,
                                 reduce<1, &createNamespaceNode>, injectPosition> {};
// A prefix is a name, blanks and "#": where no name followed by "#" (or a comment) stands, the
// prefix fails within the name's characters or at the character after its blanks.
constexpr const char* refuseUnlessPrefix(const char* p, const char* end) {
  const char* name = grammar::detail::scanValidName(p, end);
  if (!name) return grammar::detail::nameReach(p, end);
  const char* next = grammar::detail::skipBlanks(name, end);
  return next < end && (*next == '#' || *next == '/') ? nullptr : next;
}
struct namespacePrefixBody
    : atomic<"Namespace", pegtl::sor<guarded<&refuseUnlessPrefix, declaredNamespace>, push<&detail::absentValue>>> {};

template <class Scope>
struct namespaceDirectiveBody
    : named<"namespaceDirectiveBody", pegtl::sor<pegtl::seq<nameIdentifierNode, fws>, missingIdentifier<"Missing namespace name">>,
            commit<uri>, push<&createScope<Scope>>, reduce<3, &createNamespaceDirective>> {};
struct namespaceDirectiveRule
    : named<"ns", namespaceDirectiveName, commit<namespaceDirectiveBody<parser::PublicScopeNode>>> {};
struct privateNamespaceDirectiveRule : named<"private ns", privateKeyword, ws, namespaceDirectiveName,
                                             commit<namespaceDirectiveBody<parser::PrivateScopeNode>>> {};
struct internalNamespaceDirectiveRule : named<"internal ns", since<"2.12">, internalKeyword, ws, namespaceDirectiveName,
                                              commit<namespaceDirectiveBody<parser::InternalScopeNode>>> {};

// ---------------------------------------------------------------------------------------------
// Attributes

struct attributeNameText : pegtl::sor<nameString, string<expr>> {};
struct attributeName : pegtl::seq<pushPosition,
                                  atomic<"`Valid Field Name`", annotations, ws, namespacePrefix, attributeNameText,
                                         reduce<3, &createNameNode>>,
                                  injectPosition> {};
struct attributeNameWithoutAnnotationsBody
    : pegtl::seq<pushPosition,
                 atomic<"`Valid Field Name`", namespacePrefix, attributeNameText, reduce<2, &createNameNodeWithoutAnnotations>>,
                 injectPosition> {};
struct dynamicAttributeName : named<"dynamicAttributeName", pushPosition, memoEnclosedExpr,
                                    reduce<1, &createDynamicNameNode>, injectPosition> {};
struct anyAttributeName : pegtl::sor<attributeName, dynamicAttributeName> {};

struct attribute
    : named<"attribute", pushPosition, anyAttributeName, ws, objFieldSep,
            pegtl::sor<expr, missingExpression<"missing attribute value expression. i.e {a @(myAttr: true): 123 }">>,
            reduce<2, &createNameValuePairNode>, injectPosition> {};
struct conditionalAttribute
    : named<"conditionalAttribute", pushPosition, parenStart, ws, anyAttributeName, objFieldSep,
            pegtl::sor<memoExpr,
                       missingExpression<"missing attribute value expression. i.e {a @((myAttr: true) if(1 > 2)): 123 }">>,
            parenEnd, ws, ifKeyword,
            commit<conditionAfterIf<pegtl::sor<expr, missingExpression<"missing conditional expression.">>>>,
            reduce<3, &createConditionalNameValuePairNode>, injectPosition> {};
struct attributeEntry : pegtl::sor<attribute, conditionalAttribute, memoEnclosedExpr> {};

struct fullAttributes
    : named<"Attribute<'@('(Name:Value)+')'>", pushPosition, attributesStart,
            collect<pegtl::opt<pegtl::list<attributeEntry, commaSep>>, &createNodeList>, pegtl::opt<quiet<commaSep>>,
            attributesEnd, reduce<1, &createAttributesNode>, injectPosition> {};
// After a blank, "@(" entries ")"; else nothing read and an absent value. The list is read once
// per position (a key is read again by the member forms that are tried after it).
struct attributes : named<"attributes", pegtl::sor<pegtl::seq<pegtl::at<fws, text<"@(">>, fws, memo<fullAttributes>>,
                                                   push<&detail::absentValue>>> {};

// ---------------------------------------------------------------------------------------------
// Keys and members

// A key that is a plain name (no annotations, prefix or attributes: the common case) read at
// once, as the composed key reads it: an empty annotation list, no prefix, the name as a located
// string, no attributes, the key located over the name. The composed rules fail no further than
// the character after the name's blanks. Elsewhere nothing is read.
bool readPlainKey(Input& in, Grammar& grammar, bool actions) {
  return readPlainName<"@">(in, grammar, actions, [](Grammar& g, const Value& string) {
    return createKeyNode(g, g.nodeList(std::span<const Value>{}), Value{}, string, Value{});
  });
}

struct keyName : pegtl::sor<nameString, string<expr>, invalidFieldNameDeclaration> {};
struct keyParts : pegtl::seq<pushPosition, annotations, ws, namespacePrefix, keyName, attributes,
                             reduce<4, &createKeyNode>, injectPosition> {};
struct key : named<"Key", read_first<&readPlainKey, &grammar::detail::unprefixedNameReach<"@">, keyParts>> {};
// ":" that is not the start of "::" (nor of ": :").
struct pairSeparator : atomic<":", objFieldSep, pegtl::not_at<objFieldSep>> {};
struct staticKeyValuePair
    : named<"Key Value Pair e.g a: 123", pushPosition, key, ws, pairSeparator,
            pegtl::sor<memoExpr, missingExpression<"Missing Object Field Expression. e.g  {a: 123}">>,
            reduce<2, &createKeyValuePairNode>, injectPosition> {};

struct dynamicKeyExprBody
    : named<"dynamicKeyExpr", attributes, ws, objFieldSep, reduce<2, &createDynamicKeyNode>> {};
struct dynamicKeyValuePair
    : named<"dynamicKeyValuePair", dynamicKeyExpr,
            pegtl::sor<expr, missingExpression<"Missing Object Field Expression. e.g {(myVar): 123}">>,
            reduce<2, &createKeyValuePairNode>, injectBinaryPosition> {};
struct conditionalKeyValuePair
    : named<"conditionalKeyValuePair", test<&topIsSingleKeyValuePair>, ws, ifKeyword, commit<conditionAfterIf<expr>>,
            reduce<2, &createConditionalKeyValuePair>, injectBinaryPosition> {};

// "(" expression ")" as a member: its members are spliced into the object.
struct objectExpansion : named<"Dynamic Object Expression e.g { (vars.foo), name: 'test'}", pushPosition, parenStart, expr,
                               expect<"')' for object expression.", parenEnd>, reduce<2, &markEnclosedNode>> {};
struct objectKVExpression
    : named<"objectKVExpression", pushPosition, objectExpansion,
            pegtl::opt<pegtl::sor<dynamicKeyValuePair, conditionalKeyValuePair>>, injectPosition> {};
struct objectElement : named<"Key Value Pair e.g {a: 123}", pegtl::sor<staticKeyValuePair, objectKVExpression>> {};

// ---------------------------------------------------------------------------------------------
// Objects

struct emptyObject : named<"}", curlyBracketsEnd, push<&createEmptyObjectNode>> {};
// The first member on top: "," and one or more further members (else an absent value), an
// optional trailing comma, "}".
struct objectElements
    : named<",",
            pegtl::sor<pegtl::seq<commaSep, collect<pegtl::list<objectElement, commaSep>, &createNodeList>>,
                       push<&detail::absentValue>>,
            trailing_comma<quiet<commaSep>>, expect<"`}` or ',' for the object expression.", curlyBracketsEnd>,
            reduce<3, &createListNode<parser::ObjectNode>>> {};
struct headTailObject
    : named<"Object Composition e.g {key: 123 ~ tailKVExpression()}", tilde, test<&topIsSimpleKeyValuePair>, commit<expr>,
            expect<"'}' for the Head Tail expression. e.g {key: 123 ~ tailKVExpression()}", curlyBracketsEnd>,
            reduce<2, &createHeadTailObjectNode>> {};
struct objectExpressions
    : named<"Object Expression. e.g {a: 123}", objectElement, commit<pegtl::sor<headTailObject, objectElements>>> {};
struct multipleKeyValuePairObjRule
    : named<"Object Expression e.g {name: 'CV Rules'}", pushPosition, curlyBracketsStart,
            commit<pegtl::sor<emptyObject, objectExpressions>>, injectPosition> {};
struct multipleKeyValuePairObjBody : pegtl::seq<memo<multipleKeyValuePairObjRule>, reduce<1, &detail::handOutCopy>> {};

// A key written as a plain name (with a namespace prefix) can only be followed by blanks and
// comments, then ":", attributes ("@(") or the prefix's "#": anything else is a value that is no
// pair, and the pair fails at that character at the latest; after "@", or a "/" that starts no
// comment, at the character after it (where "@(" or the comment fails). A comment that does not
// close lets the pair run.
// The same for a key written as a quoted string without escapes or interpolations (its end is
// the next quote; what fails inside it fails before that). No key starts with any other character
// than those of a name ("++" and "--" included), a quote, "@", a blank or a comment: there the
// pair fails within the reach of the name rules.
constexpr bool mayStartKey(const char* p, const char* end) {
  const char c = *p;
  if (c == '+' || c == '-') return end - p >= 2 && p[1] == c;
  return grammar::detail::isNameChar(c) || c == '"' || c == '\'' || c == '`' || c == '@' || c == '/' ||
         grammar::detail::isBlankOrLineEnd(c);
}
// Past blanks and whole comments (read without recording them): the first other character, or
// null at a comment that does not close.
constexpr const char* skipBlanksAndComments(const char* p, const char* end) {
  for (p = grammar::detail::skipBlanks(p, end); end - p >= 2 && p[0] == '/'; p = grammar::detail::skipBlanks(p, end)) {
    if (p[1] == '/') {
      p += 2;
      while (p < end && *p != '\n' && *p != '\r') ++p;
    } else if (p[1] == '*') {
      p += 2;
      while (end - p >= 2 && !(p[0] == '*' && p[1] == '/')) ++p;
      if (end - p < 2) return nullptr;
      p += 2;
    } else {
      break;
    }
  }
  return p;
}
// Where the pair fails at the latest (null: it may match), and whether the check looked past a
// comment, "@" or "/" after the key (`further`), where the pair reads the key's whole depth first.
struct PairRefusal {
  const char* at = nullptr;
  bool further = false;
};
constexpr PairRefusal refuseUnlikelyPair(const char* p, const char* end) {
  if (p == end) return {};
  if (!mayStartKey(p, end)) return {grammar::detail::nameReach(p, end)};
  if (*p == '"' || *p == '\'') {
    const char quote = *p;
    ++p;
    while (p < end && *p != quote && *p != '\\' && *p != '$') ++p;
    if (p == end || *p != quote) return {};
    ++p;
  } else {
    if (!grammar::detail::isNameChar(*p)) return {};
    while (p < end && grammar::detail::isNameChar(*p)) ++p;
  }
  p = grammar::detail::skipBlanks(p, end);
  if (p == end) return {p};
  if (*p == ':' || *p == '#') return {};
  if (*p != '/' && *p != '@') return {p};
  p = skipBlanksAndComments(p, end);
  if (!p) return {};
  if (p == end) return {p, true};
  if (*p == '/') return {p + 1, true};
  if (*p == '@') return {end - p >= 2 && p[1] == '(' ? nullptr : p + 1, true};
  return {*p == ':' || *p == '#' ? nullptr : p, true};
}

// The levels the pair goes down below its guard, at most, reading a key that the check can see to
// its end and the blanks and comments after it (16 measured, at the key's start): where they do
// not fit, the pair runs and meets the depth limit where it did.
inline constexpr std::uint32_t kKeyDepth = 24;

// The pair behind refuseUnlikelyPair. Where the check cannot see a quoted key's end (escapes,
// interpolations), the normal run reads the string first, as the key would read it: memoised, so
// the key or the literal tried next replays it. Where the character after it and its blanks
// cannot go on as a key (refuseUnlikelyPair's test), the pair fails there. The string is read
// as many levels down as the key reads it, so the depth limit stops the same text.
template <class Rule, std::uint32_t KeyLevels>
struct unlikelyPairGuard {
  using rule_t = unlikelyPairGuard;
  using subs_t = pegtl::type_list<Rule>;
  static constexpr bool corvane_nonterminal = true;

  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    const char* const start = in.current();
    const PairRefusal refusal = refuseUnlikelyPair(start, in.end());
    const char* refused = refusal.at;
    if (refused && (!state.tracing() || state.beforeTrace(refused)) &&
        (!refusal.further || state.template levelsFit<kKeyDepth>())) {
      state.noteReach(state.offsetOf(refused));
      return false;
    }
    if (!refused && !state.tracing() && start < in.end() && (*start == '"' || *start == '\'') &&
        refuseAfterString<A, Action, Ctrl>(in, state)) {
      return false;
    }
    return Ctrl<Rule>::template match<A, M, Action, Ctrl>(in, state);
  }

 private:
  template <apply_mode A, template <typename...> class Action, template <typename...> class Ctrl, class ParseInput,
            class State>
  static bool refuseAfterString(ParseInput& in, State& state) {
    const char* const start = in.current();
    const auto mark = state.mark();
    const char* after = nullptr;
    {
      state.template enterRules<KeyLevels>(start);
      struct Leave {
        State& state;
        ~Leave() { state.template leaveRules<KeyLevels>(); }
      } leave{state};
      if (Ctrl<string<expr>>::template match<A, rewind_mode::required, Action, Ctrl>(in, state)) {
        after = grammar::detail::skipBlanks(in.current(), in.end());
      }
    }
    state.rollback(mark);
    in.iterator() = start;
    if (!after || (after < in.end() && grammar::detail::anyOf<":@/#">(*after))) return false;
    state.noteReach(state.offsetOf(after));
    return true;
  }
};

struct singleKeyValuePairObjBody
    : unlikelyPairGuard<named<"Single Key Value Object. e.g a: 123", pushPosition, pegtl::not_at<curlyBracketsStart>,
                              staticKeyValuePair, reduce<1, &createSingleKeyValueObjectNode>, injectPosition>,
                        6> {};

}  // namespace

Value createKeyValuePairNode(Grammar& grammar, Value key, Value value) {
  return grammar.make<parser::KeyValuePairNode>(requireNode(key), requireNode(value));
}
Value createConditionalKeyValuePairNode(Grammar& grammar, Value key, Value value, Value condition) {
  return grammar.make<parser::KeyValuePairNode>(requireNode(key), requireNode(value), requireNode(condition));
}
Value createSingleKeyValueObjectNode(Grammar& grammar, Value pair) {
  parser::AstNode* const member = requireNode(pair);
  auto* object = grammar.make<parser::ObjectNode>(grammar.arena(), std::span<parser::AstNode* const>(&member, 1));
  object->annotate(grammar.make<parser::SingleKeyValuePairNodeAnnotation>(), grammar.arena());
  return static_cast<parser::AstNode*>(object);
}

Value detail::handOutCopy(Grammar& grammar, Value recorded) {
  parser::AstNode* node = requireNode(recorded);
  parser::AstNode* copy = node->copyNode(grammar.arena());
  if (!node->hasStoredLocation()) copy->_location(node->location());
  return copy;
}

CORVANE_GRAMMAR_DEFINE(namespacePrefix, Grammar, pegtl::nothing, namespacePrefixBody)
CORVANE_GRAMMAR_DEFINE(singleKeyValuePairObj, Grammar, pegtl::nothing, singleKeyValuePairObjBody)
CORVANE_GRAMMAR_DEFINE(multipleKeyValuePairObj, Grammar, pegtl::nothing, multipleKeyValuePairObjBody)
CORVANE_GRAMMAR_DEFINE(dynamicKeyExpr, Grammar, pegtl::nothing, dynamicKeyExprBody)
CORVANE_GRAMMAR_DEFINE(attributeNameWithoutAnnotations, Grammar, pegtl::nothing, attributeNameWithoutAnnotationsBody)
CORVANE_GRAMMAR_DEFINE(namespaceDirective, Grammar, pegtl::nothing, namespaceDirectiveRule)
CORVANE_GRAMMAR_DEFINE(privateNamespaceDirective, Grammar, pegtl::nothing, privateNamespaceDirectiveRule)
CORVANE_GRAMMAR_DEFINE(internalNamespaceDirective, Grammar, pegtl::nothing, internalNamespaceDirectiveRule)

}  // namespace corvane::grammar
