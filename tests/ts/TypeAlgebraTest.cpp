#include <gtest/gtest.h>

#include <string>

#include "ts/TypeFixture.h"
#include "ts/TypeHelper.h"

namespace corvane::ts {
namespace {

using testing::TypeScript;

// The intersection and union tables: the header declares L and R (intersection) or the members
// M1, M2, M3 (unify).
TEST(TypeAlgebraTest, IntersectionsFollowTheRulesInOrder) {
  struct Case {
    const char* left;
    const char* right;
    const char* expected;
  };
  const Case cases[] = {
      {"String", "Any", "String"},
      {"Nothing", "Any", "Nothing"},
      {"Any", "Number", "Number"},
      {"\"a\"", "\"a\"", "\"a\""},
      {"\"a\"", "\"b\"", "Nothing"},
      {"\"a\"", "String", "\"a\""},
      {"1.0", "1", "1"},
      {"true", "false", "Nothing"},
      {"String", "Number", "Nothing"},
      {"Array<String>", "Array<Number>", "Array<Nothing>"},
      {"{a: String}", "{b: Number}", "{a: String, b: Number}"},
      {"{b: String}", "{a: Number, b: String}", "{a: Number, b*: String}"},
      {"{| a: String |}", "{a: String}", "{ a*: String }"},
      {"String | Number", "Number | Boolean", "Number"},
      {"(a: String) -> Number", "(b: Any) -> String", "(a: String) -> Number | String"},
      {"(a: String) -> Number", "(a: Number) -> Number", "Nothing"},
      {"Date", "Date", "Date"},
      {"Date", "Time", "Nothing"},
  };
  for (const auto& c : cases) {
    TypeScript script(std::string("type L = ") + c.left + "\ntype R = " + c.right);
    TypeHelper helper(script.resolver->typeArena());
    TypeArena& arena = script.resolver->typeArena();
    const CorvType* result =
        helper.resolveIntersection(Types{script.declared("L").cloneType(arena), script.declared("R").cloneType(arena)});
    EXPECT_EQ(result->toString(false, false), c.expected) << c.left << " & " << c.right;
  }
}

TEST(TypeAlgebraTest, RecursiveReferencesIntersectOncePerPair) {
  TypeScript script("type A = {n?: A, v: String}\ntype B = {n?: B, w: Number}\ntype X = Y\ntype Y = X");
  TypeHelper helper(script.resolver->typeArena());
  const CorvType* both = helper.resolveIntersection(Types{&script.declared("A"), &script.declared("B")});
  ASSERT_TRUE(both->is<ObjectType>());
  EXPECT_EQ(both->as<ObjectType>()->properties().size(), 3u);
  const CorvType* cyclic = helper.resolveIntersection(Types{&script.declared("X"), &script.declared("X")});
  EXPECT_TRUE(cyclic->is<IntersectionType>());
}

TEST(TypeAlgebraTest, UnifyFlattensAndKeepsTheLastOfCoveringMembers) {
  TypeArena arena;
  TypeHelper helper(arena);
  const auto* string = arena.make<StringType>();
  const auto* number = arena.make<NumberType>();
  EXPECT_TRUE(helper.unify({})->is<AnyType>());
  EXPECT_EQ(helper.unify({string, arena.make<NothingType>()}), string);
  EXPECT_TRUE(helper.unify({string, arena.make<AnyType>(), number})->is<AnyType>());
  EXPECT_EQ(helper.unify({arena.make<StringType>("a"), arena.make<UnionType>(Types{number, string})})->toString(false, false),
            "Number | String");
  EXPECT_EQ(helper.simplify(*arena.make<ArrayType>(arena.make<UnionType>(Types{string, arena.make<UnionType>(Types{number})})))
                ->toString(false, false),
            "Array<String | Number>");
}

TEST(TypeAlgebraTest, MergedPropertiesSortByLocaleFreeLowerCase) {
  TypeScript script("type L = {b: String, \"İx\": Number, A: Boolean}\ntype R = {a: String}");
  TypeHelper helper(script.resolver->typeArena());
  const auto* l = script.declared("L").as<ObjectType>();
  const auto* r = script.declared("R").as<ObjectType>();
  std::string keys;
  for (const auto* property : helper.intersectProperties(l->properties(), r->properties())) {
    keys += property->getKeyName() + ",";
  }
  EXPECT_EQ(keys, "A,a,b,İx,");
}

}  // namespace
}  // namespace corvane::ts
