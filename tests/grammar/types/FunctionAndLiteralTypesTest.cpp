/*
 * Parses type expressions and compares their printed trees for function types and literal types.
 * Texts that are not such types compare as "failed". Spans are checked on types placed behind "X
 * &", so that a start at zero cannot hide an offset error.
 */
#include "grammar/Types.h"

#include <gtest/gtest.h>

#include "grammar/types/TypeRun.h"
#include "parser/ast/types/FunctionTypeNode.h"
#include "parser/ast/types/UnionTypeNode.h"

// Function types and literal types.

namespace corvane::grammar {
namespace {

using testgrammar::spanOf;
using testgrammar::TypeRun;
using testgrammar::expectTypeTrees;
using testgrammar::typeTreeOf;

TEST(FunctionAndLiteralTypesTest, FunctionTypes) {
  // The arrow groups to the right, and the return type takes everything after it: "() -> A | B"
  // returns the union and is not itself a member of one. Parameters may be bare types or named
  // ones, with the "?" directly after the name.
  expectTypeTrees({
      {"() -> String", "(-> String)"},
      {"(String, Number) -> Boolean", "(-> String Number Boolean)"},
      {"(a: String, b?: Number) -> Boolean", "(-> (a String) (b? Number) Boolean)"},
      {"( a : String ) -> Boolean", "(-> (a String) Boolean)"},
      {"(a: String) -> (b: String) -> Boolean", "(-> (a String) (-> (b String) Boolean))"},
      {"(f: (String) -> Number) -> Number", "(-> (f (-> String Number)) Number)"},
      {"(x) -> String {format: \"x\"}", "(-> x String{format: \"x\"})"},
      {"(a: String | Null) -> A & B", "(-> (a (| String Null)) (& A B))"},
      {"() -> A | B", "(-> (| A B))"},
      // A qualified type name is a parameter's type, not a name and ":".
      {"(cv::Foo) -> Bar", "(-> cv::Foo Bar)"},
      {"(a: cv::Foo) -> Bar", "(-> (a cv::Foo) Bar)"},
      // Not function types.
      {"(a ?: String) -> Boolean", "failed"},
      {"(a:) -> String", "failed"},
      {"(a: String,) -> Boolean", "failed"},
      {"(a: String) ->", "failed"},
      {"(a: String) - > B", "failed"},
  });

  TypeRun run("X & (a: String, b?: N) -> R {m: 1}");
  ASSERT_TRUE(run.ok());
  const auto* fn = dynamic_cast<parser::FunctionTypeNode*>(testgrammar::memberOf(run.node(), 1));
  ASSERT_NE(fn, nullptr);
  // Member 0 is X, so the function is member 1. It starts at the parenthesis, index 4, and reaches
  // through the schema of its return type, whose closing brace is at 33.
  EXPECT_EQ(spanOf(*fn), "[4, 34)");
  EXPECT_EQ(spanOf(*fn->args()[0]), "[5, 14)");
  EXPECT_EQ(spanOf(*fn->args()[1]), "[16, 21)");
  EXPECT_EQ(fn->asSchema(), nullptr);  // the return type took it
  EXPECT_TRUE(fn->args()[1]->optional());
}

TEST(FunctionAndLiteralTypesTest, LiteralTypes) {
  expectTypeTrees({
      {"\"GET\" | \"POST\"", "(| (lit \"GET\") (lit \"POST\"))"},
      {"'GET'", "(lit \"GET\")"},
      {"true", "(lit true)"},
      {"false | 1", "(| (lit false) (lit 1))"},
      {"-1", "(lit -1)"},
      {"2.5", "(lit 2.5)"},
      {"1e3", "(lit 1e3)"},
      {"\"abc\" {format: \"x\"}", "(lit \"abc\"){format: \"x\"}"},
      {"- 1", "failed"},
      {"null", "failed"},
  });
  // Checks just that the text survives, leaving the printed form of a backtick literal open.
  EXPECT_NE(typeTreeOf("`GET`").find("GET"), std::string::npos);
  EXPECT_NE(typeTreeOf("\"a $(x) b\""), "failed");

  TypeRun located("X & -1.5 {a: 1}");
  ASSERT_TRUE(located.ok());
  // The span starts at the minus sign, index 4, and includes the schema that ends at index 14. The
  // sign must touch the digits, as "- 1" is refused above.
  EXPECT_EQ(spanOf(*testgrammar::memberOf(located.node(), 1)), "[4, 15)");
}

}  // namespace
}  // namespace corvane::grammar
