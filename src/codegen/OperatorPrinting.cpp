// Operators, selectors, literal values and the parts of interpolated strings. Operands go through
// generateOperand, which adds the parentheses a tree without recorded ones needs.
#include "codegen/CodeGenerator.h"
#include "codegen/NodeClasses.h"
#include "codegen/OperandLevels.h"

namespace corvane::codegen {

using namespace parser;
namespace lv = levels;

namespace {


struct InfixForm {
  const grammar::BinaryOpIdentifier* op;
  const char* text;
};

// Looked up by address in generateBinaryNode. Each operator here also needs a nonzero level in
// binaryLevel: with level 0 its left operand would be printed with a minimum of 0 and lose
// parentheses it needs.
constexpr InfixForm kInfixForms[] = {
    {&grammar::AdditionOpId, " + "},          {&grammar::SubtractionOpId, " - "},
    {&grammar::MultiplicationOpId, " * "},    {&grammar::DivisionOpId, " / "},
    {&grammar::LeftShiftOpId, " << "},        {&grammar::RightShiftOpId, " >> "},
    {&grammar::EqOpId, " == "},               {&grammar::NotEqOpId, " != "},
    {&grammar::SimilarOpId, " ~= "},          {&grammar::GreaterThanOpId, " > "},
    {&grammar::GreaterOrEqualThanOpId, " >= "}, {&grammar::LessThanOpId, " < "},
    {&grammar::LessOrEqualThanOpId, " <= "},  {&grammar::IsOpId, " is "},
    {&grammar::AsOpId, " as "},               {&grammar::MetadataInjectorOpId, " <~ "},
    {&grammar::MetadataAdditionOpId, " <+ "},
};

// A descendants selection written last (its ".." takes the dot of the next step).
bool afterDescendants(const AstNode* node) {
  // With recorded parentheses the text ends in ")" and not in "..", so the next step must bring
  // its own dot.
  return node && node->kind() == AstKind::UnaryOpNode &&
         &as<UnaryOpNode>(*node).opId() == &grammar::DescendantsSelectorOpId &&
         !node->isAnnotatedWith<EnclosedMarkAnnotation>();
}

[[noreturn]] void unmatchedOperator(std::string_view name) {
  throw UnprintableNodeError("The source printer has no form for the operator " + std::string(name));
}

}  // namespace

// Any node that is not a UnaryOpNode is cast to BinaryOpNode, so only these two kinds may be
// passed in.
void CodeGenerator::generateOpNode(const AstNode& node) {
  if (node.kind() != AstKind::UnaryOpNode) {
    generateBinaryNode(as<BinaryOpNode>(node));
    return;
  }
  const auto& unary = as<UnaryOpNode>(node);
  printAnnotations(unary.codeAnnotations(), "\n");
  const grammar::UnaryOpIdentifier& op = unary.opId();
  const AstNode* operand = unary.rhs();
  if (&op == &grammar::MinusOpId) {
    // The grammar reads no unary minus before a number (that is a negative literal): the
    // number takes parentheses. Before another "-" a blank keeps the two apart.
    const bool bare = operand && !operand->isAnnotatedWith<EnclosedMarkAnnotation>();
    writer_.print("-");
    if (bare && operand->kind() == AstKind::NumberNode) {
      generateEnclosed(operand);
      return;
    }
    if (bare && operand->kind() == AstKind::UnaryOpNode && &as<UnaryOpNode>(*operand).opId() == &grammar::MinusOpId)
      writer_.print(" ");
    // A minus reaches over everything from `or` upward, so a sum under it prints as `-a + b`
    // without parentheses. openFrom relies on the same minimum; change the two together.
    generateOperand(operand, lv::kOr, lv::kNothingFollows);
  } else if (&op == &grammar::NotOpId) {
    const auto* form = unary.annotation<BooleanNotTypeAnnotation>();
    if (form && &form->notType() == &NotType::Exclamation()) {
      writer_.print("!");
      // The two spellings of negation differ in reach. An equality binds at 4, below kValue, so
      // this form gives `!(a == b)`, while the `not` form below, with its minimum of kOr, gives
      // `not a == b`.
      generateOperand(operand, lv::kValue, lv::kNothingFollows);
    } else {
      writer_.printSpace("not");
      generateOperand(operand, lv::kOr, lv::kNothingFollows);
    }
  } else {
    // Each suffix starts with a dot, which the `suffix + 1` below counts on: after `a..` the
    // suffix ".@" is cut to "@", giving `a..@`. The descendants suffix itself is never cut.
    const char* suffix = &op == &grammar::DescendantsSelectorOpId     ? ".."
                         : &op == &grammar::AllSchemaSelectorOpId     ? ".^"
                         : &op == &grammar::AllAttributesSelectorOpId ? ".@"
                         : &op == &grammar::NamespaceSelectorOpId     ? ".#"
                                                                      : nullptr;
    if (!suffix) unmatchedOperator(op.name());
    // Passing kValue as the following level asks for parentheses whenever the operand's right end
    // is open at all. A negated operand thus becomes `(-a)..`, since otherwise the selector would
    // apply to `a` alone.
    generateOperand(operand, lv::kValue, lv::kValue);
    if (unary.isAnnotatedWith<BracketSelectorAnnotation>() && &op == &grammar::AllAttributesSelectorOpId) {
      writer_.print("[@]");
    } else if (&op != &grammar::DescendantsSelectorOpId && afterDescendants(operand)) {
      writer_.print(suffix + 1);  // the descendants' ".." ends in the dot
    } else {
      writer_.print(suffix);
    }
  }
}

// Operators are tried in three groups: the inserted `<+` that vanishes, the infix table, then the
// selectors. Each group returns when it matches, so the left operand is written once.
void CodeGenerator::generateBinaryNode(const BinaryOpNode& node) {
  const grammar::BinaryOpIdentifier& op = node.opId();
  // This condition has to agree with the one in printedAs. If they differed, the parentheses would
  // be worked out for text other than what is printed here.
  if (&op == &grammar::MetadataAdditionOpId && !AstNodeHelper::notInjectedNode(node) && !settings_.printInjectedNodes) {
    // Metadata a phase added from annotations: the annotations are printed where they were written.
    generate(node.lhs());
    return;
  }
  for (const InfixForm& form : kInfixForms) {
    if (form.op != &op) continue;
    const int level = lv::infixLevel(node, settings_);
    // The left operand may have the same level as the operator, which lets `a - b - c` print as it
    // stands. The operator is also what follows it, so an open left operand such as `-a` gets
    // parentheses.
    generateOperand(node.lhs(), level, level);
    writer_.print(form.text);
    if (&op == &grammar::IsOpId || &op == &grammar::AsOpId) {
      generate(node.rhs());
    } else {
      // The same minimums as rightMinimum in OperandLevels.cpp, and they must stay the same,
      // because openFrom uses those to predict which right operands are closed by parentheses.
      // After `<~` a sum binds at 6, below kUnary, and is enclosed.
      generateOperand(node.rhs(), level == lv::kPostfix ? lv::kUnary : level + 1, lv::kNothingFollows);
    }
    return;
  }
  // These five differ only in the mark before the key. They return here because generateSelector
  // prints the left operand itself; the forms further down share the call after this group.
  if (&op == &grammar::ValueSelectorOpId) return generateSelector(node, "");
  if (&op == &grammar::AttributeValueSelectorOpId) return generateSelector(node, "@");
  if (&op == &grammar::MultiValueSelectorOpId) return generateSelector(node, "*");
  // "@*", which reads after ".." as well.
  if (&op == &grammar::MultiAttributeValueSelectorOpId) return generateSelector(node, "@*");
  if (&op == &grammar::ObjectKeyValueSelectorOpId) return generateSelector(node, "&");
  generateOperand(node.lhs(), lv::kValue, lv::kValue);
  if (&op == &grammar::SchemaValueSelectorOpId) {
    writer_.print(afterDescendants(node.lhs()) ? "^" : ".^");
    generate(node.rhs());
  } else if (&op == &grammar::DynamicSelectorOpId || &op == &grammar::RangeSelectorOpId) {
    writer_.print("[");
    generate(node.rhs());
    writer_.print("]");
  } else if (&op == &grammar::FilterSelectorOpId) {
    // Checked before the cast below, and a null right side fails here too. Only the body of the
    // function is printed, as its parameters have no place in this form.
    if (!node.rhs() || node.rhs()->kind() != AstKind::FunctionNode)
      throw UnprintableNodeError("A filter selection needs a function as its condition");
    // The condition's parentheses, when written, are recorded on it: "[?" and "]" are the form's.
    writer_.print("[?");
    generateOperand(as<FunctionNode>(*node.rhs()).body(), lv::kOr, lv::kNothingFollows);
    writer_.print("]");
  } else {
    unmatchedOperator(op.name());
  }
}

// The prefix goes right before the key in both spellings: with "@" and key `b` the result is
// `a.@b` or `a[@b]`.
void CodeGenerator::generateSelector(const BinaryOpNode& node, std::string_view prefix) {
  generateOperand(node.lhs(), lv::kValue, lv::kValue);
  // A key given by an expression reads only in brackets.
  const AstKind key = node.rhs() ? node.rhs()->kind() : AstKind::Other;
  // A missing key was mapped to Other above, so it takes the dot form and not the brackets. Names
  // and strings use brackets only when the annotation asks for them.
  if (node.isAnnotatedWith<BracketSelectorAnnotation>() ||
      (key != AstKind::NameNode && key != AstKind::StringNode && key != AstKind::Other)) {
    writer_.print("[");
    writer_.print(prefix);
    generate(node.rhs());
    writer_.print("]");
    return;
  }
  // Comments written before the dot stay before it.
  if (node.rhs()) {
    printLeadingComments(*node.rhs(), true);
    // Set before the generate call at the end, so that the comments just printed for this key are
    // already on record as written.
    leadingPrinted_ = node.rhs();
  }
  // After a descendants selection the dot is there already: `a..` followed by `b` must give
  // `a..b`, not `a...b`.
  std::string text = afterDescendants(node.lhs()) ? "" : ".";
  text += prefix;
  writer_.print(text);
  generate(node.rhs());
}

// The text goes between the bars as it is held, with no escaping. Annotations come first because
// they belong in front of the whole literal.
void CodeGenerator::printLiteralValue(std::string_view text, const AnnotationNodes& annotations) {
  printAnnotations(annotations, "\n");
  writer_.print("|");
  writer_.print(text);
  writer_.print("|");
}

void CodeGenerator::generateLiterals(const AstNode& node) {
  // A lasting empty list, so that the reference below can bind to a real object whether or not the
  // node has annotations, without copying the list.
  static const AnnotationNodes none;
  const AnnotationNodes* written = codeAnnotationsOf(&node);
  const AnnotationNodes& annotations = written ? *written : none;
  // A node without a literal value yields an empty view. The null literal never reads it and
  // writes its own word.
  const std::string_view text = literalValueOf(&node).value_or(std::string_view());
  switch (node.kind()) {
    case AstKind::DateTimeNode:
    case AstKind::LocalDateNode:
    case AstKind::LocalDateTimeNode:
    case AstKind::LocalTimeNode:
    case AstKind::TimeNode:
    case AstKind::TimeZoneNode:
    case AstKind::PeriodNode: printLiteralValue(text, annotations); return;
    case AstKind::NumberNode:
    case AstKind::BooleanNode:
    case AstKind::UriNode:
      printAnnotations(annotations, "\n");
      writer_.print(text);
      return;
    case AstKind::NullNode:
      printAnnotations(annotations, "\n");
      writer_.print("null");
      return;
    case AstKind::RegexNode:
      printAnnotations(annotations, "\n");
      writer_.print("/");
      // The pattern is written between slashes, so it is escaped first; the other literals here
      // are written as held.
      writer_.print(RegexNode::escapeString(text));
      writer_.print("/");
      return;
    case AstKind::StringNode: {
      printAnnotations(annotations, "\n");
      const std::optional<char16_t> quote = as<StringNode>(node).quotedBy();
      // Narrowing to char keeps the quote intact only if it is an ASCII character. Without a
      // recorded quote the text is written bare.
      if (quote) writer_.print(static_cast<char>(*quote));
      writer_.print(text);
      if (quote) writer_.print(static_cast<char>(*quote));
      return;
    }
    default: return;  // a comment reached as a node
  }
}

void CodeGenerator::stringInterpolation(const std::vector<const AstNode*>& parts) {
  for (const AstNode* part : parts) {
    if (!part) continue;
    const auto* form = part->annotation<InterpolationExpressionAnnotation>();
    // Plain text is a string with no interpolation annotation, and it is written without quotes
    // even if the node records some. A string that has the annotation was itself an interpolated
    // expression and goes to one of the forms below.
    if (part->kind() == AstKind::StringNode && !form) {
      if (const AnnotationNodes* written = codeAnnotationsOf(part)) printAnnotations(*written, "\n");
      writer_.print(as<StringNode>(*part).literalValue());
    } else if (!form || form->enclosedExpression()) {
      // Also the fallback for an expression with no annotation: with parentheses the end of the
      // expression is clear whatever text comes next.
      writer_.print("$(");
      generate(part);
      writer_.print(")");
    } else if (part->kind() == AstKind::VariableReferenceNode &&
               isImplicitParameter(*as<VariableReferenceNode>(*part).variable())) {
      // No "$" is added in this case; in front of a name `$` it would make `$$`, which is a
      // different name.
      generate(part);
    } else {
      writer_.print("$");
      generate(part);
    }
  }
}

}  // namespace corvane::codegen
