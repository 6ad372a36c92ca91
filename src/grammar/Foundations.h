#pragma once

// Everything a grammar area writes its rules with: the harness, the grammar state, blanks and
// comments, tokens, positions, error recovery, the version gate, names and variables. Include it in
// an area's .cpp (it instantiates templates), never in a header of declarations.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "grammar/Blanks.h"
#include "grammar/ErrorRecovery.h"
#include "grammar/Grammar.h"
#include "grammar/Harness.h"
#include "grammar/Identifiers.h"
#include "grammar/Names.h"
#include "grammar/Tokens.h"
#include "grammar/VersionControl.h"
#include "grammar/location/PositionTracking.h"
#include "grammar/OpIdentifier.h"
#include "parser/ast/operators/OpNode.h"

namespace corvane::grammar {

// ---------------------------------------------------------------------------------------------
// Name builders (values as the name rules push them)

// A name text -> NameIdentifier without loader.
Value createNameIdentifier(Grammar& grammar, Value name);
// Loader (optional text), leading segments (texts), last name -> NameIdentifier of the joined name.
Value createFullQualifiedNameIdentifier(Grammar& grammar, Value loader, Value segments, Value last);
// A name text -> the error name nodes of malformed declared and field names.
Value createInvalidVariableNameIdentifier(Grammar& grammar, Value name);
Value createInvalidFieldNameIdentifier(Grammar& grammar, Value name);

// A NameIdentifier -> VariableReferenceNode without code annotations.
Value createVariableReferenceNode(Grammar& grammar, Value name);
// NameIdentifier, value node -> UsingVariableAssignment.
Value createVariableAssignmentNode(Grammar& grammar, Value name, Value value);
// Code annotations (list), NameIdentifier, type (optional), default value (optional) -> FunctionParameter.
Value createFunctionParameter(Grammar& grammar, Value annotations, Value name, Value type, Value defaultValue);
// Parameters (list), one further parameter (optional: the placeholder after a trailing comma)
// -> FunctionParameters.
Value createFunctionParameters(Grammar& grammar, Value parameters, Value further);

// Operator nodes with their shared identifiers, for folds such as
// foldFromStart<&createBinaryOpNode<AdditionOpId>>.
template <const BinaryOpIdentifier& Id>
[[gnu::flatten]] Value createBinaryOpNode(Grammar& grammar, Value lhs, Value rhs) {
  return grammar.make<parser::BinaryOpNode>(Id, requireNode(lhs), requireNode(rhs));
}
template <const UnaryOpIdentifier& Id>
Value createUnaryOpNode(Grammar& grammar, Value operand) {
  return grammar.make<parser::UnaryOpNode>(Id, requireNode(operand));
}

// The texts of a span of values (a collected list of names).
std::vector<std::string> takeTexts(std::span<Value> values);

namespace detail {
void pushMatchedText(Grammar& grammar, const Matched& matched);
std::string_view notAKeywordLabel();
}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Names

// R, whose whole text must not be a reserved word. Other areas put it around the text they read
// when that text may not be a reserved word either (content types, option names).
template <class R>
struct notAKeyword {
  using rule_t = notAKeyword;
  using subs_t = pegtl::type_list<R>;
  static constexpr bool corvane_nonterminal = true;

  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    const char* begin = in.current();
    if (!Ctrl<R>::template match<A, M, Action, Ctrl>(in, state)) return false;
    if (!Identifiers::isReservedWord(std::string_view(begin, static_cast<std::size_t>(in.current() - begin)))) {
      return true;
    }
    state.failedAt(state.offsetOf(in.current()), detail::notAKeywordLabel());
    return false;
  }
};

// "++" and "--" are names (the standard library's concatenation and removal functions); "--" is
// not the start of the separator "---".
struct plusPlusName : named<"++", text<"++">> {};
struct minusMinusName : named<"--", text<"--">, pegtl::not_at<pegtl::one<'-'>>> {};
struct validNameStartText : atomic<"[a-Z]", pegtl::sor<plusPlusName, minusMinusName, ValidStartName>> {};
struct validNameTest : atomic<"Alpha Numeric Character", pegtl::star<ValidNameChar>> {};

namespace detail {
// validName read directly: the end of the name at `p`, or null.
constexpr const char* scanValidName(const char* p, const char* end) {
  const char* q = p;
  if (q < end && ((*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z'))) {
    ++q;
  } else if (end - q >= 2 && q[0] == '+' && q[1] == '+') {
    q += 2;
  } else if (end - q >= 2 && q[0] == '-' && q[1] == '-' && !(end - q >= 3 && q[2] == '-')) {
    q += 2;
  } else {
    return nullptr;
  }
  while (q < end && isNameChar(*q)) ++q;
  return Identifiers::isReservedWord(std::string_view(p, static_cast<std::size_t>(q - p))) ? nullptr : q;
}
// The furthest character the name rules (a name, a loader, a qualified name) may look at from
// `p`: their failures lie in the run of characters a qualified name may hold or on one of the
// two after it.
constexpr const char* nameReach(const char* p, const char* end) {
  while (p < end && (isNameChar(*p) || *p == ':' || *p == '!' || *p == '+' || *p == '-')) ++p;
  return end - p > 2 ? p + 2 : end;
}
// A name that matched fails no further than its end.
constexpr const char* validNameReach(const char* p, const char* end, const char* matched) {
  return matched ? matched : nameReach(p, end);
}

// The end of the name at `p` where neither a namespace prefix's "#" nor a comment (nor one of
// `Also`) follows it after blanks: a name the prefix and field-name rules read as a plain name,
// failing no further than the character after its blanks; null elsewhere.
template <Label Also = "">
constexpr const char* unprefixedName(const char* p, const char* end) {
  const char* name = scanValidName(p, end);
  if (!name) return nullptr;
  const char* next = skipBlanks(name, end);
  return next < end && (*next == '#' || *next == '/' || anyOf<Also>(*next)) ? nullptr : name;
}
// How far the rules that read such a name look: the character after its blanks (the end of the
// text where no such name stands).
template <Label Also = "">
constexpr const char* unprefixedNameReach(const char* p, const char* end) {
  const char* name = unprefixedName<Also>(p, end);
  return name ? skipBlanks(name, end) : end;
}
}  // namespace detail

// A name: an ASCII letter, "++" or "--", then letters, digits and '_'; never a reserved word.
struct validName
    : scanned<&detail::scanValidName,
              named<"Name Identifier", notAKeyword<pegtl::seq<validNameStartText, validNameTest>>>,
              &detail::validNameReach> {
};
struct fqnSeparator : named<"fqnSeparator", text<"::">> {};

// ---------------------------------------------------------------------------------------------
// Variables that read an expression (the expression rule is the caller's)

// Blanks, "=" (not "=="), blanks, an expression: leaves the expression's node. No cut: when the
// expression is missing the rule fails and the caller decides.
template <class Expr>
struct variableInitialValue : named<"variableInitialValue", ws, assignment, ws, Expr> {};

// A name, then (behind a cut: a name not followed by "= expression" ends the parse)
// its initial value -> UsingVariableAssignment spanning both.
template <class Expr>
struct variableAssignment : named<"variableAssignment", pushPosition, namedVariable, commit<variableInitialValue<Expr>>,
                                  reduce<2, &createVariableAssignmentNode>, injectPosition> {};

}  // namespace corvane::grammar
