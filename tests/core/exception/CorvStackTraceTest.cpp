#include <gtest/gtest.h>

#include <string>

#include "core/exception/ExecutionException.h"
#include "core/exception/OptionExceptions.h"
#include "model/values/Value.h"
#include "runtime/exception/ScriptExceptions.h"

namespace corvane::core {
namespace {

parser::CorvLocationRef at(std::int32_t line, std::int32_t column, const char* resource = nullptr) {
  const parser::ResourceIdentifier name = resource ? parser::ResourceIdentifier(resource) : parser::ResourceIdentifier::anonymous();
  return parser::CorvLocation::make(parser::NoSourcePosition::make(line * 100 + column, line, column),
                                    parser::NoSourcePosition::make(line * 100 + column + 1, line, column + 1), name);
}

std::string line(const char* function, std::int32_t l, std::int32_t c) {
  return std::string("  at ") + function + " (line: " + std::to_string(l) + ", column: " + std::to_string(c) + ")";
}

TEST(CorvStackTraceTest, FramesReadFromTheInnermostCallOutward) {
  runtime::NotImplementedYetException error(at(3, 7));
  EXPECT_EQ(error.messageSuffix(), "\nTrace:\n" + line("main", 3, 7));
  error.addCallToStacktrace(at(9, 1), "f");
  error.addCallToStacktrace(at(12, 2), "g");
  EXPECT_EQ(error.messageSuffix(), "\nTrace:\n" + line("f", 3, 7) + "\n" + line("g", 9, 1) + "\n" + line("main", 12, 2));
  // Asking again gives the same text; recording only grows.
  EXPECT_EQ(error.messageSuffix(), error.messageSuffix());
  EXPECT_EQ(error.corvStacktrace().entries().size(), 5u);

  // A module resource prefixes the function; the copy of an error keeps its calls.
  runtime::NotImplementedYetException inModule(at(3, 7, "cv::core::Strings"));
  inModule.addCallToStacktrace(at(5, 1), "upper");
  runtime::NotImplementedYetException copy(inModule);
  EXPECT_EQ(copy.messageSuffix(), "\nTrace:\n  at cv::core::Strings::upper (line: 3, column: 7)\n" + line("main", 5, 1));

  // The module that defines a function names its frame, wherever the frame's place lies (a
  // built-in failing at its argument, in the caller's script); the outermost frame keeps the
  // place's resource.
  runtime::NotImplementedYetException atArgument(at(5, 9, "scripts::Caller"));
  atArgument.addCallToStacktrace(at(5, 1, "scripts::Caller"), "readUrl", parser::ResourceIdentifier("cv::Core"));
  atArgument.addCallToStacktrace(at(7, 2, "scripts::Main"), "run", parser::ResourceIdentifier::anonymous());
  EXPECT_EQ(atArgument.messageSuffix(), "\nTrace:\n  at cv::Core::readUrl (line: 5, column: 9)\n" + line("run", 5, 1) +
                                            "\n  at scripts::Main::main (line: 7, column: 2)");
}

TEST(CorvStackTraceTest, OnlyRepeatsOfTheInnermostFrameFold) {
  // Forty recursive calls that fail away from the recursive call site: nothing folds, and only
  // fifteen lines are shown.
  runtime::NotImplementedYetException deep(at(2, 3));
  for (int i = 0; i < 39; ++i) deep.addCallToStacktrace(at(4, 5), "f");
  deep.addCallToStacktrace(at(8, 1), "f");
  const auto frames = deep.corvStacktrace().buildStackTrace();
  ASSERT_EQ(frames.size(), 41u);
  EXPECT_EQ(CorvStackTrace::compactStacktrace(frames).size(), 41u);
  const std::string trace = deep.messageSuffix();
  EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 16);  // "\nTrace:\n" and 15 lines
  EXPECT_EQ(trace.substr(0, 8 + line("f", 2, 3).size() + 1), "\nTrace:\n" + line("f", 2, 3) + "\n");

  // Failing at the recursive call site itself: every repeat of the innermost frame folds into it,
  // wherever it appears.
  runtime::NotImplementedYetException recursive(at(4, 5));
  recursive.addCallToStacktrace(at(4, 5), "f");
  recursive.addCallToStacktrace(at(6, 1), "g");
  recursive.addCallToStacktrace(at(4, 5), "f");
  recursive.addCallToStacktrace(at(9, 9), "f");
  const auto folded = CorvStackTrace::compactStacktrace(recursive.corvStacktrace().buildStackTrace());
  ASSERT_EQ(folded.size(), 4u);  // (f, 4:5) twice, (g, 4:5), (f, 6:1), (main, 9:9)
  EXPECT_EQ(folded[0].callCount(), 2);
  EXPECT_EQ(folded[0].toString(), "  at 'f'         in (:4:5) <2 calls>");
  EXPECT_EQ(recursive.messageSuffix(),
            "\nTrace:\n" + line("f", 4, 5) + "\n" + line("g", 4, 5) + "\n" + line("f", 6, 1) + "\n" + line("main", 9, 9));
}

TEST(CorvStackTraceTest, FrameTexts) {
  CorvStackTraceElement main("main", at(2, 4));
  EXPECT_EQ(main.resourcePositionStyle(10), "  at 'main'      in (:2:4)");
  main.setCallCount(3);
  EXPECT_EQ(main.toString(), "  at 'main'      in (:2:4) <3 calls>");
  EXPECT_EQ(main.stringValueText(), "main (anonymous:2:4)");
  EXPECT_EQ(main.stringValue()->toString(), "main (anonymous:2:4)");
  CorvStackTraceElement longName("aVeryLongFunctionName", at(1, 1, "a::B"));
  EXPECT_EQ(longName.resourcePositionStyle(10), "  at 'aVeryLongFunctionName' in (a::B:1:1)");
  EXPECT_EQ(CorvStackTraceElement("main", parser::UnknownLocation::ref()).lineColumnStyle(), "  at main (Unknown)");
  // Equality looks at name and location only.
  CorvStackTraceElement again("main", at(2, 4));
  EXPECT_TRUE(main == again);
  EXPECT_FALSE(main == CorvStackTraceElement("f", at(2, 4)));
}

TEST(CorvStackTraceTest, PlacesThatAreNoSourceSpanGiveNoFirstFrame) {
  // A data position gives no first frame: the first recorded call names no frame of its own.
  class Data final : public LocatedExecutionException {
   public:
    Data() : LocatedExecutionException(parser::SimpleLocation::make("row 2")) {}
    std::string message() const override { return "bad row"; }
  };
  Data error;
  EXPECT_EQ(error.getMessage(), "bad row");
  error.addCallToStacktrace(at(5, 1), "read");
  EXPECT_EQ(error.messageSuffix(), "\nTrace:\n" + line("main", 5, 1));
}

TEST(CorvStackTraceTest, NoEngineStackIsCapturedByDefault) {
  EXPECT_FALSE(ExecutionException::fillStacktraceEnabled());
  EXPECT_TRUE(runtime::NotImplementedYetException(at(1, 1)).nativeStackTrace().empty());
}

}  // namespace
}  // namespace corvane::core
