/*
 * Checks how a type test or comparison in a script turns into facts about a variable, and how
 * those facts are validated, applied to a type and joined. A Target parses one script body and
 * takes the left operand of its test as a SourceReference, which yields a positive fact, a
 * negative fact and a selector. Guarded facts go through kept, which checks them against a root
 * type; plain facts fill the parts of VariableConstraints. The types live in the arena of the
 * Target's graph, so a Target must outlive their use.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/operators/OpNode.h"
#include "support/ScopeEngine.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/narrowing/VariableConstraints.h"

namespace corvane::ts {
namespace {

using scope::testing::ScopeEngine;

// The narrowing target of the left operand of the script's body (a comparison or type test), with
// a resolution context over an empty graph for the facts' conditions.
struct Target {
  // Members are initialised in the order they are declared: engine comes before the context taken
  // from it, context before the parse that fills scoped, and graph before the resolution that is
  // built on it.
  ScopeEngine engine;
  parser::ParsingContext* context;
  parser::ScopeGraphResult scoped;
  TypeGraph graph;
  CorvTypeResolutionContext resolution;
  // Null when the body has no `is` or `==`, or when SourceReference::apply finds no variable
  // behind the left operand, so tests assert it before use.
  std::shared_ptr<const SourceReference> target;

  // The header declares x with a nested object, so x, x.a and x.a.b can be written in a body.
  explicit Target(const std::string& body)
      : context(&engine.context()),
        scoped(engine.script("%cv 2.0\nvar x = { a: { b: \"k\" } }\n---\n" + body, context)),
        graph({}, nullptr, std::make_shared<core::Arena>(), nullptr),
        resolution(graph, *context) {
    // Binary operators with other names are skipped. If several match, the last one collected
    // wins.
    for (auto* op : parser::AstNodeHelper::collectChildrenWith<parser::BinaryOpNode>(scoped.astNode())) {
      if (op->opId().name() == "is" || op->opId().name() == "==") target = SourceReference::apply(*op->lhs(), *scoped.scope());
    }
  }
  TypeArena& arena() { return graph.arena(); }
  // Takes a list of pairs rather than a map, so a test can repeat a key and choose the order.
  const CorvType* object(std::vector<std::pair<std::string, const CorvType*>> properties) {
    Properties list;
    for (const auto& property : properties) {
      const auto* key = arena().make<KeyType>(arena().make<NameType>(parser::QName{property.first}));
      list.push_back(KeyValuePairType::make(arena(), key, property.second));
    }
    return arena().make<ObjectType>(std::move(list));
  }
  const CorvType* string() { return arena().make<StringType>(); }
  // Whether the positive fact survives on the root type, and its printed inner type.
  std::string kept(const VariableConstraintRef& fact, const CorvType* root) {
    // A null answer means that a guard failed on root. A guarded fact that passes comes back
    // without its ConditionalConstraint wrapper, which is why the expected texts below lack it.
    auto valid = VariableConstraints::validateConstraint(fact, *root, resolution);
    return valid ? valid->toString() : "dropped";
  }
};

TEST(NarrowingFactsTest, AVariableTestGivesPlainFactsAboutTheVariable) {
  Target t("x is String");
  ASSERT_TRUE(t.target);
  auto made = t.target->createConstraintsAndSelector(t.string(), nullptr, t.resolution);
  EXPECT_EQ(made.positive->toString(), "IsConstraint(String)");
  EXPECT_EQ(made.negative->toString(), "NotConstraint(String)");
  EXPECT_EQ(t.target->reference().referencedNode()->name(), "x");
}

TEST(NarrowingFactsTest, ASelectionIsAGuardedFactAboutTheRootVariable) {
  Target t("x.a is String");
  ASSERT_TRUE(t.target);
  auto made = t.target->createConstraintsAndSelector(t.string(), nullptr, t.resolution);
  // The test on x.a is restated as a fact about x, namely that x is an object whose a is a String.
  // The wrapper holds the condition under which that may be used.
  EXPECT_EQ(made.positive->toString(), "ConditionalConstraint(IsConstraint({ a: String }))");
  // The same inner fact under the negative side's condition is a different fact, so equality takes
  // the condition into account.
  EXPECT_FALSE(made.positive->equals(*VariableConstraint::conditional(made.positive->inner(), made.negative->condition())));
  EXPECT_EQ(t.target->reference().referencedNode()->name(), "x");
  // Kept when x's type has key a exactly once.
  EXPECT_EQ(t.kept(made.positive, t.object({{"a", t.string()}})), "IsConstraint({ a: String })");
  EXPECT_EQ(t.kept(made.positive, t.object({{"b", t.string()}})), "dropped");
  EXPECT_EQ(t.kept(made.positive, t.object({{"a", t.string()}, {"a", t.string()}})), "dropped");
  EXPECT_EQ(t.kept(made.positive, t.string()), "dropped");
  // A union of objects: accepted while no member repeats the key.
  const CorvType* members = t.arena().make<UnionType>(Types{t.object({{"a", t.string()}}), t.object({{"c", t.string()}})});
  // { c: String } has no key a, yet it does not drop the fact for the union, although an object
  // without the key was refused on its own above.
  EXPECT_EQ(t.kept(made.positive, members), "IsConstraint({ a: String })");
}

TEST(NarrowingFactsTest, ANestedSelectionGuardsEachStep) {
  Target t("x.a.b == \"k\"");
  ASSERT_TRUE(t.target);
  auto made = t.target->createConstraintsAndSelector(t.arena().make<StringType>("k"), nullptr, t.resolution);
  // Two selection steps give two wrappers, one for a and one for b.
  EXPECT_EQ(made.positive->toString(),
            "ConditionalConstraint(ConditionalConstraint(IsConstraint({ a: { b: \"k\" } })))");
  // One validation removes both wrappers, since x has a once and x.a has b once.
  EXPECT_EQ(t.kept(made.positive, t.object({{"a", t.object({{"b", t.string()}})}})), "IsConstraint({ a: { b: \"k\" } })");
  // x has key a once, but x.a has no key b.
  EXPECT_EQ(t.kept(made.positive, t.object({{"a", t.object({{"c", t.string()}})}})), "dropped");
  // The selector follows the same path through a root type: from { a: { b: String } } it takes a,
  // then b, and ends at String.
  EXPECT_EQ(made.selector(*t.object({{"a", t.object({{"b", t.string()}})}}))->toString(false, false), "String");
}

TEST(NarrowingFactsTest, OnlyVariablesAndLiteralKeySelectionsAreTargets) {
  // An index, an @ selection, a key in parentheses, a name the header does not declare and an
  // array literal: none of them gives a target.
  for (const char* body : {"x[0] is String", "x.@a is String", "x[(\"a\")] is String", "nope is String", "[1] is Array"}) {
    Target t(body);
    EXPECT_FALSE(t.target) << body;
  }
}

TEST(NarrowingFactsTest, FactsNarrowTheVariablesType) {
  Target t("x is String");
  ASSERT_TRUE(t.target);
  auto made = t.target->createConstraintsAndSelector(t.string(), nullptr, t.resolution);
  const scope::Reference& x = t.target->reference();
  using Part = VariableConstraints::Part;
  // A part lists variables with their facts; here it holds x with a single fact.
  Part positive = std::vector<std::pair<scope::Reference, VariableConstraints::Facts>>{{x, {made.positive}}};
  Part negative = std::vector<std::pair<scope::Reference, VariableConstraints::Facts>>{{x, {made.negative}}};
  const CorvType* either = t.arena().make<UnionType>(Types{t.string(), t.arena().make<NumberType>()});
  // From String | Number the positive fact leaves String, and the negative one below leaves what
  // remains, Number.
  EXPECT_EQ(VariableConstraints::enhanceWithConstraints(x, *either, positive, t.resolution)->toString(false, false),
            "String");
  EXPECT_EQ(VariableConstraints::enhanceWithConstraints(x, *either, negative, t.resolution)->toString(false, false),
            "Number");
  // A part without facts about the variable answers the type itself.
  EXPECT_EQ(VariableConstraints::enhanceWithConstraints(x, *either, std::nullopt, t.resolution), either);
}

TEST(NarrowingFactsTest, JoinsMergeAndUnifyTheParts) {
  Target t("x is String");
  // Makes a part that says x is the given string literal; isNot below makes the opposite one.
  auto is = [&](const char* type) {
    return VariableConstraints::Part(std::vector<std::pair<scope::Reference, VariableConstraints::Facts>>{
        {t.target->reference(), {VariableConstraint::is(t.arena().make<StringType>(type))}}});
  };
  auto isNot = [&](const char* type) {
    return VariableConstraints::Part(std::vector<std::pair<scope::Reference, VariableConstraints::Facts>>{
        {t.target->reference(), {VariableConstraint::isNot(t.arena().make<StringType>(type))}}});
  };
  VariableConstraints a(is("a"), isNot("a"));
  VariableConstraints b(is("b"), isNot("b"));
  auto either = a.disjunction(b, t.arena());
  ASSERT_TRUE(either.positive());
  // After an `or` it is unknown which test held, so the two positive facts become one fact over a
  // union. Both tests have failed on the negative side, so both of those facts are kept.
  EXPECT_EQ(either.positive()->front().second.front()->toString(), "IsConstraint(\"a\" | \"b\")");
  ASSERT_EQ(either.negative()->front().second.size(), 2u);
  auto both = a.conjunction(b, t.arena());
  // An `and` mirrors this: both positive facts hold together, while the negative parts are
  // unified.
  EXPECT_EQ(both.positive()->front().second.size(), 2u);
  ASSERT_TRUE(both.negative());
  EXPECT_EQ(both.negative()->front().second.front()->kind(), VariableConstraint::Kind::Not);
  // Unifying with a side that proves nothing proves nothing; merging keeps the other side.
  auto partial = a.disjunction(VariableConstraints(), t.arena());
  EXPECT_FALSE(partial.positive());
  EXPECT_TRUE(partial.negative());
}

}  // namespace
}  // namespace corvane::ts
