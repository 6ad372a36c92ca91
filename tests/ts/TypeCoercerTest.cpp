#include "ts/TypeCoercer.h"

#include <gtest/gtest.h>

#include <string>

#include "ts/TypeFixture.h"
#include "ts/TypeHelper.h"

namespace corvane::ts {
namespace {

using testing::TypeScript;

// The coercion table as data: the header declares E (expected) and A (actual); the answer's text,
// "none" when no coercion applies, "same" when the answer is the actual type itself and
// "expected" when it is the expected type itself.
TEST(TypeCoercerTest, CoercionAnswersByTheRulesInOrder) {
  struct Case {
    const char* expected;
    const char* actual;
    const char* answer;
  };
  const Case cases[] = {
      {"String", "\"abc\"", "same"},
      {"Boolean", "\"TRUE\"", "true"},
      {"Boolean", "\"yes\"", "none"},
      {"true", "\"false\"", "none"},
      {"true", "String", "Boolean"},
      {"String", "true", "\"true\""},
      {"\"TRUE\"", "true", "none"},
      {"\"true\"", "true", "\"true\""},
      {"String", "42", "\"42\""},
      {"\"42.0\"", "42", "none"},
      {"1", "\"1.0\"", "1"},
      {"Number", "\"1.0\"", "1.0"},
      {"Number", "\"abc\"", "none"},
      {"1", "1.0", "none"},
      {"Number | Boolean", "\"true\"", "true"},
      {"Number", "String | {a: String}", "Number"},
      {"Number", "Null | {a: String}", "none"},
      {"Array<String>", "Range", "Array<String>"},
      // Items of Any coerce as Any does, also nested; other items do not.
      {"Array<Number>", "Array<Any>", "Array<Number>"},
      {"Array<Array<String>>", "Array<Array<Any>>", "Array<Array<String>>"},
      {"Array<Number>", "Array<Array<Any>>", "none"},
      {"Array<Number>", "Array<String>", "none"},
      {"Array<Number>", "Array<\"1\">", "none"},
      {"{a: String}", "{}", "expected"},
      {"{a: String}", "{| |}", "none"},
      {"{a: String}", "{b: String}", "none"},
      {"String", "Null", "none"},
      {"Null", "String", "none"},
      {"Nothing", "String", "none"},
      {"(a: String) -> String", "String", "none"},
      {"DateTime", "Number", "DateTime"},
      {"DateTime", "TimeZone", "none"},
      {"Date", "Number", "none"},
      {"Date", "String", "Date"},
      {"LocalTime", "Time", "LocalTime"},
      {"TimeZone", "DateTime", "TimeZone"},
      {"Period", "String", "Period"},
      {"Binary", "Number", "Binary"},
      {"Regex", "String", "Regex"},
      {"Type", "String", "Type<Any>"},
      {"Uri", "\"urn:a\"", "Uri"},
      {"String", "Any", "expected"},
      {"Any", "Number", "same"},
      {"String", "Date", "String"},
      {"\"x\"", "Date", "\"x\""},
      {"Key", "\"a\"", "Key"},
      {"Number", "Key", "Number"},
  };
  for (const auto& c : cases) {
    TypeScript script(std::string("type E = ") + c.expected + "\ntype A = " + c.actual);
    TypeHelper helper(script.resolver->typeArena());
    const CorvType& expected = script.declared("E");
    const CorvType& actual = script.declared("A");
    const CorvType* answer = TypeCoercer::coerce(helper, expected, actual);
    std::string text = !answer ? "none" : answer == &actual ? "same" : answer == &expected ? "expected"
                                                                                          : answer->toString(false, false);
    EXPECT_EQ(text, c.answer) << c.actual << " to " << c.expected;
  }
}

// An object coerces to an object type only when it is empty and open: other members, members of
// another type and a closed empty object give no answer, also through unions; a call's argument
// meets the same rule.
TEST(TypeCoercerTest, OnlyAnEmptyOpenObjectCoercesToAnObjectType) {
  struct Case {
    const char* expected;
    const char* actual;
  };
  const Case cases[] = {
      {"{| precision?: Number |}", "{| precision: 3, scale: 10 |}"},
      {"{| precision?: Number |}", "{| precision: \"4\" |}"},
      {"{ _ ?: String }", "{| p: 5 |}"},
      {"{ _ ?: String }", "{| p: 1, q: 2, p: 3 |}"},
      {"{a: String}", "{| |}"},
      {"{a: String} | Null", "{b: Number}"},
      {"{a: String}", "{b: Number} | Boolean"},
      {"{a: String}", "String"},
      {"Array<{a: String}>", "Array<{b: Number}>"},
  };
  for (const auto& c : cases) {
    TypeScript script(std::string("type E = ") + c.expected + "\ntype A = " + c.actual);
    TypeHelper helper(script.resolver->typeArena());
    EXPECT_EQ(TypeCoercer::coerce(helper, script.declared("E"), script.declared("A")), nullptr)
        << c.actual << " to " << c.expected;
  }
  // A type parameter whose object bound does not take the object answers the object itself.
  TypeScript script("type O = {a: String}\ntype A = {b: Number}");
  TypeArena& arena = script.resolver->typeArena();
  TypeHelper helper(arena);
  const auto* bounded = arena.make<TypeParameter>("T", &script.declared("O"));
  EXPECT_EQ(TypeCoercer::coerce(helper, *bounded, script.declared("A")), &script.declared("A"));
}

TEST(TypeCoercerTest, TypeParametersNamespacesAndReferenceCycles) {
  TypeScript script(
      "type S = String\ntype P = {prefix: \"ns0\", uri: \"urn\"}\ntype Q = {prefix: Number, uri: String}\n"
      "type X = Y\ntype Y = X\ntype T = String | T");
  TypeArena& arena = script.resolver->typeArena();
  TypeHelper helper(arena);
  const auto* number = arena.make<NumberType>("1");
  const auto* free = arena.make<TypeParameter>("T");
  const auto* bounded = arena.make<TypeParameter>("B", arena.make<BooleanType>());
  EXPECT_EQ(TypeCoercer::coerce(helper, *free, *number), number);
  EXPECT_EQ(TypeCoercer::coerce(helper, *bounded, *number), number);
  const auto* nsType = arena.make<NamespaceType>(nullptr, arena.make<UriType>("urn"));
  EXPECT_EQ(TypeCoercer::coerce(helper, script.declared("S"), *nsType)->toString(false, false), "\"urn\"");
  EXPECT_EQ(TypeCoercer::coerce(helper, *arena.make<ObjectType>(), *nsType)->toString(false, false),
            "{prefix: String, uri: String}");
  const CorvType* ns = TypeCoercer::coerce(helper, *arena.make<NamespaceType>(), script.declared("P"));
  ASSERT_TRUE(ns && ns->is<NamespaceType>());
  EXPECT_EQ(*ns->as<NamespaceType>()->ns()->value(), "urn");
  EXPECT_EQ(TypeCoercer::coerce(helper, *arena.make<NamespaceType>(), script.declared("Q")), nullptr);
  // Cycles of references end (a cycle of aliases is assignable both ways: the answer is the
  // actual type); a self-referencing union answers for its members that have an answer.
  EXPECT_EQ(TypeCoercer::coerce(helper, *number, script.declared("X")), &script.declared("X"));
  const auto* string = arena.make<StringType>();
  EXPECT_EQ(TypeCoercer::coerce(helper, script.declared("X"), *string), string);
  EXPECT_EQ(TypeCoercer::coerce(helper, *arena.make<NumberType>(), script.declared("T"))->toString(false, false),
            "Number");
}

}  // namespace
}  // namespace corvane::ts
