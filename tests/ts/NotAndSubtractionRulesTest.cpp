/*
 * Calls the resolvers for `not` and for object subtraction directly, without running a type check.
 * Rules supplies what they need besides the arguments: a resolution context over an empty graph
 * and a bare graph node. Its makers build operands in the graph's arena, negate and subtract pass
 * them to the shared resolver instances, and a null answer means that the rule gives no result.
 * Most checks compare printed types; those on facts and property objects compare identity, as
 * these are expected to be carried over rather than copied.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/operators/OpNode.h"
#include "support/ScopeEngine.h"
#include "ts/TypeFixture.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/graph/TypeNode.h"
#include "ts/narrowing/VariableConstraints.h"
#include "ts/resolvers/NotTypeResolver.h"
#include "ts/resolvers/ObjectSubtractionTypeResolver.h"

namespace corvane::ts {
namespace {

using scope::testing::ScopeEngine;

// A resolution context over an empty graph, a graph node to type at, and makers of types.
struct Rules {
  // The order of declaration is the order of construction: the context comes from engine, the
  // script is parsed with it, and resolution and node are built from the members before them.
  ScopeEngine engine;
  parser::ParsingContext* context;
  parser::ScopeGraphResult scoped;
  TypeGraph graph;
  CorvTypeResolutionContext resolution;
  // Made in the graph's arena but not listed among the graph's nodes. It has no resolver of its
  // own, because the tests call the rules themselves.
  TypeNode* node;

  // The `x is String` in the body matters to the test that exchanges facts; the others just need a
  // context and a node.
  Rules()
      : context(&engine.context()),
        scoped(engine.script("%cv 2.0\nvar x = 1\n---\nx is String", context)),
        graph({}, nullptr, std::make_shared<core::Arena>(), nullptr),
        resolution(graph, *context),
        node(graph.arena().make<TypeNode>(scoped.astNode(), nullptr)) {}

  TypeArena& arena() { return graph.arena(); }
  const CorvType* number() { return arena().make<NumberType>(); }
  // Without a literal this is the plain String type; with one, it is the type of that single text.
  const CorvType* string(std::optional<std::string> literal = std::nullopt) {
    return arena().make<StringType>(std::move(literal));
  }
  // A boolean may carry a known value, facts about variables, or both. Null facts mean that it
  // carries none.
  const CorvType* boolean(std::optional<bool> literal = std::nullopt, const VariableConstraints* facts = nullptr) {
    return arena().make<BooleanType>(literal, facts);
  }
  const CorvType* either(Types members) { return arena().make<UnionType>(std::move(members)); }
  // A name type without a qualified name stands for any name and prints as `_`.
  const NameType* name(std::optional<parser::QName> qname) { return arena().make<NameType>(std::move(qname)); }
  const KeyValuePairType* property(const NameType* key, const CorvType* value) {
    return KeyValuePairType::make(arena(), arena().make<KeyType>(key), value);
  }
  const KeyValuePairType* property(const std::string& key, const CorvType* value) {
    return property(name(parser::QName{key}), value);
  }
  const ObjectType* object(Properties properties, bool close = false, bool ordered = false) {
    return arena().make<ObjectType>(std::move(properties), close, ordered);
  }
  // The usual operand of the subtraction cases: {a: Number, b: String}, closed or ordered on
  // request.
  const ObjectType* ab(bool close = false, bool ordered = false) {
    return object({property("a", number()), property("b", string())}, close, ordered);
  }

  // Takes a list so that a test can also pass no argument or two.
  const CorvType* negate(std::vector<const CorvType*> arguments) {
    return NotTypeResolver::instance().resolve(arguments, resolution, *node, nullptr);
  }
  // The order counts: the resolver reads the object first and the key second.
  const CorvType* subtract(const CorvType* from, const CorvType* key) {
    const CorvType* arguments[] = {from, key};
    return ObjectSubtractionTypeResolver::instance().resolve(arguments, resolution, *node, nullptr);
  }
  // Turns a null answer into a text, so a table can expect it like a printed type.
  static std::string text(const CorvType* type) { return type ? type->toString(false, false) : "no result"; }
};

TEST(NotTypeResolverTest, NegatesTheLiteral) {
  Rules r;
  struct Case {
    std::optional<bool> operand;
    std::optional<bool> expected;
  };
  // An unknown value stays unknown: the result is a Boolean without a literal.
  const Case cases[] = {{true, false}, {false, true}, {std::nullopt, std::nullopt}};
  for (const Case& c : cases) {
    const CorvType* result = r.negate({r.boolean(c.operand)});
    ASSERT_TRUE(result && result->is<BooleanType>());
    EXPECT_EQ(result->as<BooleanType>()->value(), c.expected);
  }
}

// The facts of `x is String` come back exchanged, the same fact objects; twice gives them back.
TEST(NotTypeResolverTest, ExchangesTheNarrowingFacts) {
  Rules r;
  std::shared_ptr<const SourceReference> target;
  // No check of the operator's name is needed here, since `is` is the one operator in this script.
  for (auto* op : parser::AstNodeHelper::collectChildrenWith<parser::BinaryOpNode>(r.scoped.astNode())) {
    target = SourceReference::apply(*op->lhs(), *r.scoped.scope());
  }
  ASSERT_TRUE(target);
  auto made = target->createConstraintsAndSelector(r.string(), nullptr, r.resolution);
  using Part = VariableConstraints::Part;
  const auto* facts = r.arena().make<VariableConstraints>(Part{{{target->reference(), {made.positive}}}},
                                                          Part{{{target->reference(), {made.negative}}}});
  const CorvType* once = r.negate({r.boolean(std::nullopt, facts)});
  ASSERT_TRUE(once && once->as<BooleanType>()->constraints());
  const VariableConstraints& swapped = *once->as<BooleanType>()->constraints();
  ASSERT_TRUE(swapped.positive() && swapped.negative());
  // What was proved when the test failed is now proved when the negation holds, and the other way
  // round.
  EXPECT_EQ(swapped.positive()->front().second.front(), made.negative);
  EXPECT_EQ(swapped.negative()->front().second.front(), made.positive);

  const CorvType* twice = r.negate({once});
  const VariableConstraints& back = *twice->as<BooleanType>()->constraints();
  EXPECT_EQ(back.positive()->front().second.front(), made.positive);
  EXPECT_EQ(back.negative()->front().second.front(), made.negative);

  // No facts stay no facts.
  const auto* none = r.negate({r.boolean(std::nullopt, r.arena().make<VariableConstraints>())});
  // The result still has a facts object when the operand had an empty one, so it can be
  // dereferenced; its two parts are absent.
  EXPECT_FALSE(none->as<BooleanType>()->constraints()->positive());
  EXPECT_FALSE(none->as<BooleanType>()->constraints()->negative());
}

TEST(NotTypeResolverTest, AnythingButOneBooleanGivesNoResult) {
  Rules r;
  // The rule does not look inside its operand: a union of booleans is not negated member by
  // member, a type parameter is not replaced by its Boolean bound, and the text "true" is not
  // coerced. A wrong number of arguments gives null as well, not an error.
  const std::vector<const CorvType*> cases[] = {
      {r.either({r.boolean(true), r.boolean(false)})},
      {r.arena().make<AnyType>()},
      {r.arena().make<NothingType>()},
      {r.arena().make<TypeParameter>("T", r.boolean())},
      {r.string("true")},
      {r.boolean(), r.boolean()},
      {},
  };
  for (const auto& arguments : cases) {
    // Calling front on an empty list is undefined, so the message for the case without arguments
    // is chosen first.
    EXPECT_EQ(r.negate(arguments), nullptr) << (arguments.empty() ? "none" : arguments.front()->toString());
  }
}

TEST(ObjectSubtractionTypeResolverTest, RemovesEveryPropertyTheKeySelects) {
  Rules r;
  // The object below has two keys with the local name a, one of them in the namespace ns, to show
  // which of them a key removes.
  const NameType* nsA = r.name(parser::QName{"a", "ns"});
  const ObjectType* namespaced = r.object({r.property(nsA, r.number()), r.property("a", r.string())});
  struct Case {
    const CorvType* from;
    const CorvType* key;
    // An object with one property prints with inner spaces, one with two prints without. An object
    // left with none prints as Object, the same text as the plain object type given for operands
    // that are not objects.
    std::string expected;
  };
  // The first rows show that a closed result stays closed, that a key which is not there removes
  // nothing, and that a String without a literal names no key and so removes nothing either. With
  // a union of keys the members are removed in turn: taking "a" | "b" from {a: Number, b: String}
  // leaves no property. A type parameter is followed to its bound and an intersection is merged
  // into one object first, but a union of objects is not split.
  const Case cases[] = {
      {r.ab(true), r.string("a"), "{| b: String |}"},
      {r.ab(true, true), r.string("a"), "{| b: String |}"},
      {r.ab(), r.string("c"), "{a: Number, b: String}"},
      {r.ab(), r.string(), "{a: Number, b: String}"},
      {r.ab(), r.either({r.string("a"), r.string("b")}), "Object"},
      {r.ab(), r.name(parser::QName{"b"}), "{ a: Number }"},
      {r.ab(), r.arena().make<KeyType>(r.name(parser::QName{"a"})), "{ b: String }"},
      // Without a namespace the name removes a key of any namespace; with one, only that key.
      {namespaced, r.string("a"), "Object"},
      {namespaced, r.name(parser::QName{"a", "ns"}), "{ a: String }"},
      {r.object({r.property("a", r.number()), r.property("a", r.string()), r.property("b", r.number())}), r.string("a"),
       "{ b: Number }"},
      // A key that stands for any name stays.
      {r.object({r.property(r.name(std::nullopt), r.number()), r.property("a", r.number())}), r.string("a"),
       "{ _: Number }"},
      {r.arena().make<TypeParameter>("T", r.ab()), r.string("a"), "{ b: String }"},
      {r.arena().make<IntersectionType>(
           Types{r.object({r.property("a", r.number())}), r.object({r.property("b", r.string())})}),
       r.string("a"), "{ b: String }"},
      // Not an object: the plain object type.
      {r.arena().make<TypeParameter>("T"), r.string("a"), "Object"},
      {r.arena().make<AnyType>(), r.string("a"), "Object"},
      {r.arena().make<NullType>(), r.string("a"), "Object"},
      {r.either({r.ab(), r.ab()}), r.string("a"), "Object"},
      // Keys that are no name.
      {r.ab(), r.boolean(), "no result"},
      {r.ab(), r.either({r.boolean(), r.boolean()}), "no result"},
  };
  for (const Case& c : cases) {
    // The operand's text is taken before the call, so a resolver that edited the type in place
    // would be noticed.
    const std::string before = c.from->toString();
    EXPECT_EQ(Rules::text(r.subtract(c.from, c.key)), c.expected) << before << " - " << c.key->toString();
    EXPECT_EQ(c.from->toString(), before);
  }
}

// The answer is a new object over the operand's own property objects; the operand stays as it was.
TEST(ObjectSubtractionTypeResolverTest, KeepsThePropertyObjectsAndLeavesTheOperand) {
  Rules r;
  const ObjectType* from = r.ab(true, true);
  // No property is called c, so nothing is removed, and still a new object is expected.
  const CorvType* kept = r.subtract(from, r.string("c"));
  ASSERT_TRUE(kept && kept->is<ObjectType>());
  EXPECT_NE(kept, from);
  EXPECT_EQ(kept->as<ObjectType>()->properties(), from->properties());
  EXPECT_TRUE(kept->as<ObjectType>()->close());
  // The result keeps the closed flag but not the ordered one.
  EXPECT_FALSE(kept->as<ObjectType>()->ordered());
  EXPECT_TRUE(from->ordered());
}

// Aliases that lead back to themselves end with the plain object type.
TEST(ObjectSubtractionTypeResolverTest, AReferenceCycleEnds) {
  Rules r;
  // The declared types belong to the script, which has to live through both calls. A and B name
  // one another and never reach an object, while C is an ordinary alias that the rule follows to
  // its object.
  testing::TypeScript script("type A = B\ntype B = A\ntype C = {a: Number, b: String}");
  EXPECT_EQ(Rules::text(r.subtract(&script.declared("A"), r.string("a"))), "Object");
  EXPECT_EQ(Rules::text(r.subtract(&script.declared("C"), r.string("a"))), "{ b: String }");
}

}  // namespace
}  // namespace corvane::ts
