/*
 * Parses short scripts from text and checks the outcome: one exactly worded and positioned message
 * on a syntax error, or a tree and no warnings on success. The control character escaping used in
 * such messages is also tested by itself.
 */
#include "parser/phase/ParsingPhase.h"

#include <gtest/gtest.h>

#include "parser/ast/structure/DocumentNode.h"
#include "parser/phase/CompilationChains.h"

namespace corvane::parser {
namespace {

struct Parsed {
  // Has to stay declared before the result: members are initialised in declaration order, and the
  // parse needs the context. Its identifier, not the resource's file name, is what errors report
  // as their resource.
  std::unique_ptr<ParsingContext> context = ParsingContext::apply(ResourceIdentifier("test::Script"), nullptr, nullptr);
  PhaseResult<ParsingResult> result;
  explicit Parsed(std::string text)
      : result(MappingParser::instance().parse(MappingParser::instance().parsingPhase(),
                                               sdk::DefaultCorvResource::make("file:/test.cvl", std::move(text)),
                                               *context)) {}
};

TEST(ParsingPhaseTest, ASyntaxErrorIsOneMessageAtTheEnginesPosition) {
  struct Case {
    const char* text;
    const char* message;
    // The index counts from 0 over the whole text, header included; line and column count from 1.
    std::int32_t index, line, column;
  };
  const Case cases[] = {
      {"%cv 2.0\n---\n{a: ", "Unexpected end of input, expected `}` or ',' for the object expression. (line 3, column 5):\n",
       16, 3, 5},
      {"%cv 2.0\n---\n|2020\t|", "Invalid input '\\t', expected '-', Time<'T'HH:mm:ss> or | (line 3, column 6):\n", 17,
       3, 6},
      // The supplementary character counts two columns.
      {"%cv 2.0\n---\n\"\xF0\x9F\x98\x80\" ++ )", "Invalid input ')', expected end of input (line 3, column 9):\n", 20,
       3, 9},
      {"%cv 2.0\n---\n1 +\x01",
       "Invalid input '\\u0001', expected ???, !, not, using or if (line 3, column 4):\n",
       15, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Parsed p(c.text);
    EXPECT_FALSE(p.result.hasResult());
    ASSERT_EQ(p.result.errorMessages().size(), 1u);
    const MessageEntry& error = p.result.errorMessages().front();
    EXPECT_EQ(error.message->kind(), "InvalidSyntaxMessage");
    EXPECT_EQ(error.message->message(), c.message);
    const PositionRef start = error.location->startPosition();
    EXPECT_EQ(start->index(), c.index);
    EXPECT_EQ(start->line(), c.line);
    EXPECT_EQ(start->column(), c.column);
    EXPECT_EQ(error.location->resourceName(), ResourceIdentifier("test::Script"));
    // The error is also in the requester's collector, and only once.
    EXPECT_EQ(p.context->messageCollector().errorMessages().size(), 1u);
  }
  Parsed end("%cv 2.0\n---\n{a: ");
  // The source of a position is the text of its line alone, without the header lines.
  EXPECT_EQ(end.result.errorMessages().front().location->startPosition()->source(), "{a: ");
}

TEST(ParsingPhaseTest, EscapesControlCharactersAndTheEndMarker) {
  std::string out;
  // 0xFFFF stands for the end of input and becomes EOI. Control characters without a short escape,
  // such as 0x1F and 0x85, become four-digit escapes, while 0x1F600 is written as UTF-8.
  for (char32_t c : {U'\t', U'\r', U'\n', char32_t{0xFFFF}, char32_t{0x1F}, char32_t{0x85}, U'x', char32_t{0x1F600}})
    ParsingPhase::appendEscaped(out, c);
  EXPECT_EQ(out, "\\t\\r\\nEOI\\u001f\\u0085x\xF0\x9F\x98\x80");
}

TEST(ParsingPhaseTest, ASuccessfulParseReportsNothingAndComparesByInputAndTree) {
  Parsed a("%cv 2.0\n---\n{a: 1}");
  Parsed b("%cv 2.0\n---\n{a: 1}");
  ASSERT_TRUE(a.result.isSuccessful());
  EXPECT_TRUE(a.context->messageCollector().warningMessages().empty());
  EXPECT_NE(dynamic_cast<DocumentNode*>(a.result.getResult().astNode()), nullptr);
  // Two parses give separate trees, so the equality that follows must compare content and not
  // pointers.
  EXPECT_NE(a.result.getResult().astNode(), b.result.getResult().astNode());
  EXPECT_TRUE(a.result.getResult() == b.result.getResult());
}

}  // namespace
}  // namespace corvane::parser
