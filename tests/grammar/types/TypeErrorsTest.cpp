/*
 * Checks how the type grammar fails: the kind of failure, the index it reports and what it says
 * was expected there. Each case gets its own TypeRun, so neither failures nor counters carry over.
 * The nesting tests build their texts from an opening and a closing piece repeated around one "X",
 * first far too deep, then at two moderate depths whose work is compared.
 */
#include "grammar/Types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "grammar/types/TypeRun.h"

// The failures of the type grammar: a second schema on a parenthesised type, what a report
// expects, and nesting that is too deep; and the cost of nesting.

namespace corvane::grammar {
namespace {

using testgrammar::TypeRun;

TEST(TypeErrorsTest, ASecondSchemaOnAParenthesisedTypeStopsWhereItStarts) {
  const std::string message = "Redefining schema for enclosed type expressions is not allowed.";
  struct Case {
    const char* text;
    std::uint32_t index;
  };
  // The index is that of the "{" of the second schema, counted in UTF-16 units. In the last text
  // the character between the quotes takes four bytes but two units, which gives 18 where a byte
  // count would give 20.
  for (const Case& c : {Case{"(String {a: 1}) {b: 2}", 16}, Case{"A | ((B) {a: 1})  {b: 2}", 18},
                        Case{"(A {a: 1}) /* c */ {b: 2}", 19}, Case{"'\xF0\x9F\x98\x80' | (A {a: 1}) {b: 2}", 18}}) {
    TypeRun run(c.text);
    ASSERT_FALSE(run.ok()) << c.text;
    EXPECT_EQ(run.failure()->kind, FailureKind::Fatal) << c.text;
    EXPECT_EQ(run.failure()->position.index, c.index) << c.text;
    EXPECT_EQ(run.failure()->expected, std::vector<std::string>{message}) << c.text;
  }
  // A type schema is no second schema.
  EXPECT_TRUE(TypeRun("(String {a: 1}) <~ {b: 2}").ok());
}

TEST(TypeErrorsTest, ReportsNameTheTypeForms) {
  TypeRun empty("");
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.failure()->kind, FailureKind::Syntax);
  ASSERT_FALSE(empty.failure()->expected.empty());
  EXPECT_EQ(empty.failure()->expected[0],
            "Type Expression. e.g: \nSimple: String\nUnion Type: String | Number\nObject: {a: Number}");

  struct Case {
    const char* text;
    std::uint32_t index;
    const char* expected;  // one of the items expected there
  };
  // The index may lie before the blanks that precede the wrong token: in "(a: String) =>" it is
  // 11, just after ")", though "=" stands at 12.
  const Case cases[] = {
      {"{a String}", 3, ":"},
      {"(a: String", 10, "parenEnd"},
      {"(a: String) =>", 11, "->"},
      {"{| a: String }", 13, "'|'"},
      {"String | ", 9, "intersectionType"},
  };
  for (const Case& c : cases) {
    TypeRun run(c.text);
    ASSERT_FALSE(run.ok()) << c.text;
    EXPECT_EQ(run.failure()->position.index, c.index) << c.text;
    const auto& expected = run.failure()->expected;
    // Other items may be expected at the same place, so the list is searched instead of compared.
    EXPECT_NE(std::find(expected.begin(), expected.end(), c.expected), expected.end())
        << c.text << ": " << testing::PrintToString(expected);
  }
}

TEST(TypeErrorsTest, DeepNestingFailsWithALocatedMessage) {
  struct Nest {
    const char* open;
    const char* close;
  };
  // Forms with an empty `close` nest to the right and need nothing to end them.
  const Nest nests[] = {{"(", ")"},        {"Array<", ">"}, {"{a: ", "}"},   {"(a: ", ") -> R"},
                        {"() -> ", ""},     {"A | (", ")"},  {"T {a: x as ", "}"}, {"{a @(x: ", "): R}"}};
  for (const Nest& n : nests) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += n.open;
    text += "X";
    for (int i = 0; i < 100000; ++i) text += n.close;
    TypeRun run(text);
    ASSERT_FALSE(run.ok()) << n.open;
    // The parse has to come back with a failure of its own at this depth instead of exhausting the
    // call stack.
    EXPECT_EQ(run.failure()->kind, FailureKind::TooDeep) << n.open;
    EXPECT_FALSE(run.failure()->message.empty()) << n.open;
    EXPECT_GT(run.failure()->position.index, 0u) << n.open;
  }
}

// Every nesting form costs time in proportion to its depth: no form is read again and again.
TEST(TypeErrorsTest, NestingCostsTimeInProportionToItsDepth) {
  struct Nest {
    const char* open;
    const char* close;
  };
  // The last three forms are left unclosed. Their parse may fail, so only the work done is looked
  // at, and giving up a level must not cause the levels inside it to be read again.
  const Nest nests[] = {{"(", ")"},         {"Array<", ">"},        {"{a: ", "}"},       {"(a: ", ") -> R"},
                        {"(", ") -> R"},    {"() -> ", ""},         {"A | (", ")"},      {"(A & ", ")"},
                        {"{(K): ", "}"},    {"{a @(x: ", "): R}"},  {"T {a: x as ", "}"}, {"Array<", ""},
                        {"(", ""},          {"(a: ", ""}};
  for (const Nest& n : nests) {
    std::uint64_t invocations[2] = {};
    // Depth 40 first, then 80. Rule invocations are counted instead of time, which makes the
    // result independent of the machine.
    for (int k = 0; k < 2; ++k) {
      std::string text;
      for (int i = 0; i < 40 * (k + 1); ++i) text += n.open;
      text += "X";
      for (int i = 0; i < 40 * (k + 1); ++i) text += n.close;
      TypeRun run(text);
      invocations[k] = run.grammar().ruleInvocations();
    }
    // Linear cost about doubles from depth 40 to 80: 1000 invocations may become at most just
    // under 2300. Quadratic cost would come near 4000, and reading each level twice would multiply
    // the count by 2 for every added level.
    EXPECT_LT(static_cast<double>(invocations[1]), 2.3 * static_cast<double>(invocations[0])) << n.open;
  }
}

}  // namespace
}  // namespace corvane::grammar
