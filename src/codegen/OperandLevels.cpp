/*
 * Works out whether the printer has to add parentheses around an operand. Two measures decide it:
 * how tightly the operand binds as a whole, and whether an operator written after it would be read
 * into its right end. Both are taken on the node whose text is really printed, so wrappers that
 * leave no text are skipped first. The right end is found by walking down right operands, and that
 * walk asks the parentheses question again at each step, because an operand that gets parentheses
 * closes the end. Operators are told apart by the address of their identifier object, and no state
 * is kept between calls.
 */
#include "codegen/OperandLevels.h"

#include <algorithm>

#include "codegen/CodeGenerator.h"
#include "core/Casting.h"
#include "core/NativeStack.h"
#include "grammar/OpIdentifier.h"
#include "parser/annotation/AstNodeAnnotation.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/TwoOperandNode.h"
#include "parser/ast/conditional/DefaultNode.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/logical/AndNode.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"

namespace corvane::codegen::levels {

using parser::AstKind;
using parser::AstNode;

namespace {

bool enclosed(const AstNode& node) { return node.isAnnotatedWith<parser::EnclosedMarkAnnotation>(); }

// The node whose text stands for this one: an inserted `<+` prints its left operand, and an
// inserted function or one with implicit parameters its body.
const AstNode* printedAs(const AstNode* node, const utils::CodeGeneratorSettings& settings) {
  // Repeats because one skipped wrapper may hold another, such as an inserted `<+` over an
  // inserted function. Recorded parentheses stop the walk, since they are text themselves. The
  // result is null when a skipped node has no operand or body, so callers test for it.
  while (node && !enclosed(*node)) {
    const bool injected = !settings.printInjectedNodes && parser::AstNodeHelper::isInjectedNode(*node);
    if (node->kind() == AstKind::BinaryOpNode) {
      const auto& op = static_cast<const parser::BinaryOpNode&>(*node);
      if (!injected || &op.opId() != &grammar::MetadataAdditionOpId) return node;
      node = op.lhs();
    } else if (node->kind() == AstKind::FunctionNode) {
      const auto& function = static_cast<const parser::FunctionNode&>(*node);
      // Unlike the `<+` test above, the test for an inserted function does not depend on
      // printInjectedNodes. Explicit type parameters keep a function with implicit parameters
      // whole.
      const bool bodyOnly = parser::AstNodeHelper::isInjectedNode(*node) ||
                            (function.params() && CodeGenerator::isImplicitParameters(*function.params()) &&
                             !function.typeParameterList());
      if (!bodyOnly) return node;
      node = function.body();
    } else {
      return node;
    }
  }
  return node;
}

// A result of 0 means "not infix": infixLevel passes it on and bindingLevel then falls through to
// kValue.
int binaryLevel(const grammar::BinaryOpIdentifier& op) {
  using namespace grammar;
  if (&op == &EqOpId || &op == &NotEqOpId || &op == &SimilarOpId) return kEquality;
  if (&op == &GreaterThanOpId || &op == &GreaterOrEqualThanOpId || &op == &LessThanOpId ||
      &op == &LessOrEqualThanOpId || &op == &IsOpId)
    return kRelational;
  if (&op == &AdditionOpId || &op == &SubtractionOpId || &op == &LeftShiftOpId || &op == &RightShiftOpId)
    return kAdditive;
  if (&op == &MultiplicationOpId || &op == &DivisionOpId) return kMultiplicative;
  if (&op == &AsOpId) return kCoerce;
  if (&op == &MetadataInjectorOpId || &op == &MetadataAdditionOpId) return kPostfix;
  return 0;  // selectors
}

// The least level of the right operand of an infix form at `level`.
int rightMinimum(int level) {
  if (level == kPostfix) return kUnary;  // `<~`
  // One level tighter on the right makes these operators group to the left. For `a - (b - c)` the
  // minimum is 7 and the inner subtraction binds at 6, so its parentheses stay; `a - b * c` has 7
  // against 7 and needs none.
  return level + 1;
}

int openAsOperand(const AstNode* operand, int minimum, const utils::CodeGeneratorSettings& settings) {
  // An operand that gets parentheses ends in ")", which nothing can be read into. kNothingFollows
  // is passed because what may follow is the very thing being worked out, so only the operand's
  // own level counts here.
  if (!operand || needsParentheses(*operand, minimum, kNothingFollows, settings)) return kClosed;
  return openFrom(*operand, settings);
}

// A call whose last argument is a function literal a phase made (or completed with parameters
// named only of "$"): only the right operand of an infix call is made one, so only that form reads
// back as the call (a call decoded from binary has lost its infix mark).
bool takesImplicitLambda(const parser::FunctionCallNode& call) {
  if (!call.args() || call.args()->args().empty()) return false;
  const AstNode* last = call.args()->args().back();
  if (!last || last->kind() != AstKind::FunctionNode || enclosed(*last)) return false;
  if (parser::AstNodeHelper::isInjectedNode(*last)) return true;
  const auto* params = static_cast<const parser::FunctionNode*>(last)->params();
  if (!params) return false;
  const auto& list = params->paramList();
  return std::any_of(list.begin(), list.end(), [](const parser::FunctionParameter* p) {
    // The empty name is ruled out first, because find_first_not_of returns npos for it as well.
    // `$` and `$$` match and `$a` does not; one matching parameter is enough.
    return p->variable() && !p->variable()->name().empty() &&
           p->variable()->name().find_first_not_of('$') == std::string::npos;
  });
}

}  // namespace

bool printsInfix(const AstNode& node, const utils::CodeGeneratorSettings& settings) {
  if (node.kind() != AstKind::FunctionCallNode) return false;
  const auto& call = static_cast<const parser::FunctionCallNode&>(node);
  const bool wanted = settings.infixOption == utils::InfixOptions::kAlways ||
                      (settings.infixOption == utils::InfixOptions::kOnlyIfInfix &&
                       (call.isAnnotatedWith<parser::InfixNotationFunctionCallAnnotation>() || takesImplicitLambda(call)));
  // openFrom takes the last argument of an infix call without checking, so this test has to keep
  // guaranteeing that the arguments exist.
  return wanted && call.args() && call.args()->args().size() == 2 && call.function() &&
         call.function()->kind() == AstKind::VariableReferenceNode;
}

int infixLevel(const AstNode& node, const utils::CodeGeneratorSettings& settings) {
  switch (node.kind()) {
    case AstKind::OrNode: return kOr;
    case AstKind::AndNode: return kAnd;
    case AstKind::DefaultNode: return kPostfix;
    case AstKind::BinaryOpNode: return binaryLevel(static_cast<const parser::BinaryOpNode&>(node).opId());
    case AstKind::FunctionCallNode: return printsInfix(node, settings) ? kPostfix : 0;
    default: return 0;
  }
}

int bindingLevel(const AstNode& original, const utils::CodeGeneratorSettings& settings) {
  const AstNode* node = printedAs(&original, settings);
  // Text in recorded parentheses is as tight as a literal. kValue is the highest minimum asked
  // for, so such a node passes at any place.
  if (!node || enclosed(*node)) return kValue;
  if (const int infix = infixLevel(*node, settings)) return infix;
  switch (node->kind()) {
    case AstKind::PatternMatcherNode:
    case AstKind::UpdateNode: return kPostfix;
    // A selection chain the parser closed: a further step or call on it would read into the chain.
    case AstKind::NullSafeNode: return kUnary;
    case AstKind::IfNode:
    case AstKind::UnlessNode:
    case AstKind::UsingNode:
    case AstKind::DoBlockNode:
    case AstKind::UndefinedExpressionNode: return kUnary;
    case AstKind::UnaryOpNode: {
      const auto& op = static_cast<const parser::UnaryOpNode&>(*node).opId();
      return &op == &grammar::MinusOpId || &op == &grammar::NotOpId ? kUnary : kValue;
    }
    default: return kValue;
  }
}

int openFrom(const AstNode& original, const utils::CodeGeneratorSettings& settings) {
  // The walk recurses once per right operand, so a very deep tree could use up the native stack
  // without this stop.
  if (!core::nativeStackHasRoom()) return kClosed;  // the printer shows an ellipsis there
  const AstNode* node = printedAs(&original, settings);
  if (!node || enclosed(*node)) return kClosed;
  switch (node->kind()) {
    case AstKind::OrNode: return openAsOperand(static_cast<const parser::OrNode&>(*node).rhs(), kAnd, settings);
    case AstKind::AndNode: return openAsOperand(static_cast<const parser::AndNode&>(*node).rhs(), kEquality, settings);
    case AstKind::DefaultNode:
      // The right operand is taken from kOr up, so a following `or` or anything tighter would be
      // read into it, while another postfix form would not. The result is therefore at most 2, and
      // lower only if the operand itself is open further.
      return std::min(kOr, openAsOperand(static_cast<const parser::DefaultNode&>(*node).rhs(), kOr, settings));
    case AstKind::BinaryOpNode: {
      const auto& op = static_cast<const parser::BinaryOpNode&>(*node);
      const int level = binaryLevel(op.opId());
      // The right side of `is` and `as` is printed by generateBinaryNode with plain generate and
      // not as an operand, so the walk ends here.
      if (level == 0 || &op.opId() == &grammar::IsOpId || &op.opId() == &grammar::AsOpId) return kClosed;
      return openAsOperand(op.rhs(), rightMinimum(level), settings);
    }
    case AstKind::FunctionCallNode: {
      if (!printsInfix(*node, settings)) return kClosed;
      const auto& call = static_cast<const parser::FunctionCallNode&>(*node);
      return std::min(kOr, openAsOperand(call.args()->args().back(), kOr, settings));
    }
    case AstKind::UnaryOpNode: {
      const auto& op = static_cast<const parser::UnaryOpNode&>(*node);
      // This is what keeps `(-a) + b` apart from `-a + b`. As left operand of "+" the minus binds
      // at 9, which is above 6, but it is open from min(2, 100) = 2, and 2 <= 6 asks for
      // parentheses.
      if (&op.opId() == &grammar::MinusOpId) return std::min(kOr, openAsOperand(op.rhs(), kOr, settings));
      if (&op.opId() != &grammar::NotOpId) return kClosed;
      const auto* form = op.annotation<parser::BooleanNotTypeAnnotation>();
      // "!" takes only a value, so it adds no opening of its own: `!a + b` prints without
      // parentheses.
      if (form && &form->notType() == &parser::NotType::Exclamation()) return openAsOperand(op.rhs(), kValue, settings);
      return std::min(kOr, openAsOperand(op.rhs(), kOr, settings));
    }
    case AstKind::IfNode:
    case AstKind::UnlessNode:
    case AstKind::UsingNode:
    // Zero lies below every operator level, so any operator that follows forces parentheses; only
    // kNothingFollows (-1) does not. Functions that print as their body alone never get here, as
    // printedAs has replaced them.
    case AstKind::FunctionNode: return 0;
    default: return kClosed;
  }
}

bool needsParentheses(const AstNode& node, int minimum, int followedBy, const utils::CodeGeneratorSettings& settings) {
  if (enclosed(node)) return false;
  const bool metadataAddition = node.kind() == AstKind::BinaryOpNode &&
                                &static_cast<const parser::BinaryOpNode&>(node).opId() == &grammar::MetadataAdditionOpId;
  // Functions and `<+` are left out of this shortcut because they still print a body or a left
  // operand, which printedAs finds for the test below.
  if (!settings.printInjectedNodes && parser::AstNodeHelper::isInjectedNode(node) &&
      node.kind() != AstKind::FunctionNode && !metadataAddition)
    return false;  // prints nothing
  // The first comparison is strict and the second is not. In `a - b - c` the left operand `a - b`
  // has minimum 6 and is followed by 6: it binds at 6, not below 6, and its end is closed at 100,
  // so no parentheses are added.
  return bindingLevel(node, settings) < minimum || openFrom(node, settings) <= followedBy;
}

}  // namespace corvane::codegen::levels
