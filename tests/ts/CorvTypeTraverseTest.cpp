/*
 * Checks the walks over type graphs: searching for a part, rebuilding through a rule, comparing
 * two types and collecting parts. Types may refer back to themselves, so searches and comparisons
 * take a guard that supplies the answer where a walk meets the same types again: false for a
 * search, true for a comparison. Rebuilding answers the very same pointer when nothing changed, so
 * callers can detect a change by address. A set of type kinds can narrow a walk, which then skips
 * parts that hold none of them.
 */
#include "ts/CorvTypeTraverse.h"

#include <gtest/gtest.h>

#include "ts/TypeFixture.h"
#include "ts/TypeHelper.h"

namespace corvane::ts {
namespace {

using testing::TypeScript;

// A and B form a cycle with no type behind it, while L, M and N are recursive objects with real
// content. P joins both sorts in one union.
TEST(CorvTypeTraverseTest, RecursiveAliasesEndEveryWalk) {
  TypeScript script(
      "type A = B\ntype B = A\ntype L = {next?: L, v: String}\ntype M = {next?: M, v: String}\n"
      "type N = {next?: N, v: Number}\ntype P = Array<L> | A");
  TypeHelper helper(script.resolver->typeArena());
  const CorvType& a = script.declared("A");
  auto isString = [](const CorvType& t) { return t.is<StringType>(); };
  EXPECT_FALSE(CorvTypeTraverse::exists(a, isString));
  // The string sits three levels down, in property v of L inside the array, so the search has to
  // go through the reference to L.
  EXPECT_TRUE(CorvTypeTraverse::exists(script.declared("P"), isString));
  EXPECT_FALSE(CorvTypeTraverse::containsTypeParameter(script.declared("P")));
  auto guard = answeringGuard(false);
  // The predicate returns an empty optional, which decides nothing, so the walk carries on through
  // the cycle until the guard answers false.
  EXPECT_FALSE(CorvTypeTraverse::treeExists(a, [](const CorvType&) { return std::optional<bool>(); }, guard));

  auto equal = [&](const char* l, const char* r) {
    // Each comparison gets a fresh guard, since one that remembers earlier visits would answer for
    // types this comparison has not looked at.
    auto g = answeringGuard(true);
    return CorvTypeTraverse::equalsWith(script.declared(l), script.declared(r), g, helper);
  };
  EXPECT_TRUE(equal("A", "A"));
  EXPECT_TRUE(equal("A", "B"));
  // The names differ but the shapes agree: next leads back to the pair being compared and is taken
  // as equal, so v decides, String on both sides. Against N it fails, as v is Number there.
  EXPECT_TRUE(equal("L", "M"));
  EXPECT_FALSE(equal("L", "N"));
  EXPECT_FALSE(equal("P", "L"));
}

// A map rebuilds a part only where a component changed, keeping every other component and the
// order; an unchanged type is answered as it is.
TEST(CorvTypeTraverseTest, TreeMapRebuildsOnlyChangedPartsInOrder) {
  TypeScript script(
      "type O = {a: String, b: Number, c: String}\ntype F = (a: String, b: String) -> Number\n"
      "type G = (a: String, b: Number, c: String) -> String\ntype U = Array<String> | Number | Null\n"
      "type K = {a: String, b: Array<String>}\ntype H = (a: String, b?: String) -> String");
  TypeArena& arena = script.resolver->typeArena();
  // A null answer means that the rule does not replace this part, and the walk goes on into its
  // components. Replacements are made in the script's own arena, where they live as long as the
  // types around them.
  const CorvTypeTraverse::Rule numberToBoolean = [&](const CorvType& part) -> const CorvType* {
    return part.is<NumberType>() ? arena.make<BooleanType>() : nullptr;
  };
  struct Case {
    const char* name;
    const char* mapped;
  };
  // In each type Number stands at a different place: a middle property, a return type, a middle
  // parameter and a middle union member. The unchanged neighbours on either side would show a
  // wrong order or a lost part.
  const Case cases[] = {
      {"O", "{a: String, b: Boolean, c: String}"},
      {"F", "(a: String, b: String) -> Boolean"},
      {"G", "(a: String, b: Boolean, c: String) -> String"},
      {"U", "Array<String> | Boolean | Null"},
  };
  for (const Case& c : cases) {
    const CorvType* mapped = CorvTypeTraverse::treeMap(&script.declared(c.name), numberToBoolean, arena);
    EXPECT_NE(mapped, &script.declared(c.name)) << c.name;
    EXPECT_EQ(mapped->toString(false, false), c.mapped) << c.name;
  }
  for (const char* unchanged : {"K", "H"}) {
    // K and H hold no Number, so the address of the declaration itself must come back. An equal
    // rebuilt copy would not do.
    EXPECT_EQ(CorvTypeTraverse::treeMap(&script.declared(unchanged), numberToBoolean, arena), &script.declared(unchanged))
        << unchanged;
  }
}

// A walk for some kinds passes over a part that holds none of them (the kinds a type holds are its
// own and its parts'); a plain reference may stand for a type parameter, a dynamic return for any kind.
TEST(CorvTypeTraverseTest, WalksForSomeKindsPassOverPartsThatHoldNone) {
  TypeScript script("type O = {a: {b: String}, c: Number | Null}\ntype G<T> = {a: {b: String}, v: T}");
  TypeArena& arena = script.resolver->typeArena();
  const CorvType& object = script.declared("O");
  // This is {b: String}, the value of a. It holds a String but neither a union nor a type
  // parameter, so it is the part that a narrowed walk can skip.
  const auto* plain = object.as<ObjectType>()->properties().front()->value();
  EXPECT_FALSE(plain->mayHold(kindBit(TypeKind::Union) | kindBit(TypeKind::TypeParameter)));
  EXPECT_TRUE(plain->mayHold(kindBit(TypeKind::String)));
  EXPECT_TRUE(object.mayHold(kindBit(TypeKind::Union)));
  EXPECT_EQ(arena.make<DynamicReturnType>(std::vector<FunctionTypeParameter>{}, nullptr)->heldKinds(), kAllTypeKinds);

  int offered = 0;
  // Replaces nothing and counts the parts it is offered, so the count measures how far a walk
  // went.
  const CorvTypeTraverse::Rule count = [&](const CorvType&) -> const CorvType* {
    ++offered;
    return nullptr;
  };
  // The union sits in property c, so the object has to be entered, but the value of a can be
  // passed over. The full walk below must offer more parts than this one.
  EXPECT_EQ(CorvTypeTraverse::treeMap(&object, count, arena, false, kindBit(TypeKind::Union)), &object);
  const int throughUnions = offered;
  offered = 0;
  CorvTypeTraverse::treeMap(&object, count, arena);
  EXPECT_LT(throughUnions, offered);
  offered = 0;
  CorvTypeTraverse::shallowCollectAll(&object, [&](const CorvType&) { ++offered; }, kindBit(TypeKind::Union));
  // Collecting with the same kinds offers exactly as many parts as mapping did, so both walks skip
  // by the same rule.
  EXPECT_EQ(offered, throughUnions);

  const CorvType& generic = script.declared("G");
  EXPECT_TRUE(CorvTypeTraverse::containsTypeParameter(generic));
  // `v: T` is a plain reference to the parameter: it holds no parameter of its own, yet is entered.
  const CorvType* value = generic.as<ObjectType>()->properties().back()->value();
  ASSERT_TRUE(value->is<SimpleReferenceType>());
  EXPECT_FALSE(value->mayHold(kindBit(TypeKind::TypeParameter)));
  // The kinds held by v would let a walk pass over it. T is found only because plain references
  // are entered regardless.
  EXPECT_EQ(TypeHelper::collectTypeParameters(generic).size(), 1U);
}

TEST(CorvTypeTraverseTest, EqualsWithIsOrderSensitiveAndComparesLiterals) {
  TypeScript script(
      "type U1 = String | Number\ntype U2 = Number | String\ntype O1 = {a: String, b: Number}\n"
      "type O2 = {b: Number, a: String}\ntype N1 = 1\ntype N2 = 1.0\ntype F1 = (a: String) -> Number\n"
      "type F2 = (b: String) -> Number");
  TypeHelper helper(script.resolver->typeArena());
  auto equal = [&](const char* l, const char* r) {
    auto g = answeringGuard(true);
    return CorvTypeTraverse::equalsWith(script.declared(l), script.declared(r), g, helper);
  };
  EXPECT_FALSE(equal("U1", "U2"));
  EXPECT_FALSE(equal("O1", "O2"));
  EXPECT_FALSE(equal("N1", "N2"));
  EXPECT_TRUE(equal("F1", "F2"));  // parameter names take no part
}

// The change test compares type parameters by their lower bounds; the sub-graph cache's comparison
// also by name and upper bound, here inside arrays of them.
TEST(CorvTypeTraverseTest, WholeParametersAlsoCompareNamesAndUpperBounds) {
  TypeArena arena;
  TypeHelper helper(arena);
  const CorvType* number = arena.make<NumberType>();
  const auto* t = arena.make<TypeParameter>("T");
  const auto* tNumber = arena.make<TypeParameter>("T", number);
  // The expected answer of the Whole comparison. The default comparison has no column, because it
  // must hold for every row.
  struct Case {
    const CorvType* left;
    const CorvType* right;
    bool whole;
  };
  // The first row is equal although the instance id 7 is on one side only and the two bounds are
  // separate Number instances, so ids do not count and bounds are compared by structure.
  const Case cases[] = {
      {tNumber, arena.make<TypeParameter>("T", arena.make<NumberType>(), nullptr, 7), true},
      {tNumber, arena.make<TypeParameter>("T", arena.make<StringType>()), false},
      {tNumber, t, false},
      {t, arena.make<TypeParameter>("U"), false},
      {t, arena.make<TypeParameter>("T"), true},
  };
  for (const Case& c : cases) {
    const auto* left = arena.make<ArrayType>(c.left);
    const auto* right = arena.make<ArrayType>(c.right);
    auto lower = answeringGuard(true);
    // No row sets a lower bound, so this comparison finds no difference anywhere, not even between
    // T and U.
    EXPECT_TRUE(CorvTypeTraverse::equalsWith(*left, *right, lower, helper)) << c.right->toString();
    auto whole = answeringGuard(true);
    EXPECT_EQ(CorvTypeTraverse::equalsWith(*left, *right, whole, helper, CorvTypeTraverse::Parameters::Whole), c.whole)
        << c.right->toString();
  }
}

// The question is whether an object with at least one property is reachable through unions and
// references.
TEST(CorvTypeTraverseTest, RequiredMaterializeLooksForObjectsWithProperties) {
  struct Case {
    const char* type;
    bool expected;
  };
  // The empty object does not count. The search does not enter array elements or function
  // parameters, so those two rows are false despite the objects inside them. One fitting union
  // member is enough.
  const Case cases[] = {
      {"{a: String}", true},
      {"{}", false},
      {"Array<{a: String}>", false},
      {"String | {a: String}", true},
      {"(a: {b: String}) -> String", false},
      {"Number", false},
      {"R", true},  // type R = {next: R} | Null
      {"A", true},  // a recursive reference met again
  };
  for (const auto& c : cases) {
    // Each script declares R, A and B as well, so a row can name them as its whole type.
    TypeScript script(std::string("type R = {next: R} | Null\ntype A = B\ntype B = A\ntype T = ") + c.type);
    // Made anew for each script, because it works in the arena of that script's resolver.
    TypeHelper helper(script.resolver->typeArena());
    EXPECT_EQ(helper.requiredMaterialize(script.declared("T")), c.expected) << c.type;
  }
}

}  // namespace
}  // namespace corvane::ts
