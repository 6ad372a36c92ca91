// Blocks and self-call loops share their frame only when nothing they make can keep it for later:
// a do block runs inline (in the enclosing frame) and a loop reuses its frame across iterations
// unless a lambda, a lazy constructor, a type, an update or a match could read the frame after a
// later binding has overwritten it.

#include <gtest/gtest.h>

#include <string>

#include "TranslatedScript.h"
#include "interpreted/node/expressions/TailRecNodes.h"
#include "interpreted/node/structure/DoBlockNodes.h"

namespace corvane::interpreted {
namespace {

using FrameCaptureTranslationTest = TranslatedScriptTest;

TEST_F(FrameCaptureTranslationTest, ADoBlockRunsInlineOnlyWhenNothingInItCanKeepTheFrame) {
  struct Case {
    const char* declarations;
    const char* body;
    bool inlined;
    const char* output;
  };
  const Case cases[] = {
      {"", "do { var a = 1 --- a + 1 }", true, "2"},
      {"", "do { var a = 1 --- {b: a, c: [a]} }", true, R"({"b":1,"c":[1]})"},
      {"", "do { var a = 1 --- ((x) -> a)(0) }", false, "1"},
      {"", "do { var a = [1] --- [0 ~ a] }", false, "[0,1]"},
      {"", "do { var a = {b: 1} --- {(a)} }", false, R"({"b":1})"},
      {"", "do { var a = 1 --- a as String }", false, "\"1\""},
      {"", "do { var a = 1 --- a match { case 1 -> \"one\" else -> \"other\" } }", false, "\"one\""},
      // Shadowing an enclosing name keeps a frame of the block's own, whatever its values.
      {"var a = 5\n", "do { var a = 1 --- a + 1 }", false, "2"},
      // Two sibling blocks declare one name, which is one slot: values that keep the frame must
      // keep each block's own binding.
      {"", "[do { var a = 1 --- () -> a }, do { var a = 2 --- () -> a }] map $()", false, "[1,2]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::shared_ptr<InterpretedExecutable> executable = compile(c.declarations, c.body);
    ASSERT_TRUE(executable);
    const ValueNode& body = document(*executable).body();
    if (std::string(c.body).starts_with("do")) {
      EXPECT_EQ(dynamic_cast<const InlineDoBlockNode*>(&body) != nullptr, c.inlined);
      EXPECT_EQ(dynamic_cast<const DoBlockNode*>(&body) != nullptr, !c.inlined);
    }
    EXPECT_EQ(runCompact(*executable), c.output);
  }
}

TEST_F(FrameCaptureTranslationTest, ASelfCallLoopCopiesItsFrameOnlyWhenTheBodyCanKeepIt) {
  struct Case {
    const char* declarations;
    const char* body;
    bool freshFrames;
    const char* output;
  };
  const Case cases[] = {
      {"fun loop(n, acc) = if (n == 0) acc else loop(n - 1, acc + n)\n", "loop(100000, 0)", false, "5000050000"},
      {"fun loop(n, fs) = if (n == 0) fs else loop(n - 1, fs ++ [() -> n])\n", "loop(3, []) map $()", true,
       "[3,2,1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declarations);
    std::shared_ptr<InterpretedExecutable> executable = compile(c.declarations, c.body);
    ASSERT_TRUE(executable);
    const auto* loop = dynamic_cast<const TailRecFunctionBodyNode*>(&functionBody(*executable, "loop"));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->freshFrames(), c.freshFrames);
    EXPECT_EQ(runCompact(*executable), c.output);
  }
}

}  // namespace
}  // namespace corvane::interpreted
