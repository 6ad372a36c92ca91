// Functions called once per item by the collection built-ins: a call starts from the frame of an
// earlier call when nothing kept that frame, and a callback's index is made only when the
// function's body names the parameter it is bound to.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TranslatedScript.h"
#include "interpreted/node/structure/function/FunctionNodes.h"
#include "interpreted/node/structure/function/FunctionParameterNode.h"

namespace corvane::interpreted {
namespace {

using CallbackCallsTest = TranslatedScriptTest;

TEST_F(CallbackCallsTest, EveryCallSeesItsOwnBindingsWhateverKeepsTheFrames) {
  struct Case {
    const char* declarations;
    const char* body;
    const char* output;
  };
  const Case cases[] = {
      // Functions and lazy results made in a call keep that call's frame.
      {"", "([1, 2, 3] map (x) -> () -> x) map $()", "[1,2,3]"},
      {"", "[1, 2, 3] map (x) -> ([x, x] map (y) -> x + y)", "[[2,2],[4,4],[6,6]]"},
      {"", "[1, 2] map (x) -> {a: x, b: [x] map (y) -> y * x}", R"([{"a":1,"b":[1]},{"a":2,"b":[4]}])"},
      // Recursion inside a callback: the inner calls find no frame to reuse.
      {"fun sum(n) = if (n <= 0) 0 else n + sum(n - 1)\n", "[3, 4, 0] map sum($)", "[6,10,0]"},
      {"fun sum(n) = if (n <= 0) 0 else n + sum(n - 1)\n", "map([3, 4, 0], sum)", "[6,10,0]"},
      // A callback calling another callback of the same function.
      {"fun twice(x) = x * 2\n", "[[1, 2], [3]] map (xs) -> map(xs, twice)", "[[2,4],[6]]"},
      // Locals of one call are gone in the next.
      {"", "[1, 2] map (x) -> do { var y = x * 10 --- y + x }", "[11,22]"},
      {"", "[1, 2, 3] filter (x) -> do { var big = x > 1 --- big }", "[2,3]"},
      // Criteria called twice per comparison, with the frame of the previous call each time.
      {"", "[3, 1, 2] orderBy (x) -> do { var k = -x --- k }", "[3,2,1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::shared_ptr<InterpretedExecutable> executable = compile(c.declarations, c.body);
    ASSERT_TRUE(executable);
    EXPECT_EQ(runCompact(*executable), c.output);
    // A second run of the same executable: its functions' kept frames belong to the first run.
    EXPECT_EQ(runCompact(*executable), c.output);
  }
}

TEST_F(CallbackCallsTest, AModuleFunctionAsCallbackInSeveralRuns) {
  pipeline_.module("mylib::Twice", "%cv 2.0\nfun twice(x) = x * 2\nfun pairs(xs) = xs map (x, i) -> [i, twice(x)]\n");
  std::shared_ptr<InterpretedExecutable> executable =
      compile("import * from mylib::Twice\n", "{a: map([1, 2], twice), b: pairs([5, 6])}");
  ASSERT_TRUE(executable);
  for (int run = 0; run < 3; ++run) EXPECT_EQ(runCompact(*executable), R"({"a":[2,4],"b":[[0,10],[1,12]]})");
}

TEST_F(CallbackCallsTest, AParameterIsMarkedUnreadOnlyWhenNothingInTheBodyNamesIt) {
  struct Case {
    const char* body;
    std::vector<bool> read;
  };
  const Case cases[] = {
      {"(v, i) -> v", {true, false}},
      {"(v, i) -> i", {false, true}},
      {"(v, i) -> v.i", {true, false}},
      {"(v, i) -> [v] map (w) -> i", {true, true}},
      {"(v, i) -> \"$(i)\"", {false, true}},
      // A shadowing name counts as a read.
      {"(v, i) -> do { var i = 5 --- i }", {false, true}},
      // Typed parameters and parameters with defaults stay as they are.
      {"(v, i: Number) -> v", {true, true}},
      {"(v, i = 1) -> v", {true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::shared_ptr<InterpretedExecutable> executable = compile("", c.body);
    ASSERT_TRUE(executable);
    const auto* function = dynamic_cast<const FunctionDeclaration*>(&document(*executable).body());
    ASSERT_NE(function, nullptr);
    ASSERT_EQ(function->params().size(), c.read.size());
    for (std::size_t i = 0; i < c.read.size(); ++i) EXPECT_EQ(!function->params()[i]->unread(), c.read[i]) << i;
  }
}

TEST_F(CallbackCallsTest, ABuiltInHandsTheIndexToEveryCallbackThatReadsIt) {
  struct Case {
    const char* body;
    const char* output;
  };
  const Case cases[] = {
      {"[10, 20] map (v, i) -> i", "[0,1]"},
      {"[10, 20] map (v, i) -> v", "[10,20]"},
      {"[10, 20] map $$ + $", "[10,21]"},
      {"[5, 6, 7] filter $$ > 0", "[6,7]"},
      {"[3, 1, 2] orderBy -$$", "[2,1,3]"},
      {"[5, 6] groupBy $$", R"({"0":[5],"1":[6]})"},
      {"[1, 1, 2] distinctBy $$", "[1,1,2]"},
      {"{a: 1, b: 2} mapObject (v, k, i) -> {(k): i}", R"({"a":0,"b":1})"},
      {"{a: 1, b: 2} pluck (v, k, i) -> i", "[0,1]"},
      {"{a: 1, b: 2} filterObject (v, k, i) -> i > 0", R"({"b":2})"},
      {"[10, 20] map (v, i) -> [1] map (w) -> i", "[[0],[1]]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::shared_ptr<InterpretedExecutable> executable = compile("", c.body);
    ASSERT_TRUE(executable);
    EXPECT_EQ(runCompact(*executable), c.output);
  }
}

}  // namespace
}  // namespace corvane::interpreted
