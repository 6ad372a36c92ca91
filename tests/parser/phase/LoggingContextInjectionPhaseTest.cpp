/*
 * Runs the logging phase over compiled scripts and compares the printed tree with an expected one.
 * Each case gets a fresh engine with the core module, compiles a header and a body, and hands the
 * scope graph and its parsing context to the phase. The result is checked twice: by the text of
 * the tree and by whether the scope graph is still the same object.
 */
#include <gtest/gtest.h>

#include "parser/ast/structure/DocumentNode.h"
#include "parser/phase/LoggingContextInjectionPhase.h"
#include "support/AstSexpr.h"
#include "support/CoreModuleFixture.h"
#include "support/ScopeEngine.h"

namespace corvane::parser {
namespace {

using scope::testing::ScopeEngine;

TEST(LoggingContextInjectionPhaseTest, CoreLogCallsBecomeLogInternalWithTheirContext) {
  struct Case {
    const char* header;
    const char* body;
    const char* expected;
  };
  const char* script = "(: module \"script\")";  // the unit compiled
  const Case cases[] = {
      {"", "log(1)", "(call cv::Core::logInternal (obj MODULE) \"Info\" \"\" 1)"},
      {"", "logWarn(\"p\", 1)", "(call cv::Core::logInternal (obj MODULE) \"Warn\" \"p\" 1)"},
      {"", "logDebug(1)", "(call cv::Core::logInternal (obj MODULE) \"Debug\" \"\" 1)"},
      {"", "logWith(\"Error\", \"p\", 1)", "(call cv::Core::logInternal (obj MODULE) \"Error\" \"p\" 1)"},
      {"", "logWith(1)", "(call logWith 1)"},
      // Inside a `fun` (also in a lambda there) the nearest one names the function.
      {"fun f(x) = g((i) -> log(i))", "1",
       "FUN (call g (FunctionNode (FunctionParameters (FunctionParameter i)) (call cv::Core::logInternal (obj MODULE "
       "(: function \"f\")) \"Info\" \"\" i)))"},
      {"var v = (i) -> log(i)", "1",
       "VAR (FunctionNode (FunctionParameters (FunctionParameter i)) (call cv::Core::logInternal (obj MODULE) \"Info\" \"\" i))"},
      // Nested calls are both rewritten; the script's own log is left alone.
      {"", "log(log(1))",
       "(call cv::Core::logInternal (obj MODULE) \"Info\" \"\" (call cv::Core::logInternal (obj MODULE) \"Info\" \"\" 1))"},
      {"fun log(x) = x", "log(1)", "(call log 1)"},
      // A renamed import or a module prefix still reaches the core's log.
      {"import log as note from cv::Core", "note(1)", "(call cv::Core::logInternal (obj MODULE) \"Info\" \"\" 1)"},
      {"import cv::Core as C", "C::logError(1)", "(call cv::Core::logInternal (obj MODULE) \"Error\" \"\" 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    ScopeEngine engine;
    engine.module(testing::kCoreModuleName, testing::kCoreModuleFixture);
    ScopeGraphResult scoped =
        engine.script(std::string("%cv 2.0\nimport * from cv::Core\n") + c.header + "\n---\n" + c.body);
    ParsingContext& context = scoped.scope()->parsingContext();
    auto phase = std::make_shared<LoggingContextInjectionPhase>();
    ScopeGraphResult after = phase->call(scoped, context).getResult();
    auto* document = static_cast<DocumentNode*>(after.astNode());
    std::string text = testgrammar::sexpr(document->root());
    std::string expected = c.expected;
    // The four-character prefix picks the tree to print: FUN and VAR cases hold their call in the
    // header, so the header is printed and the prefix cut off.
    if (expected.rfind("FUN ", 0) == 0 || expected.rfind("VAR ", 0) == 0) {
      text = testgrammar::sexpr(document->header());
      expected = expected.substr(4);
    }
    // The loop ends because the replacement has no MODULE in capitals; log(log(1)) takes two
    // rounds.
    for (std::size_t at; (at = expected.find("MODULE")) != std::string::npos;) expected.replace(at, 6, script);
    // A printed header also holds the import directives, so the expected text is looked up inside
    // it and the scope check below is skipped.
    if (text.rfind("(HeaderNode", 0) == 0) {
      EXPECT_NE(text.find(expected), std::string::npos) << text;
      continue;
    }
    EXPECT_EQ(text, expected);
    // The same scope graph comes back exactly when no call was rewritten, as for logWith(1) or a
    // script's own log.
    EXPECT_EQ(after.scope() == scoped.scope(), text.find("logInternal") == std::string::npos);
  }
}

}  // namespace
}  // namespace corvane::parser
