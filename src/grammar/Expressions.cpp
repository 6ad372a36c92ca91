// The expression entry, the postfix chain, the operator ladder, the unary forms and the
// conditional, block and grouping expressions.

#include "core/Casting.h"
#include "grammar/Expressions.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "grammar/Documents.h"
#include "grammar/Foundations.h"
#include "grammar/Types.h"
#include "grammar/literals/Literals.h"
#include "parser/annotation/AstNodeAnnotation.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/UndefinedExpressionNode.h"
#include "parser/ast/conditional/DefaultNode.h"
#include "parser/ast/conditional/IfNode.h"
#include "parser/ast/functions/DoBlockNode.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/functions/UsingNode.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/logical/AndNode.h"
#include "parser/ast/patterns/PatternMatcherNode.h"
#include "parser/ast/structure/ObjectNode.h"
#include "parser/ast/types/TypeParameterNode.h"
#include "parser/ast/updates/UpdateNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"

namespace corvane::grammar {

namespace {

// ---------------------------------------------------------------------------------------------
// Builders

Value createOrNode(Grammar& grammar, Value lhs, Value rhs) {
  return grammar.make<parser::OrNode>(requireNode(lhs), requireNode(rhs));
}
Value createAndNode(Grammar& grammar, Value lhs, Value rhs) {
  return grammar.make<parser::AndNode>(requireNode(lhs), requireNode(rhs));
}
Value createDefaultNode(Grammar& grammar, Value lhs, Value fallback) {
  return grammar.make<parser::DefaultNode>(requireNode(lhs), requireNode(fallback));
}
Value createPatternsMatchNode(Grammar& grammar, Value lhs, Value patterns) {
  return grammar.make<parser::PatternMatcherNode>(requireNode(lhs), nodeAs<parser::PatternExpressionsNode>(patterns));
}
Value createUpdateNode(Grammar& grammar, Value lhs, Value cases) {
  return grammar.make<parser::UpdateNode>(requireNode(lhs), nodeAs<parser::UpdateExpressionsNode>(cases));
}

// The infix call `lhs f rhs`: it starts at the innermost parentheses written around lhs.
Value createBinaryNode(Grammar& grammar, Value lhs, Value function, Value typeArguments, Value rhs) {
  parser::AstNode* left = requireNode(lhs);
  const Start start{left->semanticStartPosition()->index()};
  auto* args = grammar.make<parser::FunctionCallParametersNode>(parser::AstNodes{left, requireNode(rhs)});
  auto* call = grammar.make<parser::FunctionCallNode>(
      nodeAs<parser::VariableReferenceNode>(function), args,
      optionalNodeAs<parser::TypeParametersApplicationListNode>(typeArguments));
  call->annotate(grammar.make<parser::InfixNotationFunctionCallAnnotation>(), grammar.arena());
  grammar.noteInfixCall();
  grammar.locateFrom(*call, start);
  return static_cast<parser::AstNode*>(call);
}

Value createMinusNode(Grammar& grammar, Value operand) {
  return grammar.make<parser::UnaryOpNode>(MinusOpId, requireNode(operand));
}
Value createNotNode(Grammar& grammar, Value operand) {
  auto* node = grammar.make<parser::UnaryOpNode>(NotOpId, requireNode(operand));
  node->annotate(grammar.make<parser::BooleanNotTypeAnnotation>(parser::NotType::Word()), grammar.arena());
  // The word form is deprecated from this language version on.
  node->annotate(grammar.make<parser::DeprecatedAnnotation>("2.2.0"), grammar.arena());
  return static_cast<parser::AstNode*>(node);
}
Value createExclamationNotNode(Grammar& grammar, Value operand) {
  auto* node = grammar.make<parser::UnaryOpNode>(NotOpId, requireNode(operand));
  node->annotate(grammar.make<parser::BooleanNotTypeAnnotation>(parser::NotType::Exclamation()), grammar.arena());
  return static_cast<parser::AstNode*>(node);
}

// Condition first, as the rules read it; the node stores the branch first.
Value createIfNode(Grammar& grammar, Value condition, Value body, Value otherwise) {
  return grammar.make<parser::IfNode>(requireNode(body), requireNode(condition), requireNode(otherwise));
}
Value createUnlessNode(Grammar& grammar, Value condition, Value body, Value otherwise) {
  return grammar.make<parser::UnlessNode>(requireNode(body), requireNode(condition), requireNode(otherwise));
}
Value createDoBlockNode(Grammar& grammar, Value header, Value body) {
  return grammar.make<parser::DoBlockNode>(nodeAs<parser::HeaderNode>(header), requireNode(body));
}
Value createUsingNode(Grammar& grammar, Value assignments, Value body) {
  auto* list = grammar.make<parser::UsingVariableAssignments>(nodesAs<parser::UsingVariableAssignment>(assignments));
  return grammar.make<parser::UsingNode>(list, requireNode(body));
}
Value createUndefinedExpression(Grammar& grammar) { return grammar.make<parser::UndefinedExpressionNode>(); }
Value createEmptyHeader(Grammar& grammar) { return parser::HeaderNode::emptyHeader(grammar.arena()); }

Value annotateAndLocate(Grammar& grammar, Value start, Value annotations, Value node) {
  Value annotated = injectAnnotationsToExpression(grammar, std::move(annotations), std::move(node));
  grammar.locateFrom(*requireNode(annotated), valueAs<Start>(start));
  return annotated;
}

// ---------------------------------------------------------------------------------------------
// Reading nested levels at once

// Stands for `Rule` and takes its level: the traced run reads Rule; the normal run reads
// `Self::matchDirect`, which reads Rule's common case through fewer rules. A level it skips is
// entered as one step with the others that start at the same place, so that every rule it runs
// is at the depth the nesting gives it (the depth limit stops the same text at the same rule).
template <class Self, class Rule>
struct direct_choice {
  using rule_t = Self;
  using subs_t = pegtl::type_list<Rule>;
  static constexpr bool corvane_nonterminal = true;

  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    if (state.tracing()) return pegtl::normal<Rule>::template match<A, M, Action, Ctrl>(in, state);
    return Self::template matchDirect<A, M, Action, Ctrl>(in, state);
  }
};

// Levels entered together, left when it goes.
template <std::uint32_t N, class State>
struct EnteredLevels {
  State& state;
  EnteredLevels(State& s, const char* at) : state(s) { state.template enterRules<N>(at); }
  EnteredLevels(const EnteredLevels&) = delete;
  EnteredLevels& operator=(const EnteredLevels&) = delete;
  ~EnteredLevels() { state.template leaveRules<N>(); }
};

// ---------------------------------------------------------------------------------------------
// The operator ladder

struct booleanAndExpr;
struct equalityExpr;
struct relationalExpr;
struct additiveExpr;
struct multiplicativeExpr;
struct coerceExpr;

// The operator token, then the right operand or, when none can be read, an error node; folded
// with the left operand, located from the left operand's outermost parentheses.
template <class Token, class Operand, auto Build>
struct operator_step : pegtl::seq<Token, Operand, foldFromStart<Build>> {
  using token_t = Token;
  using operand_t = Operand;
  using fold_t = foldFromStart<Build>;
};
// The levels an operator's right operand is read through (PlainOperand below).
template <class Operand>
struct PlainOperand {};
template <class Operand, Label Missing>
struct operand_or_missing : pegtl::sor<Operand, missingExpression<Missing>> {
  using operand_t = Operand;
  // A plain value that no tail of the operand's levels goes on from is the operand: the normal
  // run reads it at once (their tails refuse at the character after its blanks).
  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    if constexpr (requires { PlainOperand<Operand>::kLevels; }) {
      if (!state.tracing()) {
        const char* unary = detail::refuseUnlessUnaryForm(in.current(), in.end());
        if (unary && detail::readPlainValue(in, state, detail::actionsOn<A>(state), PlainOperand<Operand>::kLevels,
                                            &PlainOperand<Operand>::ends)) {
          state.noteReach(state.offsetOf(unary));
          return true;
        }
      }
    }
    return pegtl::sor<Operand, missingExpression<Missing>>::template match<A, M, Action, Ctrl>(in, state);
  }
};
struct type_or_missing : pegtl::sor<typeExpression, missingTypeExpression> {};

inline constexpr Label kMissingBoolean = "Missing Boolean Expression";
inline constexpr Label kMissingExpression = "Missing Expression";

struct orSubExpr : named<"or", operator_step<orKeyword, operand_or_missing<booleanAndExpr, kMissingBoolean>, &createOrNode>> {};
struct andSubExpr
    : named<"and", operator_step<andKeyword, operand_or_missing<equalityExpr, kMissingBoolean>, &createAndNode>> {};

struct equalSubExpr : named<"==", operator_step<quiet<equals>, operand_or_missing<relationalExpr, kMissingExpression>,
                                                &createBinaryOpNode<EqOpId>>> {};
struct notEqualSubExpr : named<"!=", operator_step<quiet<notEquals>, operand_or_missing<relationalExpr, kMissingExpression>,
                                                   &createBinaryOpNode<NotEqOpId>>> {};
struct similarSubExpr : named<"~=", operator_step<quiet<similar>, operand_or_missing<relationalExpr, kMissingExpression>,
                                                  &createBinaryOpNode<SimilarOpId>>> {};

struct lessOrEqualThanSubExpr
    : named<"<=", operator_step<quiet<lessOrEqualThan>, operand_or_missing<additiveExpr, kMissingExpression>,
                                &createBinaryOpNode<LessOrEqualThanOpId>>> {};
struct greaterOrEqualThanSubExpr
    : named<">=", operator_step<quiet<greaterOrEqualThan>, operand_or_missing<additiveExpr, kMissingExpression>,
                                &createBinaryOpNode<GreaterOrEqualThanOpId>>> {};
struct greaterThanSubExpr : named<">", operator_step<quiet<greaterThan>, operand_or_missing<additiveExpr, kMissingExpression>,
                                                     &createBinaryOpNode<GreaterThanOpId>>> {};
struct lessThanSubExpr : named<"<", operator_step<quiet<lessThan>, operand_or_missing<additiveExpr, kMissingExpression>,
                                                  &createBinaryOpNode<LessThanOpId>>> {};
struct isSubExpr : named<"is", operator_step<isKeyword, type_or_missing, &createBinaryOpNode<IsOpId>>> {};

struct plusSubExpr
    : named<"+", operator_step<quiet<plus>, operand_or_missing<multiplicativeExpr, "Missing addition expression.">,
                               &createBinaryOpNode<AdditionOpId>>> {};
struct minusSubExpr
    : named<"-", operator_step<quiet<minus>, operand_or_missing<multiplicativeExpr, "Missing minus expression.">,
                               &createBinaryOpNode<SubtractionOpId>>> {};
struct rightShiftSubExpr
    : named<">>", operator_step<quiet<rightShift>, operand_or_missing<multiplicativeExpr, "Missing Shift Expression.">,
                                &createBinaryOpNode<RightShiftOpId>>> {};
struct leftShiftSubExpr
    : named<"<<", operator_step<quiet<leftShift>, operand_or_missing<multiplicativeExpr, "Missing Shift Expression.">,
                                &createBinaryOpNode<LeftShiftOpId>>> {};

// "/" followed by another "/" (after its blanks) is no division.
struct divisionToken : quiet<divide, named<"divide", pegtl::not_at<divide>>> {};
struct multiplicationSubExpr
    : named<"*", operator_step<quiet<multiply>, operand_or_missing<coerceExpr, "Missing multiplication expression.">,
                               &createBinaryOpNode<MultiplicationOpId>>> {};
struct divisionSubExpr
    : named<"/", operator_step<divisionToken, operand_or_missing<coerceExpr, "Missing Division Expression.">,
                               &createBinaryOpNode<DivisionOpId>>> {};
struct asSubExpr : named<"as", operator_step<asKeyword, type_or_missing, &createBinaryOpNode<AsOpId>>> {};

// An operator token of fixed text, read at once by a level's plain steps (level_tail_of): its
// text and the characters its rule refuses right after it; an empty text where its rule reads it.
struct PlainToken {
  std::string_view text;
  std::string_view notFollowedBy;
};
template <class Token>
inline constexpr PlainToken kPlainToken{};
template <>
inline constexpr PlainToken kPlainToken<quiet<equals>>{"==", ""};
template <>
inline constexpr PlainToken kPlainToken<quiet<notEquals>>{"!=", ""};
template <>
inline constexpr PlainToken kPlainToken<quiet<similar>>{"~=", ""};
template <>
inline constexpr PlainToken kPlainToken<quiet<lessOrEqualThan>>{"<=", ""};
template <>
inline constexpr PlainToken kPlainToken<quiet<greaterOrEqualThan>>{">=", ""};
template <>
inline constexpr PlainToken kPlainToken<quiet<greaterThan>>{">", ">="};
template <>
inline constexpr PlainToken kPlainToken<quiet<lessThan>>{"<", "<=~"};
template <>
inline constexpr PlainToken kPlainToken<quiet<plus>>{"+", "+"};
template <>
inline constexpr PlainToken kPlainToken<quiet<minus>>{"-", "->"};
template <>
inline constexpr PlainToken kPlainToken<quiet<rightShift>>{">>", ""};
template <>
inline constexpr PlainToken kPlainToken<quiet<leftShift>>{"<<", ""};
template <>
inline constexpr PlainToken kPlainToken<quiet<multiply>>{"*", ""};

// The operator step of a level's operator (named<L, operator_step<...>>).
template <class Subs>
struct only_sub;
template <class S>
struct only_sub<pegtl::type_list<S>> {
  using type = S;
};
template <class Op>
using step_of = typename only_sub<typename Op::subs_t>::type;

// The second character of an operator whose token is a fixed text of two characters (0 for the
// others): where its first character stands and its second does not, the token fails at that
// second character.
template <class Op>
inline constexpr char kSecondChar = [] {
  constexpr std::string_view text = kPlainToken<typename step_of<Op>::token_t>.text;
  return text.size() == 2 ? text[1] : '\0';
}();

// The levels a plain step goes down below its level's tail before the right operand's levels
// (the tail, its repetition, the operator's check, choice, name and step, the token and the
// operand's choice: about 10), with room to spare: where they do not fit, the rules run.
inline constexpr std::uint32_t kPlainStepDepth = 24;

// A level: its first operand, then any number of its operators (blanks may stand before each);
// the blanks after the last operand are left. The operator steps fold to the left in a loop,
// so long chains cost no depth. `Starts` are the first characters of the level's operators: the
// normal run tries them only there.
template <Label Starts, class... Ops>
struct level_tail : star_after_blanks<&detail::anyOf<Starts>, pegtl::sor<Ops...>> {
  static constexpr Label kStarts = Starts;
};

// The levels an operator tried at a character it does not start with goes down before it fails
// there, at most (about 6): where they do not fit, the operators run and meet the limit as before.
inline constexpr std::uint32_t kOperatorRefusalDepth = 16;

// The operators of a level, tried in order as `sor` tries them; `Firsts` holds each one's first
// character. The normal run skips those that do not start with the next character: each would
// fail there, at its first character; and those of two fixed characters whose second is not the
// one after it: each would fail at that one.
template <Label Firsts, class... Ops>
struct operator_choice : direct_choice<operator_choice<Firsts, Ops...>, pegtl::sor<Ops...>> {
  static_assert(Firsts.view().size() == sizeof...(Ops));

  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool matchDirect(ParseInput& in, State& state) {
    if (in.empty() || !state.template levelsFit<kOperatorRefusalDepth>()) {
      return pegtl::normal<pegtl::sor<Ops...>>::template match<A, M, Action, Ctrl>(in, state);
    }
    // Where one matches, its token went past this character; else each failed here or further on.
    state.noteReach(state.offsetOf(in.current()));
    return tryInOrder<A, Action, Ctrl>(in, state, *in.current(), std::index_sequence_for<Ops...>{});
  }

 private:
  template <apply_mode A, template <typename...> class Action, template <typename...> class Ctrl, class ParseInput,
            class State, std::size_t... I>
  static bool tryInOrder(ParseInput& in, State& state, char next, std::index_sequence<I...>) {
    const char* at = in.current();
    const char second = in.end() - at >= 2 ? at[1] : '\0';
    auto mayStart = [&]<class Op>() {
      if (kSecondChar<Op> == 0 || second == kSecondChar<Op>) return true;
      state.noteReach(state.offsetOf(at + 1));
      return false;
    };
    return ((Firsts.view()[I] == next && mayStart.template operator()<Ops>() &&
             Ctrl<Ops>::template match<A, rewind_mode::required, Action, Ctrl>(in, state)) ||
            ...);
  }

 public:
  // Where the character after blanks at `p` starts none of the operators, how far they look
  // failing there (that character, or the one after it where a two-character operator's first
  // stands); null where one may start or a comment stands.
  static constexpr const char* refuse(const char* p, const char* end) {
    const char* q = detail::skipBlanks(p, end);
    if (q == end) return q;
    if (*q == '/') return nullptr;
    const char second = end - q >= 2 ? q[1] : '\0';
    bool firstStands = false;
    bool starts = false;
    std::size_t i = 0;
    ((Firsts.view()[i++] == *q &&
      (kSecondChar<Ops> == 0 || second == kSecondChar<Ops> ? (starts = true) : (firstStands = true))),
     ...);
    return starts ? nullptr : firstStands ? q + 1 : q;
  }
};
// A level of several operators, each starting with its character of `Firsts`.
template <Label Starts, Label Firsts, class... Ops>
struct level_tail_of : star_after_blanks<&detail::anyOf<Starts>, operator_choice<Firsts, Ops...>> {
  static constexpr Label kStarts = Starts;
  static constexpr const char* refuse(const char* p, const char* end) {
    return operator_choice<Firsts, Ops...>::refuse(p, end);
  }

  // The normal run's reading of the level's tail where an operator may start (refuse answered
  // null): each step whose operator is a plain token (kPlainToken) between plain blanks and whose
  // right operand is a plain value that the operand's levels end after is read at once and
  // folded as the step's rules fold it; from the first step that is not, the tail's rules read on
  // (the repetition goes on as if it had read the steps before). False, having done nothing,
  // where the first step is not plain.
  template <class Tail, apply_mode A, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool readPlainSteps(ParseInput& in, State& state) {
    for (bool stepped = false;; stepped = true) {
      if (stepped) {
        if (const char* refused = refuse(in.current(), in.end())) {
          state.noteReach(state.offsetOf(refused));
          return true;
        }
      }
      if (!state.template levelsFit<kPlainStepDepth>() || !readPlainStep<A, Action, Ctrl>(in, state)) {
        if (!stepped) return false;
        (void)Ctrl<Tail>::template match<A, rewind_mode::required, Action, Ctrl>(in, state);  // never fails
        return true;
      }
    }
  }

 private:
  // One step where it is plain (else false, having done nothing): the first operator in order
  // that may start at the character after the blanks (see operator_choice) is read.
  template <apply_mode A, template <typename...> class Action, template <typename...> class Ctrl, class ParseInput,
            class State>
  static bool readPlainStep(ParseInput& in, State& state) {
    const char* at = in.current();
    const char* end = in.end();
    const char* op = detail::skipBlanks(at, end);
    if (op == end) return false;
    const char second = end - op >= 2 ? op[1] : '\0';
    bool chosen = false;
    bool read = false;
    std::size_t i = 0;
    ((!chosen && Firsts.view()[i++] == *op && (kSecondChar<Ops> == 0 || second == kSecondChar<Ops>) &&
      (chosen = true, read = readStep<step_of<Ops>, A, Action, Ctrl>(in, state, op))),
     ...);
    return read;
  }

  template <class Step, apply_mode A, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool readStep(ParseInput& in, State& state, const char* op) {
    constexpr PlainToken token = kPlainToken<typename Step::token_t>;
    if constexpr (token.text.empty()) {
      return false;
    } else {
      using Operand = typename Step::operand_t::operand_t;
      const char* end = in.end();
      static_assert(token.text.size() <= 2);
      if (*op != token.text[0] || (token.text.size() == 2 && (end - op < 2 || op[1] != token.text[1]))) return false;
      const char* after = op + token.text.size();
      if (after < end && std::ranges::any_of(token.notFollowedBy, [&](char c) { return c == *after; })) return false;
      const char* operand = detail::skipBlanks(after, end);
      if (operand < end && *operand == '/') return false;
      const char* unary = detail::refuseUnlessUnaryForm(operand, end);
      if (!unary) return false;
      const char* at = in.current();
      in.bump(static_cast<std::size_t>(operand - at));
      if (!detail::readPlainValue(in, state, detail::actionsOn<A>(state),
                                  kPlainStepDepth + PlainOperand<Operand>::kLevels, &PlainOperand<Operand>::ends)) {
        in.iterator() = at;
        return false;
      }
      state.noteReach(state.offsetOf(operand));
      state.noteReach(state.offsetOf(unary));
      (void)Step::fold_t::template match<A, rewind_mode::required, Action, Ctrl>(in, state);
      return true;
    }
  }
};

// The levels' tails in order, as `seq` reads them; the normal run skips a tail whose operators
// cannot start at the character after the blanks (a two-character operator wants the character
// after it too), noting how far they would look failing there. Where a tail read a step and the
// character after the blanks starts no tail's operator (nor a comment), every later tail refuses
// there: one check for all of them.
template <class... Tails>
struct tails_in_order : direct_choice<tails_in_order<Tails...>, pegtl::seq<Tails...>> {
  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool matchDirect(ParseInput& in, State& state) {
    const char* from = in.current();
    std::size_t i = 0;
    (void)((readTail<Tails, A, Action, Ctrl>(in, state), ++i == sizeof...(Tails) || !laterTailsRefused(in, state, from)) &&
           ...);
    return true;
  }

 private:
  static constexpr std::array<bool, 256> kTailStarts = [] {
    std::array<bool, 256> table{};
    for (int i = 0; i < 256; ++i) {
      table[static_cast<std::size_t>(i)] = (detail::anyOf<Tails::kStarts>(static_cast<char>(i)) || ...);
    }
    return table;
  }();
  static constexpr bool startsAnyTail(char c) { return kTailStarts[static_cast<unsigned char>(c)]; }
  // After a tail: where it moved the cursor and no later tail may start after the blanks, notes
  // how far they would look failing there (the character after the blanks, for each of them).
  template <class ParseInput, class State>
  [[gnu::always_inline]] static bool laterTailsRefused(ParseInput& in, State& state, const char*& from) {
    if (in.current() == from) return false;
    from = in.current();
    const char* q = detail::skipBlanks(from, in.end());
    if (q < in.end() && (*q == '/' || startsAnyTail(*q))) return false;
    if (!state.template levelsFit<kOperatorRefusalDepth>()) return false;
    state.noteReach(state.offsetOf(q));
    return true;
  }

  template <class Tail, apply_mode A, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static void readTail(ParseInput& in, State& state) {
    const char* refused = [&] {
      if constexpr (requires { Tail::refuse(in.current(), in.end()); }) {
        return Tail::refuse(in.current(), in.end());
      } else {
        return detail::refuseUnlessNext<&detail::anyOf<Tail::kStarts>, true>(in.current(), in.end());
      }
    }();
    if (refused && state.template levelsFit<kOperatorRefusalDepth>()) {
      state.noteReach(state.offsetOf(refused));
      return;
    }
    if constexpr (requires { &Tail::template readPlainSteps<Tail, A, Action, Ctrl, ParseInput, State>; }) {
      if (!refused && Tail::template readPlainSteps<Tail, A, Action, Ctrl>(in, state)) return;
    }
    (void)Ctrl<Tail>::template match<A, rewind_mode::required, Action, Ctrl>(in, state);  // a tail never fails
  }
};

inline constexpr Label kCoerceStarts = "a";
inline constexpr Label kMultiplicativeStarts = "*/";
inline constexpr Label kAdditiveStarts = "+-><";
inline constexpr Label kRelationalStarts = "<>i";
inline constexpr Label kEqualityStarts = "=!~";
inline constexpr Label kBooleanAndStarts = "a";
inline constexpr Label kBooleanOrStarts = "o";

// An operand level: the levels down to unaryChoice (each named level, coerceExpr's body,
// unaryExpr's two and unaryChoice), and whether a character after the operand ends every tail
// of them (the tails' first characters, `Starts`).
template <std::uint32_t Levels, Label... Starts>
struct plain_operand_of {
  static constexpr std::uint32_t kLevels = Levels;
  static constexpr bool ends(char c) { return !(detail::anyOf<Starts>(c) || ...); }
};
template <>
struct PlainOperand<coerceExpr> : plain_operand_of<5, kCoerceStarts> {};
template <>
struct PlainOperand<multiplicativeExpr> : plain_operand_of<6, kCoerceStarts, kMultiplicativeStarts> {};
template <>
struct PlainOperand<additiveExpr> : plain_operand_of<7, kCoerceStarts, kMultiplicativeStarts, kAdditiveStarts> {};
template <>
struct PlainOperand<relationalExpr>
    : plain_operand_of<8, kCoerceStarts, kMultiplicativeStarts, kAdditiveStarts, kRelationalStarts> {};
template <>
struct PlainOperand<equalityExpr>
    : plain_operand_of<9, kCoerceStarts, kMultiplicativeStarts, kAdditiveStarts, kRelationalStarts, kEqualityStarts> {};
template <>
struct PlainOperand<booleanAndExpr> : plain_operand_of<10, kCoerceStarts, kMultiplicativeStarts, kAdditiveStarts,
                                                       kRelationalStarts, kEqualityStarts, kBooleanAndStarts> {};

struct coerceTail : level_tail<kCoerceStarts, asSubExpr> {};
struct multiplicativeTail : level_tail_of<kMultiplicativeStarts, "*/", multiplicationSubExpr, divisionSubExpr> {};
struct additiveTail
    : level_tail_of<kAdditiveStarts, "+-><", plusSubExpr, minusSubExpr, rightShiftSubExpr, leftShiftSubExpr> {};
struct relationalTail
    : level_tail_of<kRelationalStarts, "<>><i", lessOrEqualThanSubExpr, greaterOrEqualThanSubExpr, greaterThanSubExpr,
                    lessThanSubExpr, isSubExpr> {};
struct equalityTail : level_tail_of<kEqualityStarts, "=!~", equalSubExpr, notEqualSubExpr, similarSubExpr> {};
struct booleanAndTail : level_tail<kBooleanAndStarts, andSubExpr> {};
struct booleanOrTail : level_tail<kBooleanOrStarts, orSubExpr> {};

// Whether `c` may start an operator of some level (by table: it is asked after every operand).
inline constexpr std::array<bool, 256> kLevelOperatorStarts = [] {
  using grammar::detail::anyOf;
  std::array<bool, 256> table{};
  for (int i = 0; i < 256; ++i) {
    const char c = static_cast<char>(i);
    table[static_cast<std::size_t>(i)] = anyOf<kCoerceStarts>(c) || anyOf<kMultiplicativeStarts>(c) ||
                                         anyOf<kAdditiveStarts>(c) || anyOf<kRelationalStarts>(c) ||
                                         anyOf<kEqualityStarts>(c) || anyOf<kBooleanAndStarts>(c) ||
                                         anyOf<kBooleanOrStarts>(c);
  }
  return table;
}();
constexpr bool startsAnyLevelOperator(char c) { return kLevelOperatorStarts[static_cast<unsigned char>(c)]; }

struct coerceTailUnit : atomic<"coerceExpr", coerceTail> {};
struct booleanAndTailUnit : atomic<"booleanAndExpr", booleanAndTail> {};
struct booleanOrTailUnit : atomic<"Expression", booleanOrTail> {};

struct coerceExprBody : pegtl::seq<unaryExpr, coerceTailUnit> {};
struct coerceExpr : named<"coerceExpr", coerceExprBody> {};
struct multiplicativeExpr : named<"Multiplicative Operator", coerceExpr, multiplicativeTail> {};
struct additiveExpr : named<"Math Operator", multiplicativeExpr, additiveTail> {};
struct relationalExpr : named<"Relational Operator", additiveExpr, relationalTail> {};
struct equalityExpr : named<"Equality Operator", relationalExpr, equalityTail> {};
struct booleanAndExpr : named<"booleanAndExpr", equalityExpr, booleanAndTailUnit> {};
struct booleanOrExprNested : named<"Expression", booleanAndExpr, booleanOrTailUnit> {};
// The levels' first operand followed by each level's operators from the innermost level out:
// what the nesting reads (no tail can fail), without a rule per level around the operand.
// Where the character after the operand's blanks starts no level's operator, every tail refuses
// there: one check instead of seven.
struct levelTails : empty_unless_after_blanks<&startsAnyLevelOperator,
                                  tails_in_order<coerceTail, multiplicativeTail, additiveTail, relationalTail,
                                                 equalityTail, booleanAndTail, booleanOrTail>> {};
struct booleanOrExprFlat : pegtl::seq<unaryExpr, levelTails> {};

// The nesting as the traced run reads it after a cut: the flat reading with the report frames of
// the nested levels (each level's frame opens at the operand and closes after its tail), so every
// failure is recorded under the frames the nesting gives it. Traced runs from the start read the
// nesting itself, which the mutation loop compares against.
struct booleanOrExprFramed {
  using rule_t = booleanOrExprFramed;
  using subs_t = pegtl::type_list<booleanOrExprNested>;
  static constexpr bool corvane_nonterminal = true;

  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    Tracer& tracer = state.tracer();
    const std::size_t start = state.offsetOf(in.current());
    struct Frames {
      Tracer& tracer;
      int open = 0;
      void close() {
        tracer.leave();
        --open;
      }
      ~Frames() {
        while (open > 0) close();
      }
    } frames{tracer};
    // Outermost first.
    for (std::string_view label : {booleanOrExprNested::corvane_frame_label, booleanAndExpr::corvane_frame_label,
                                   equalityExpr::corvane_frame_label, relationalExpr::corvane_frame_label,
                                   additiveExpr::corvane_frame_label, multiplicativeExpr::corvane_frame_label,
                                   coerceExpr::corvane_frame_label}) {
      tracer.enter<Tracer::FrameKind::Named>(label, start);
      ++frames.open;
    }
    if (!Ctrl<unaryExpr>::template match<A, M, Action, Ctrl>(in, state)) return false;
    auto tail = [&]<class Tail>() {
      (void)Ctrl<Tail>::template match<A, M, Action, Ctrl>(in, state);  // a tail never fails
      frames.close();
    };
    tail.template operator()<coerceTailUnit>();
    tail.template operator()<multiplicativeTail>();
    tail.template operator()<additiveTail>();
    tail.template operator()<relationalTail>();
    tail.template operator()<equalityTail>();
    tail.template operator()<booleanAndTailUnit>();
    tail.template operator()<booleanOrTailUnit>();
    return true;
  }
};
static_assert(std::is_same_v<booleanOrExprNested::subs_t, pegtl::type_list<booleanAndExpr, booleanOrTailUnit>>);

struct booleanOrExprTraced {
  using rule_t = booleanOrExprTraced;
  using subs_t = pegtl::type_list<booleanOrExprNested>;
  static constexpr bool corvane_nonterminal = true;

  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    if (state.traceFrom() > 0) return Ctrl<booleanOrExprFramed>::template match<A, M, Action, Ctrl>(in, state);
    return Ctrl<booleanOrExprNested>::template match<A, M, Action, Ctrl>(in, state);
  }
};
struct booleanOrExprBody : read_as<booleanOrExprFlat, booleanOrExprTraced> {};

// ---------------------------------------------------------------------------------------------
// Unary expressions

// "-" before a number belongs to the number literal.
struct unaryMinusExpr
    : quiet<named<"unaryMinusExpr", pushPosition, minus, pegtl::not_at<labelled<"Number", number>>, booleanOrExpr,
                  reduce<1, &createMinusNode>, injectPosition>> {};
struct booleanNotExpr : named<"booleanNotExpr", pushPosition, exclamationMark, ws, value,
                              reduce<1, &createExclamationNotNode>, injectPosition> {};
struct negatedExpr : named<"not", pushPosition, notKeyword, operand_or_missing<booleanOrExpr, kMissingBoolean>,
                           reduce<1, &createNotNode>, injectPosition> {};

// ---------------------------------------------------------------------------------------------
// Conditional, block and grouping expressions

using elseBranch = pegtl::sor<expr, missingExpression<"Missing else Expression">>;
struct elseSubExpr : named<"else", ws, elseKeyword, elseBranch> {};

using ifCondition = pegtl::sor<expr, missingExpression<MISSING_IF_CONDITION_EXPRESSION_MESSAGE>>;
using ifConditionEnd = expect<"')' for the if expression.", parenEnd>;
using ifBranch = pegtl::sor<expr, missingExpression<"Missing If Body Expression">>;
using ifElse = pegtl::sor<elseSubExpr, missingToken<"Missing Else", "else">>;
struct ifRules : named<"if", pushPosition, ifKeyword, ws, expect<"'(' for the if expression.", parenStart>, ifCondition,
                       ifConditionEnd, ws, ifBranch, ifElse, reduce<3, &createIfNode>, injectPosition> {};

// The levels the if's own tokens go down below it (the keyword's boundary, the brackets' quick
// readings and "else" with its blanks: at most 5), with room to spare: where they do not fit, the
// rules run and meet the depth limit where they did.
inline constexpr std::uint32_t kPlainIfTokenDepth = 8;

// The normal run reads the if's own tokens between plain blanks at once ("if" and "(", ")",
// "else" and the blanks after it, no comment anywhere among them) and its three expressions
// through the rules' own alternatives, each at the depth the rules give it, then builds and
// locates the node as the rules' reduction does.
struct ifExpr : ifRules {
  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    using detail::skipBlanks;
    const char* at = in.current();
    const char* end = in.end();
    const char* open = end - at >= 2 && at[0] == 'i' && at[1] == 'f' ? skipBlanks(at + 2, end) : end;
    if (state.tracing() || !state.template levelsFit<kPlainIfTokenDepth>() || open == end || *open != '(' ||
        [&] {
          const char* first = skipBlanks(open + 1, end);
          return first < end && *first == '/';
        }()) {
      return ifRules::template match<A, M, Action, Ctrl>(in, state);
    }
    const Start start = state.here();
    const char* condition = skipBlanks(open + 1, end);
    in.bump(static_cast<std::size_t>(condition - at));
    state.noteReach(state.offsetOf(condition));
    (void)Ctrl<ifCondition>::template match<A, M, Action, Ctrl>(in, state);  // never fails
    const char* close = skipBlanks(in.current(), end);
    const char* branch = close < end && *close == ')' ? skipBlanks(close + 1, end) : nullptr;
    if (branch && (branch == end || *branch != '/')) {
      in.bump(static_cast<std::size_t>(branch - in.current()));
      state.noteReach(state.offsetOf(branch));
    } else if (!Ctrl<ifConditionEnd>::template match<A, M, Action, Ctrl>(in, state) ||
               !Ctrl<ws>::template match<A, M, Action, Ctrl>(in, state)) {
      in.iterator() = at;
      return false;
    }
    (void)Ctrl<ifBranch>::template match<A, M, Action, Ctrl>(in, state);  // never fails
    const char* word = skipBlanks(in.current(), end);
    const char* otherwise = end - word > 4 && std::string_view(word, 4) == "else" && detail::isBlankOrLineEnd(word[4])
                                ? skipBlanks(word + 5, end)
                                : nullptr;
    if (otherwise && (otherwise == end || *otherwise != '/')) {
      // ifElse's level and elseSubExpr's, both starting after the branch.
      const char* from = in.current();
      in.bump(static_cast<std::size_t>(otherwise - from));
      state.noteReach(state.offsetOf(otherwise));
      state.template enterRules<2>(from);
      struct Leave {
        State& state;
        ~Leave() { state.template leaveRules<2>(); }
      } leave{state};
      (void)Ctrl<elseBranch>::template match<A, M, Action, Ctrl>(in, state);  // never fails
    } else {
      (void)Ctrl<ifElse>::template match<A, M, Action, Ctrl>(in, state);  // never fails
    }
    if (detail::actionsOn<A>(state)) {
      // The rules' reduction and position, the start kept here instead of below the three values.
      auto& values = state.values();
      if (values.size() < 3) [[unlikely]] throw GrammarDefect("too few values on the value stack to reduce");
      const std::size_t base = values.size() - 3;
      const std::span<Value> parts = values.since(base);
      Value node = createIfNode(state, std::move(parts[0]), std::move(parts[1]), std::move(parts[2]));
      state.locateFrom(*requireNode(node), start);
      values.replaceFrom(base, node);
    }
    return true;
  }
};
static_assert(std::is_same_v<elseSubExpr::subs_t, pegtl::type_list<ws, elseKeyword, elseBranch>>);

struct unlessExpr
    : named<"unless", pushPosition, unlessKeyword, ws, parenStart,
            pegtl::sor<expr, missingExpression<"Missing Unless Condition Expression">>, parenEnd, ws,
            pegtl::sor<expr, missingExpression<"Missing Unless Body Expression">>,
            pegtl::sor<elseSubExpr, missingToken<"Missing Else expression", "else">>, reduce<3, &createUnlessNode>,
            injectPosition> {};

inline constexpr Label kMissingDoBlockBody = "Missing Do Block Expression ie. do {\n var a = 1 \n --- \n a }";

struct doBlockContent
    : pegtl::sor<pegtl::seq<fullHeader, pegtl::sor<pegtl::seq<headerSeparator, ws, content>,
                                                   missingExpression<kMissingDoBlockBody>>>,
                 pegtl::seq<push<&createEmptyHeader>, ws, content>> {};
struct doBlockExpr : named<"do block", pushPosition, doBlockKeyword, commit<curlyBracketsStart>, doBlockContent,
                           expect<"'}' for the do block", curlyBracketsEnd>, reduce<2, &createDoBlockNode>,
                           injectPosition> {};

struct usingAssignments : collect<pegtl::list<variableAssignment<expr>, commaSep>, &createNodeList> {};
struct usingExpr : named<"using", pushPosition, usingKeyword, commit<parenStart>, usingAssignments, parenEnd, ws, expr,
                         reduce<2, &createUsingNode>, injectPosition> {};

struct undefinedExpressionBody
    : atomic<"???", pushPosition, text<"???">, push<&createUndefinedExpression>, injectPosition> {};

struct enclosedExprBody
    : pegtl::seq<pushPosition,
                 atomic<"Enclosed Expression", parenStart, pegtl::sor<expr, missingExpression<"Missing Expression.">>,
                        expect<"')' for the enclosed expression.", parenEnd>>,
                 reduce<2, &markEnclosedNode>> {};

struct unaryFormGuard
    : guarded<&detail::refuseUnlessUnaryForm,
              pegtl::sor<first_is<"?", undefinedExpression>, first_is<"-", unaryMinusExpr>, first_is<"!", booleanNotExpr>,
                         first_is<"n", negatedExpr>, first_is<"u", usingExpr>, first_is<"i", ifExpr>,
                         first_is<"u", unlessExpr>, first_is<"d", doBlockExpr>>> {};
struct unaryForms : pegtl::sor<unaryFormGuard, value> {};
// Where the guard refuses, the normal run reads the value at once: the guard's level and the
// value's first one start at the same place and depth; a plain value (readPlainValue) without
// value's rules. At "i" it tries the if without the guards before it.
struct unaryChoice : direct_choice<unaryChoice, unaryForms> {
  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool matchDirect(ParseInput& in, State& state) {
    const char* refused = detail::refuseUnlessUnaryForm(in.current(), in.end());
    if (!refused) {
      if (*in.current() != 'i') return pegtl::normal<unaryForms>::template match<A, M, Action, Ctrl>(in, state);
      // The guard's level, its choice's and the if's guard's, all starting here: the forms before
      // the if refuse at this character, which the if reads; where it fails, so do those after it.
      const char* at = in.current();
      {
        const EnteredLevels<3, State> levels(state, at);
        if (Ctrl<ifExpr>::template match<A, rewind_mode::required, Action, Ctrl>(in, state)) return true;
      }
      state.noteReach(state.offsetOf(at));
      return Ctrl<value>::template match<A, M, Action, Ctrl>(in, state);
    }
    state.noteReach(state.offsetOf(refused));
    if (detail::readPlainValue(in, state, detail::actionsOn<A>(state), 0)) {
      return true;
    }
    return Ctrl<value>::template match<A, M, Action, Ctrl>(in, state);
  }
};
struct unaryExprBody : named<"unary expr", unaryChoice> {};
// unaryExpr's own level, its body's and unaryChoice's, above the value.
inline constexpr std::uint32_t kUnaryExprLevels = 3;

// ---------------------------------------------------------------------------------------------
// The entry and the postfix chain

struct updateGroupsSubExpr : named<"update", updateKeyword, updateExpressions, foldFromStart<&createUpdateNode>> {};
struct matchGroupsSubExpr : named<"match", matchKeyword, patterns, foldFromStart<&createPatternsMatchNode>> {};
struct defaultSubExpr : named<"default", defaultKeyword, operand_or_missing<booleanOrExpr, "Missing default expression.">,
                              foldFromStart<&createDefaultNode>> {};
struct metadataInjectorSubExpr
    : named<"<~", metadataInjector, operand_or_missing<unaryExpr, "Missing metadata expression.">,
            foldFromStart<&createBinaryOpNode<MetadataInjectorOpId>>> {};

struct infixTypeArguments : pegtl::seq<since<"2.5">, typeParameterApplicationList> {};
// `lhs name rhs`; "internal" names no infix function, and a back-tick after the name starts a
// custom interpolation, not a right operand.
struct binaryFunction
    : named<"Infix Function Call", pegtl::not_at<labelled<"", text<"internal">, keywordBoundary>>, variable, ws,
            opt_child<infixTypeArguments>, ws, pegtl::not_at<pegtl::one<'`'>>,
            operand_or_missing<booleanOrExpr, kMissingExpression>, reduce<4, &createBinaryNode>> {};

struct postfixElement
    : pegtl::sor<first_is<"u", updateGroupsSubExpr>, first_is<"m", matchGroupsSubExpr>, first_is<"d", defaultSubExpr>,
                 binaryFunction, first_is<"<", metadataInjectorSubExpr>> {};
// What closes a list or a group never starts a postfix element (a keyword, a name or "<~").
constexpr bool mayStartPostfixElement(char c) { return c != ',' && c != ')' && c != ']' && c != '}'; }
// Where the blanks end at a reserved word that starts no postfix form ("else", "fun", "and",
// "---"...: every one but those of "u", "m" and "d"), each form fails: the infix call's name
// within nameReach of the word, the others at its first character.
constexpr const char* refuseUnlessPostfixElement(const char* p, const char* end) {
  const char* q = detail::skipBlanks(p, end);
  if (q == end || !mayStartPostfixElement(*q)) return q;
  if (end - q >= 3 && q[0] == '-' && q[1] == '-' && q[2] == '-') return detail::nameReach(q, end);
  if (!detail::isLetter(*q) || *q == 'u' || *q == 'm' || *q == 'd') return nullptr;
  const char* word = q;
  while (word < end && detail::isNameChar(*word)) ++word;
  // The word's reach is that of the run after it (its characters are name characters).
  const bool reserved = Identifiers::isReservedWord(std::string_view(q, static_cast<std::size_t>(word - q)));
  return reserved ? detail::nameReach(word, end) : nullptr;
}
// The levels the forms go down below the chain before they fail there, at most (about 24 by
// their nesting, the infix call's reference forms included): where they do not fit, they run.
inline constexpr std::uint32_t kPostfixRefusalDepth = 48;

// The chain in its own level; the normal run refuses it at once where every form would fail.
struct postfixChain {
  using Rule = star_after_blanks<&mayStartPostfixElement, postfixElement>;
  using rule_t = postfixChain;
  using subs_t = pegtl::type_list<Rule>;
  static constexpr bool corvane_nonterminal = true;

  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool match(ParseInput& in, State& state) {
    if (!state.tracing() && state.template levelsFit<kPostfixRefusalDepth>()) {
      if (const char* refused = refuseUnlessPostfixElement(in.current(), in.end())) {
        state.noteReach(state.offsetOf(refused));
        return true;
      }
    }
    return pegtl::normal<Rule>::template match<A, M, Action, Ctrl>(in, state);
  }
};
struct highLevelTail : atomic<"highLevelExpr", postfixChain> {};
struct highLevelExprBody : named<"highLevelExpr", booleanOrExpr, highLevelTail> {};

struct highLevelExprWithAnnotations : named<"Expression", pushPosition, oneOrMoreAnnotations, ws, highLevelExpr,
                                            reduce<3, &annotateAndLocate>> {};
struct annotatedExpr : first_after_blanks<"@", highLevelExprWithAnnotations> {};
struct exprForms : pegtl::sor<annotatedExpr, highLevelExpr> {};
// Where no annotation is ahead, the normal run reads highLevelExpr's body and booleanOrExpr's flat
// reading in place: the operand, the operator levels' tails and the postfix chain, each at the
// depth the nesting gives it (highLevelExpr, its body, booleanOrExpr, its body and the flat
// reading all start where the expression does).
struct exprChoice : direct_choice<exprChoice, exprForms> {
  template <apply_mode A, rewind_mode M, template <typename...> class Action, template <typename...> class Ctrl,
            class ParseInput, class State>
  static bool matchDirect(ParseInput& in, State& state) {
    const char* at = in.current();
    const char* refused = detail::refuseUnlessNext<&detail::anyOf<"@">, true>(at, in.end());
    if (!refused) return pegtl::normal<exprForms>::template match<A, M, Action, Ctrl>(in, state);
    state.noteReach(state.offsetOf(refused));
    const EnteredLevels<2, State> highLevel(state, at);
    {
      const EnteredLevels<3, State> booleanOr(state, at);
      // A plain value or call as unaryExpr's levels read it (see unaryChoice); where what follows
      // closes a list or a group (or the text ends), every tail refuses there, within its reach.
      const char* unary = detail::refuseUnlessUnaryForm(at, in.end());
      if (unary && (detail::readPlainValue(in, state, detail::actionsOn<A>(state), kUnaryExprLevels) ||
                    detail::readPlainCall(in, state, detail::actionsOn<A>(state), kUnaryExprLevels))) {
        state.noteReach(state.offsetOf(unary));
        const char* next = detail::skipBlanks(in.current(), in.end());
        if (next == in.end() || !mayStartPostfixElement(*next)) return true;
      } else if (!Ctrl<unaryExpr>::template match<A, M, Action, Ctrl>(in, state)) {
        return false;
      }
      (void)Ctrl<levelTails>::template match<A, M, Action, Ctrl>(in, state);  // never fails
    }
    // highLevelTail's level and the chain's, refused as the chain refuses, without entering them.
    if (state.template levelsFit<kPostfixRefusalDepth + 2>()) {
      if (const char* refused = refuseUnlessPostfixElement(in.current(), in.end())) {
        state.noteReach(state.offsetOf(refused));
        return true;
      }
    }
    (void)Ctrl<highLevelTail>::template match<A, M, Action, Ctrl>(in, state);  // never fails
    return true;
  }
};
static_assert(std::is_same_v<highLevelExprBody::subs_t, pegtl::type_list<booleanOrExpr, highLevelTail>>);
static_assert(std::is_base_of_v<read_as<booleanOrExprFlat, booleanOrExprTraced>, booleanOrExprBody> &&
              std::is_same_v<booleanOrExprFlat::subs_t, pegtl::type_list<unaryExpr, levelTails>>);
struct exprBody : named<"Expression", exprChoice> {};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared builders

Value markEnclosedNode(Grammar& grammar, Value start, Value node) {
  requireNode(node)->annotate(grammar.make<parser::EnclosedMarkAnnotation>(grammar.locationFrom(valueAs<Start>(start))), grammar.arena());
  grammar.keepIfOlder(requireNode(node));
  return node;
}

Value createFunctionNode(Grammar& grammar, Value typeParameters, Value parameters, Value returnType, Value body) {
  return grammar.make<parser::FunctionNode>(nodeAs<parser::FunctionParameters>(parameters), requireNode(body),
                                            optionalNodeAs<parser::CorvTypeNode>(returnType),
                                            optionalNodeAs<parser::TypeParametersListNode>(typeParameters));
}

Value createFunctionCallParametersNode(Grammar& grammar, Value arguments, Value further) {
  parser::AstNodes args = nodesAs<parser::AstNode>(arguments);
  if (parser::AstNode* last = nodeOf(further)) args.push_back(last);
  return grammar.make<parser::FunctionCallParametersNode>(std::move(args));
}

Value createNodeList(Grammar& grammar, std::span<Value> values) {
  return grammar.nodeList(std::span<const Value>(values));
}

bool isSingleKeyValuePair(const parser::AstNode* node) {
  return node && core::isa<parser::ObjectNode>(node) &&
         node->isAnnotatedWith<parser::SingleKeyValuePairNodeAnnotation>();
}

CORVANE_GRAMMAR_DEFINE(expr, Grammar, pegtl::nothing, exprBody)
CORVANE_GRAMMAR_DEFINE(highLevelExpr, Grammar, pegtl::nothing, highLevelExprBody)
CORVANE_GRAMMAR_DEFINE(booleanOrExpr, Grammar, pegtl::nothing, booleanOrExprBody)
CORVANE_GRAMMAR_DEFINE(unaryExpr, Grammar, pegtl::nothing, unaryExprBody)
CORVANE_GRAMMAR_DEFINE(enclosedExpr, Grammar, pegtl::nothing, enclosedExprBody)
CORVANE_GRAMMAR_DEFINE(undefinedExpression, Grammar, pegtl::nothing, undefinedExpressionBody)

}  // namespace corvane::grammar
