/*
 * Computes the Boolean types of equality, type tests, and, or and literals, and the result types
 * of conditionals. A condition's type carries a value, when the operand types decide it, and facts
 * about variables: the positive part holds when the condition is true, the negative part when it
 * is false. The and and or rules merge both from their operands' types. The if and unless rules
 * read only the value, to choose one branch, and unify both branches when it is unknown.
 */
#include "ts/resolvers/ConditionTypeResolvers.h"

#include <exception>

#include "core/Casting.h"
#include "platform/math/BigDecimal.h"
#include "parser/ast/structure/LiteralNode.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/graph/TypeNode.h"
#include "ts/resolvers/ArrayTypeResolvers.h"

namespace corvane::ts {

namespace {

using Part = VariableConstraints::Part;

Part singleFact(const scope::Reference& key, VariableConstraintRef fact) {
  return Part{{{key, VariableConstraints::Facts{std::move(fact)}}}};
}

const BooleanType* conditionBoolean(CorvTypeResolutionContext& context, std::optional<bool> value,
                               VariableConstraints facts) {
  TypeArena& arena = context.arena();
  // The facts are moved into the arena because the Boolean type keeps only a pointer to them.
  return arena.make<BooleanType>(value, arena.make<VariableConstraints>(std::move(facts)));
}

// The literal value an operand's type carries, if it is a Boolean with one.
std::optional<bool> knownBooleanValue(const CorvType* type) {
  const auto* boolean = type ? type->as<BooleanType>() : nullptr;
  return boolean ? boolean->value() : std::nullopt;
}

// Operands that are no Boolean, or carry no facts, share one empty constant, so callers can merge
// the result without a null check.
const VariableConstraints& booleanFacts(const CorvType* type) {
  static const VariableConstraints none;
  const auto* boolean = type ? type->as<BooleanType>() : nullptr;
  return boolean && boolean->constraints() ? *boolean->constraints() : none;
}

// Two number literals are equal by value ("1" and "1.0" compare equal when the script runs).
bool sameNumberValue(const CorvType& a, const CorvType& b) {
  const auto* left = a.as<NumberType>();
  const auto* right = b.as<NumberType>();
  if (!left || !right || !left->value() || !right->value()) return false;
  // Text that cannot be parsed as a decimal counts as not equal here; the caller then still
  // compares the two types structurally.
  try {
    return platform::BigDecimal::parse(*left->value()).compareTo(platform::BigDecimal::parse(*right->value())) == 0;
  } catch (const std::exception&) {
    return false;
  }
}

const CorvType* carriedType(const Edge& edge) { return edge.incomingTypeDefined() ? edge.incomingType() : nullptr; }

}  // namespace

// --- Equality and type tests.

VariableConstraints EqTypeResolver::getConstraints(const Target& target, const CorvType* other, TypeNode& node,
                                                   CorvTypeResolutionContext& context) {
  // There are no facts when this side is not a variable reference or the other side has no type.
  if (!target || !other) return {};
  const scope::Reference& key = target->reference();
  VariableConstraintRef positive = target->createPositiveConstraint(other, &node, context);
  // Only a type with a single value can be ruled out by a failed comparison. If x == "a" is false,
  // x is not "a"; if x == y is false with y any String, x may still be a String.
  if (TypeHelper::isSingletonType(*other)) {
    return VariableConstraints(singleFact(key, positive), singleFact(key, target->createNegativeConstraint(other, &node, context)));
  }
  return VariableConstraints(singleFact(key, positive), std::nullopt);
}

EqTypeResolver::Equality EqTypeResolver::equality(TypeNode& node, CorvTypeResolutionContext& context) const {
  const auto& edges = node.incomingEdges();
  if (edges.empty()) return {};
  const CorvType* left = edges.front()->incomingType();
  const CorvType* right = edges.back()->incomingType();
  // Each side is narrowed by the type of the other, so comparing two variables gives facts about
  // both.
  VariableConstraints facts = getConstraints(lhsReference_, right, node, context)
                                  .combine(getConstraints(rhsReference_, left, node, context), context.arena());
  std::optional<bool> value;
  // Two types that each admit several values may or may not hold equal ones, so the result stays
  // open unless both are singletons.
  if (TypeHelper::isSingletonType(*left) && TypeHelper::isSingletonType(*right)) {
    // The numeric test is needed because the literals 1 and 1.0 differ in their text but are the
    // same number.
    value = sameNumberValue(*left, *right) || context.typeHelper().areEqualStructurally(*right, *left);
  }
  return {value, std::move(facts)};
}

const CorvType* EqTypeResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  Equality result = equality(node, context);
  return conditionBoolean(context, result.value, std::move(result.facts));
}

const CorvType* NotEqTypeResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  Equality result = equality(node, context);
  // An undecided equality stays undecided when negated; only a known value is flipped.
  std::optional<bool> negated;
  if (result.value) negated = !*result.value;
  // The parts trade places: for x != "a" the positive part excludes "a" and the negative part
  // narrows x to "a".
  return conditionBoolean(context, negated, VariableConstraints(result.facts.negative(), result.facts.positive()));
}

const CorvType* IsTypeResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  const auto& edges = node.incomingEdges();
  const auto* tested = edges.empty() ? nullptr : edges.back()->incomingType()->as<TypeType>();
  // A right operand that is not a type value gives a Boolean without value or facts.
  if (!tested) return conditionBoolean(context, std::nullopt, {});
  const CorvType* type = tested->denotedType();
  VariableConstraints facts;
  if (lhsReference_) {
    const scope::Reference& key = lhsReference_->reference();
    // Positive and negative facts are both recorded, so the branch taken when the test fails is
    // narrowed too.
    auto made = lhsReference_->createConstraintsAndSelector(type, &node, context);
    facts = VariableConstraints(singleFact(key, made.positive), singleFact(key, made.negative));
  }
  const CorvType* operand = edges.front()->incomingType();
  const TypeHelper& helper = context.typeHelper();
  std::optional<bool> value;
  // Disjoint types can never pass the test and assignable ones always do. In between nothing is
  // known: String | Number tested against String leaves the value empty.
  if (helper.areDisjointTypes(*operand, *type)) {
    value = false;
  } else {
    parser::MessageCollector scratch;
    if (helper.canBeAssignedTo(*operand, *type, &scratch, &context)) value = true;
  }
  return conditionBoolean(context, value, std::move(facts));
}

// --- and, or, literals.

const AndTypeResolver& AndTypeResolver::instance() {
  static const AndTypeResolver rule;
  return rule;
}

const CorvType* AndTypeResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  Types operands = node.incomingTypes();
  bool anyFalse = false;
  bool allTrue = true;
  for (const CorvType* operand : operands) {
    // One known false decides the result whatever the others are, while true needs all operands
    // known to be true. Unknown with false gives false; unknown with true gives no value.
    auto known = knownBooleanValue(operand);
    anyFalse = anyFalse || (known && !*known);
    allTrue = allTrue && known && *known;
  }
  std::optional<bool> value;
  if (anyFalse) {
    value = false;
  } else if (allTrue) {
    value = true;
  }
  VariableConstraints facts;
  for (std::size_t i = 0; i < operands.size(); ++i) {
    // The fold starts from the first operand's own facts, so that the empty starting set is not
    // merged in as if it were an operand.
    facts = i == 0 ? booleanFacts(operands[i]) : facts.conjunction(booleanFacts(operands[i]), context.arena());
  }
  return conditionBoolean(context, value, std::move(facts));
}

const OrTypeResolver& OrTypeResolver::instance() {
  static const OrTypeResolver rule;
  return rule;
}

const CorvType* OrTypeResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  Types operands = node.incomingTypes();
  bool allFalse = true;
  bool anyTrue = false;
  for (const CorvType* operand : operands) {
    // The mirror image of the and rule: one known true decides, and false needs all operands known
    // to be false. False with unknown gives no value.
    auto known = knownBooleanValue(operand);
    allFalse = allFalse && known && !*known;
    anyTrue = anyTrue || (known && *known);
  }
  std::optional<bool> value;
  if (allFalse) {
    value = false;
  } else if (anyTrue) {
    value = true;
  }
  VariableConstraints facts;
  for (std::size_t i = 0; i < operands.size(); ++i) {
    // As in the and rule, the first operand's facts are the starting point, here joined by
    // disjunction.
    facts = i == 0 ? booleanFacts(operands[i]) : facts.disjunction(booleanFacts(operands[i]), context.arena());
  }
  return conditionBoolean(context, value, std::move(facts));
}

const BooleanTypeResolver& BooleanTypeResolver::instance() {
  static const BooleanTypeResolver rule;
  return rule;
}

const CorvType* BooleanTypeResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  std::string text(core::cast<parser::BooleanNode>(node.astNode())->literalValue());
  // Only ASCII capitals are lowered, independent of the locale, so TRUE and True both match. Any
  // text other than true yields false.
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return conditionBoolean(context, text == "true", {});
}

// --- Conditionals.

const IfElseResolver& IfElseResolver::instance() {
  static const IfElseResolver rule;
  return rule;
}

const CorvType* IfElseResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  const CorvType* condition = carriedType(requiredEdge(node, EdgeLabels::CONDITION_LABEL));
  const CorvType* first = carriedType(requiredEdge(node, EdgeLabels::IF));
  const CorvType* second = carriedType(requiredEdge(node, EdgeLabels::ELSE));
  // One typed branch is enough to go on. An untyped condition does not stop the rule either; it
  // merely counts as unknown.
  if (!first && !second) return nullptr;
  // A known condition ignores the other branch altogether. The answer is null if the chosen branch
  // has no type yet.
  if (auto known = knownBooleanValue(condition)) return *known ? first : second;
  TypeArena& arena = context.arena();
  // An untyped branch takes part as Nothing, so the typed branch can already give a result.
  return context.typeHelper().unify(
      {first ? first : arena.make<NothingType>(), second ? second : arena.make<NothingType>()});
}

const UnlessElseResolver& UnlessElseResolver::instance() {
  static const UnlessElseResolver rule;
  return rule;
}

Edge& UnlessElseResolver::getConditionEdge(const TypeNode& node) {
  return requiredEdge(node, EdgeLabels::CONDITION_LABEL);
}
Edge& UnlessElseResolver::getIfEdge(const TypeNode& node) { return requiredEdge(node, EdgeLabels::IF); }
Edge& UnlessElseResolver::getElseEdge(const TypeNode& node) { return requiredEdge(node, EdgeLabels::ELSE); }

const CorvType* UnlessElseResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  const CorvType* condition = carriedType(getConditionEdge(node));
  const CorvType* first = carriedType(getIfEdge(node));
  const CorvType* second = carriedType(getElseEdge(node));
  // Unlike the if rule, this one waits until the condition has a type.
  if (!condition || (!first && !second)) return nullptr;
  // The branches are swapped: a condition known to be true selects the else branch.
  if (auto known = knownBooleanValue(condition)) return *known ? second : first;
  TypeArena& arena = context.arena();
  return context.typeHelper().unify(
      {first ? first : arena.make<NothingType>(), second ? second : arena.make<NothingType>()});
}

const ConditionalTypeResolver& ConditionalTypeResolver::instance() {
  static const ConditionalTypeResolver rule;
  return rule;
}

const CorvType* ConditionalTypeResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext&) const {
  // The conditional adds nothing of its own; the type on its VALUE edge passes through unchanged.
  return requiredEdge(node, EdgeLabels::VALUE).incomingType();
}

}  // namespace corvane::ts
