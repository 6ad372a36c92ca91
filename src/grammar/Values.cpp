// The primary value: lambdas, brace-less pairs, variables, literals, objects, arrays and
// parenthesised forms, each followed by at most one call and then the selector chain.

#include <algorithm>
#include <array>
#include <span>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/Casting.h"
#include "grammar/Expressions.h"
#include "grammar/Foundations.h"
#include "grammar/Selectors.h"
#include "grammar/literals/ExpressionLiterals.h"
#include "grammar/literals/Literals.h"
#include "grammar/literals/NumberRules.h"
#include "grammar/structure/Structures.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/ObjectNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"

namespace corvane::grammar {

namespace {

Value createDynamicSingleKeyValuePairObject(Grammar& grammar, Value key, Value value) {
  Value pair = createKeyValuePairNode(grammar, std::move(key), std::move(value));
  doInjectBinaryPosition(grammar, requireNode(pair));
  return createSingleKeyValueObjectNode(grammar, std::move(pair));
}

// The pair of a parenthesised single-pair object, with the condition attached (the object and
// its marks are dropped).
Value createConditionalSingleKeyValuePairObject(Grammar& grammar, Value object, Value condition) {
  const auto& elements = nodeAs<parser::ObjectNode>(object)->elements();
  auto* pair = elements.empty() ? nullptr : core::dynCast<parser::KeyValuePairNode>(elements.front());
  if (!pair) throw GrammarDefect("a conditional pair needs a single-pair object");
  Value conditional = createConditionalKeyValuePairNode(grammar, pair->key(), pair->value(), std::move(condition));
  doInjectBinaryPosition(grammar, requireNode(conditional));
  return createSingleKeyValueObjectNode(grammar, std::move(conditional));
}

bool topIsSingleKeyValuePair(Grammar& grammar) {
  return !grammar.values().empty() && isSingleKeyValuePair(nodeOf(grammar.values().top()));
}

struct singleDynamicKeyValuePairObject
    : named<"singleDynamicKeyValuePairObject", dynamicKeyExpr, commit<expr>,
            reduce<2, &createDynamicSingleKeyValuePairObject>, injectBinaryPosition> {};
struct conditionalSingleKeyValuePairObject
    : named<"conditionalSingleKeyValuePairObject", test<&topIsSingleKeyValuePair>, ws, ifKeyword,
            commit<pegtl::sor<pegtl::seq<ws, ifCondition<expr>>, pegtl::seq<fws, expr>>>,
            reduce<2, &createConditionalSingleKeyValuePairObject>, injectBinaryPosition> {};
// Both pair forms go on after blanks with attributes ("@("), ":" or "if" (or a comment).
struct parentBasedExpr
    : named<"parentBasedExpr", enclosedExpr,
            guarded_empty<&detail::refuseUnlessNext<&detail::anyOf<"@:i">, true>,
                          pegtl::opt<pegtl::sor<singleDynamicKeyValuePairObject, conditionalSingleKeyValuePairObject>>>> {};

// A variable, or a name followed by a back-tick string (a custom interpolation).
struct variableValue : atomic<"variable", variable, opt_after_blanks<"`", customInterpolation>> {};

constexpr bool startsVariable(char c) { return grammar::detail::isLetter(c) || c == '+' || c == '-' || c == '$'; }

// A lambda is "(" (after blanks; or type parameters, "<"), its parameters, ")", an optional return
// type and "->". It is tried only where the text may read so: after "(" and blanks ")" or a
// parameter; after a first parameter's name and blanks ":", "=", "," or ")"; after ")" and
// blanks ":" or "-". Elsewhere the lambda fails at the character looked at last (within the name
// rules' reach where it expected a parameter). A comment anywhere lets it run.
constexpr const char* refuseUnlessLambda(const char* p, const char* end) {
  using grammar::detail::skipBlanks;
  p = skipBlanks(p, end);
  if (p == end) return p;
  if (*p != '(') return *p == '<' || *p == '/' ? nullptr : p;
  const char* q = skipBlanks(p + 1, end);
  if (q == end || *q == '/' || *q == '@') return nullptr;
  const char* close = q;
  const char* furthest = q;
  if (*q != ')') {
    const char* name = grammar::detail::scanValidName(q, end);
    if (!name) return grammar::detail::isLetter(*q) ? nullptr : grammar::detail::nameReach(q, end);
    close = skipBlanks(name, end);
    if (close == end) return nullptr;
    if (*close != ')') return grammar::detail::anyOf<":=,/">(*close) ? nullptr : close;
  } else {
    furthest = grammar::detail::nameReach(q, end);  // where a first parameter was tried
  }
  const char* after = skipBlanks(close + 1, end);
  if (after < end && (*after == ':' || *after == '-' || *after == '/')) return nullptr;
  return std::max(after, furthest);
}

// Each form is tried only where its first character can stand.
struct primary
    : pegtl::sor<guarded<&refuseUnlessLambda, lambdaLiteral>, singleKeyValuePairObj,
                 first_char<&startsVariable, variableValue>, literal<expr>, first_is<"{", multipleKeyValuePairObj>,
                 first_is<"[", array>, first_is<"(", parentBasedExpr>> {};
// A call starts with "(" or "<" and selectors with ".", "[" or a call, after blanks: where the
// character after the blanks starts neither, both are skipped by one check.
struct callAndSelectors
    : guarded_empty<&detail::refuseUnlessNext<&detail::anyOf<".[(<">, true>,
                    pegtl::seq<opt_after_blanks<"(<", functionCall>,
                               guarded_empty<&detail::refuseUnlessNext<&detail::anyOf<".[(<">, true>,
                                             pegtl::opt<selectors>>>> {};
struct valueBody : named<"value", primary, callAndSelectors> {};

// What may stand after a plain value and its blanks, value's rules reading no further: what
// closes a list or a group, a comma, an operator that starts neither a call, a selector, a pair
// nor a comment, or a word. The end of the text too.
inline constexpr std::array<bool, 256> kAfterPlainValue = [] {
  std::array<bool, 256> table{};
  for (int i = 0; i < 256; ++i) {
    const char c = static_cast<char>(i);
    table[static_cast<std::size_t>(i)] = grammar::detail::isLetter(c) || grammar::detail::anyOf<",)]}*+->=~!">(c);
  }
  return table;
}();

enum class PlainKind : std::uint8_t { Name, Number, Array, Object };

// A plain value at `p`: its end, how far value's rules look reading it, and its kind (a null end
// where none stands).
struct PlainValue {
  const char* end = nullptr;
  const char* reach = nullptr;
  PlainKind kind = PlainKind::Name;
  const char* next = nullptr;  // after the value's blanks (scanPlainValue)
};

// A name that is no reserved word, directly followed by neither "!" (a loader) nor ":" (a
// qualified name, a pair), or a number directly followed by no name character and no ".". Its
// rules look up to nameReach, or two characters past the number; besides, the lambda and the
// pair fail at the character after its blanks or before it.
[[gnu::always_inline]] constexpr PlainValue scanPlainAtom(const char* p, const char* end) {
  using grammar::detail::isNameChar;
  const bool number = p < end && grammar::detail::isDigitChar(*p);
  const char* e = number ? grammar::detail::scanNumberText(p, end)
                  : p < end && grammar::detail::isLetter(*p) ? grammar::detail::scanValidName(p, end)
                                                             : nullptr;
  if (!e) return {};
  if (e < end && (*e == '!' || *e == ':' || (number && (isNameChar(*e) || *e == '.')))) return {};
  // The name's characters are all name characters: its reach is that of the run after it.
  const char* looked = number ? grammar::detail::numberTextReach(p, end, e) : grammar::detail::nameReach(e, end);
  return {e, std::max(grammar::detail::skipBlanks(e, end), looked), number ? PlainKind::Number : PlainKind::Name};
}

// "[", then names and numbers as above, each an expression of its own (no unary form starts it)
// that "," or "]" follows after blanks, then "]". The array's rules look as far as its elements'
// and at the first element for "]" (the empty array); the pair fails within nameReach of "[".
constexpr PlainValue scanPlainArray(const char* p, const char* end) {
  const char* reach = grammar::detail::nameReach(p, end);
  for (const char* at = grammar::detail::skipBlanks(p + 1, end);;) {
    const char* unary = detail::refuseUnlessUnaryForm(at, end);
    const PlainValue element = unary ? scanPlainAtom(at, end) : PlainValue{};
    if (!element.end) return {};
    const char* next = grammar::detail::skipBlanks(element.end, end);
    if (next == end || (*next != ',' && *next != ']')) return {};
    reach = std::max({reach, unary, element.reach});
    if (*next == ']') return {next + 1, reach, PlainKind::Array};
    at = grammar::detail::skipBlanks(next + 1, end);
  }
}

// "{", then members, each a plain key (a name no "#", "@" or comment follows, as readPlainKey
// reads it), ":", and a name, a number or a plain array, an expression of its own that ","
// or "}" follows after blanks, then "}". The object's rules look as far as its members' (the
// key's rules at the ":", the separator's not-followed-by at the value) and at the first key for
// "}" (the empty object); the pair fails within nameReach of "{".
constexpr PlainValue scanPlainObject(const char* p, const char* end) {
  const char* reach = grammar::detail::nameReach(p, end);
  for (const char* at = grammar::detail::skipBlanks(p + 1, end);;) {
    const char* key = grammar::detail::unprefixedName<"@">(at, end);
    if (!key) return {};
    const char* colon = grammar::detail::skipBlanks(key, end);
    if (colon == end || *colon != ':') return {};
    const char* value = grammar::detail::skipBlanks(colon + 1, end);
    const char* unary = detail::refuseUnlessUnaryForm(value, end);
    const PlainValue member = !unary ? PlainValue{} : value < end && *value == '[' ? scanPlainArray(value, end)
                                                                                   : scanPlainAtom(value, end);
    if (!member.end) return {};
    const char* next = grammar::detail::skipBlanks(member.end, end);
    if (next == end || (*next != ',' && *next != '}')) return {};
    reach = std::max({reach, value, unary, member.reach});
    if (*next == '}') return {next + 1, reach, PlainKind::Object};
    at = grammar::detail::skipBlanks(next + 1, end);
  }
}

// A plain value, and after its blanks nothing value's rules take (kAfterPlainValue; no comment):
// they look as far as that character too (the interpolation, the call and the selectors fail
// there).
constexpr PlainValue scanPlainValue(const char* p, const char* end) {
  PlainValue plain = p == end     ? PlainValue{}
                     : *p == '[' ? scanPlainArray(p, end)
                     : *p == '{' ? scanPlainObject(p, end)
                                 : scanPlainAtom(p, end);
  if (!plain.end) return {};
  const char* next = grammar::detail::skipBlanks(plain.end, end);
  if (next < end && !kAfterPlainValue[static_cast<unsigned char>(*next)]) return {};
  plain.reach = std::max(plain.reach, next);
  plain.next = next;
  return plain;
}

// The levels value's rules go down below `value` reading a plain name or number, an array of
// them and an object of those, at most (9, 31 and 70 measured): where they do not fit, the rules
// run and meet the depth limit where they did.
inline constexpr std::uint32_t kPlainAtomDepth = 16;
inline constexpr std::uint32_t kPlainArrayDepth = 48;
inline constexpr std::uint32_t kPlainObjectDepth = 80;

// A list node's children, gathered on the stack (the node copies them into its arena).
class PlainChildren {
 public:
  void add(parser::AstNode* node) {
    if (count_ == kInline) spill_.assign(inline_.begin(), inline_.end());
    if (count_ < kInline) {
      inline_[count_] = node;
    } else {
      spill_.push_back(node);
    }
    ++count_;
  }
  std::span<parser::AstNode* const> items() const {
    return count_ <= kInline ? std::span<parser::AstNode* const>(inline_.data(), count_)
                             : std::span<parser::AstNode* const>(spill_);
  }

 private:
  static constexpr std::size_t kInline = 8;
  std::array<parser::AstNode*, kInline> inline_;  // the first count_ are set
  std::size_t count_ = 0;
  parser::AstNodes spill_;
};

// The located node of the name or number from `at` to `end` (its nodes made in line). A number's
// text is the source's own, as textValue keeps a text of the input.
[[gnu::flatten]] parser::AstNode* makePlainAtom(Grammar& grammar, const char* at, const char* end, PlainKind kind) {
  const std::string_view text(at, static_cast<std::size_t>(end - at));
  const auto begin = static_cast<std::int32_t>(grammar.utf16Index(grammar.offsetOf(at)));
  const auto stop = static_cast<std::int32_t>(grammar.utf16Index(grammar.offsetOf(end)));
  parser::AstNode* node;
  if (kind == PlainKind::Number) {
    node = grammar.make<parser::NumberNode>(parser::KeptText{text});
  } else {
    auto* identifier = grammar.make<parser::NameIdentifier>(grammar.nameOf(text));
    grammar.locate(*identifier, begin, stop);
    node = grammar.make<parser::VariableReferenceNode>(identifier);
  }
  grammar.locate(*node, begin, stop);
  return node;
}

// The kind and the end of a plain name or number at `p`, which a scan found plain (so read again
// without its tests and reach).
PlainKind plainAtomKind(const char* p) {
  return grammar::detail::isDigitChar(*p) ? PlainKind::Number : PlainKind::Name;
}
// The end of a name the scan found valid: where it starts with a letter, the end of its name
// characters (no reserved-word test again).
const char* plainNameEnd(const char* p, const char* end) {
  if (!grammar::detail::isLetter(*p)) return grammar::detail::scanValidName(p, end);
  ++p;
  while (p < end && grammar::detail::isNameChar(*p)) ++p;
  return p;
}
const char* plainAtomEnd(const char* p, const char* end) {
  return plainAtomKind(p) == PlainKind::Number ? grammar::detail::scanNumberText(p, end) : plainNameEnd(p, end);
}

// The located array node of the plain array at `at` (a scan found it plain), and its end.
std::pair<parser::AstNode*, const char*> makePlainArray(Grammar& grammar, const char* at, const char* end) {
  PlainChildren elements;
  const char* p = grammar::detail::skipBlanks(at + 1, end);
  while (*p != ']') {
    const char* atomEnd = plainAtomEnd(p, end);
    elements.add(makePlainAtom(grammar, p, atomEnd, plainAtomKind(p)));
    p = grammar::detail::skipBlanks(atomEnd, end);
    if (*p == ',') p = grammar::detail::skipBlanks(p + 1, end);
  }
  parser::AstNode* array = grammar.make<parser::ArrayNode>(grammar.arena(), elements.items());
  grammar.locate(*array, static_cast<std::int32_t>(grammar.utf16Index(grammar.offsetOf(at))),
                 static_cast<std::int32_t>(grammar.utf16Index(grammar.offsetOf(p + 1))));
  return {array, p + 1};
}

// The located object node of the plain object from `at` to `end` (scanPlainObject read it; its
// members are read again without the scan's tests).
parser::AstNode* makePlainObject(Grammar& grammar, const char* at, const char* end) {
  auto indexOf = [&](const char* p) { return static_cast<std::int32_t>(grammar.utf16Index(grammar.offsetOf(p))); };
  PlainChildren members;
  for (const char* p = grammar::detail::skipBlanks(at + 1, end); p < end;) {
    const char* keyEnd = plainNameEnd(p, end);
    auto* name = grammar.make<parser::StringNode>(parser::KeptText{std::string_view(p, static_cast<std::size_t>(keyEnd - p))});
    grammar.locate(*name, indexOf(p), indexOf(keyEnd));
    auto* key = grammar.make<parser::KeyNode>(name);
    grammar.locate(*key, indexOf(p), indexOf(keyEnd));
    const char* value = grammar::detail::skipBlanks(grammar::detail::skipBlanks(keyEnd, end) + 1, end);
    parser::AstNode* node;
    const char* memberEnd;
    if (*value == '[') {
      std::tie(node, memberEnd) = makePlainArray(grammar, value, end);
    } else {
      memberEnd = plainAtomEnd(value, end);
      node = makePlainAtom(grammar, value, memberEnd, plainAtomKind(value));
    }
    auto* pair = grammar.make<parser::KeyValuePairNode>(key, node);
    grammar.locate(*pair, indexOf(p), indexOf(memberEnd));
    members.add(pair);
    p = grammar::detail::skipBlanks(grammar::detail::skipBlanks(memberEnd, end) + 1, end);
  }
  parser::AstNode* object = grammar.make<parser::ObjectNode>(grammar.arena(), members.items());
  grammar.locate(*object, indexOf(at), indexOf(end));
  return object;
}

}  // namespace

bool detail::readPlainValue(Input& in, Grammar& grammar, bool actions, std::uint32_t above, bool (*ends)(char)) {
  const char* at = in.current();
  const PlainValue plain = scanPlainValue(at, in.end());
  if (!plain.end) return false;
  if (ends && plain.next < in.end() && !ends(*plain.next)) return false;
  const std::uint32_t depth = plain.kind == PlainKind::Object  ? kPlainObjectDepth
                              : plain.kind == PlainKind::Array ? kPlainArrayDepth
                                                               : kPlainAtomDepth;
  if (!grammar.levelsFit(depth + above)) return false;
  if (actions) {
    grammar.values().push(plain.kind == PlainKind::Object  ? makePlainObject(grammar, at, plain.end)
                          : plain.kind == PlainKind::Array ? makePlainArray(grammar, at, plain.end).first
                                                           : makePlainAtom(grammar, at, plain.end, plain.kind));
  }
  in.bump(static_cast<std::size_t>(plain.end - at));
  grammar.noteReach(grammar.offsetOf(plain.reach));
  return true;
}

// The levels value's rules go down below `value` to the call's argument list (about 13), with
// room to spare, and below that the arguments' own (a plain object's at most).
inline constexpr std::uint32_t kPlainCallDepth = 24 + detail::kPlainCallArgumentsDepth + kPlainObjectDepth;

bool detail::readPlainCall(Input& in, Grammar& grammar, bool actions, std::uint32_t above) {
  const char* at = in.current();
  const char* end = in.end();
  if (at == end || !grammar::detail::isLetter(*at)) return false;
  const char* name = grammar::detail::scanValidName(at, end);
  if (!name || name == end || *name != '(' || !grammar.levelsFit(kPlainCallDepth + above)) return false;
  const auto mark = grammar.mark();
  const std::size_t base = grammar.values().size();
  const auto begin = static_cast<std::int32_t>(grammar.utf16Index(grammar.offsetOf(at)));
  if (actions) {  // made before the arguments, as the rules make it
    const auto stop = static_cast<std::int32_t>(grammar.utf16Index(grammar.offsetOf(name)));
    auto* identifier =
        grammar.make<parser::NameIdentifier>(grammar.nameOf(std::string_view(at, static_cast<std::size_t>(name - at))));
    grammar.locate(*identifier, begin, stop);
    auto* reference = grammar.make<parser::VariableReferenceNode>(identifier);
    grammar.locate(*reference, begin, stop);
    grammar.values().push(static_cast<parser::AstNode*>(reference));
  }
  in.bump(static_cast<std::size_t>(name - at));
  const char* next = nullptr;
  if (readPlainCallArguments(in, grammar, actions)) {
    next = grammar::detail::skipBlanks(in.current(), end);
    if (next < end && !kAfterPlainValue[static_cast<unsigned char>(*next)]) next = nullptr;
  }
  if (!next) {
    grammar.rollback(mark);
    in.iterator() = at;
    return false;
  }
  // The reference's rules look as far as the name's reach (the pair and the lambda fail at the
  // "(" or before it), the selectors' check after the call at `next`.
  grammar.noteReach(grammar.offsetOf(std::max(grammar::detail::nameReach(at, end), next)));
  if (actions) {
    const std::span<Value> parts = grammar.values().since(base);
    auto* call = grammar.make<parser::FunctionCallNode>(requireNode(parts[0]),
                                                        nodeAs<parser::FunctionCallParametersNode>(parts[1]));
    grammar.locate(*call, begin, grammar.here().index);
    grammar.values().replaceFrom(base, static_cast<parser::AstNode*>(call));
  }
  return true;
}

CORVANE_GRAMMAR_DEFINE(value, Grammar, pegtl::nothing, valueBody)

}  // namespace corvane::grammar
