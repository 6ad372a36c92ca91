/*
 * Tests splitting a binary into lines and writing lines to a binary, with attention to when the
 * work happens. Reading rejects a bad charset at the call but decodes while the lines are walked;
 * writing returns a binary whose bytes are encoded when first needed. The fixture's helpers
 * convert between C++ strings and binaries, and rendering a result as text is what forces the
 * walk. The last test interrupts that walk repeatedly and resumes it on the same value.
 */
#include "runtime/core/functions/binary/LinesFunctionValues.h"

#include <gtest/gtest.h>

#include "core/exception/ExecutionException.h"
#include "core/io/DefaultSeekableStream.h"
#include "model/ServiceManager.h"
#include "module/option/SharedOptions.h"
#include "module/reader/TimeLimitPoll.h"
#include "model/values/BinaryValue.h"
#include "runtime/core/exception/BuiltInExceptions.h"
#include "runtime/core/functions/binary/IteratorSeekableInputStream.h"
#include "support/CutsAtChecks.h"
#include "support/NativeCallbacks.h"
#include "support/TempDirectory.h"
#include "support/TestStreams.h"
#include "support/ValueFixtures.h"

namespace corvane::runtime {
namespace {

using Bytes = std::vector<std::uint8_t>;

class LinesFunctionValuesTest : public testing::ValueTest {
 protected:
  static model::ValueRef binary(const std::string& bytes) {
    return model::BinaryValues::apply(std::make_shared<const Bytes>(bytes.begin(), bytes.end()));
  }
  // Both calls the function and walks its lines, so an exception from here may come from either.
  // Tests that need to tell them apart make the call themselves.
  std::string linesOf(const std::string& bytes, const char* charset = "UTF-8") {
    return testing::valueText(ReadLinesFunctionValue::instance()->call(binary(bytes), str(charset), ctx()), ctx());
  }
  // Only creates the binary; bytesOf() is what makes it encode.
  model::ValueRef written(std::vector<model::ValueRef> lines, const char* charset = "UTF-8") {
    return WriteLinesFunctionValue::instance()->call(array(std::move(lines)), str(charset), ctx());
  }
  std::string bytesOf(const model::ValueRef& binary) {
    const Bytes bytes = model::BinaryValues::getBytes(*binary, false, ctx());
    return std::string(bytes.begin(), bytes.end());
  }
};

TEST_F(LinesFunctionValuesTest, LineEnds) {
  // LF, CR and CRLF each end a line, and CRLF counts once. An end at the very end opens no further
  // line, so "a\r\rb\r" has three lines and "\n" has a single empty one, while empty input has
  // none.
  const std::pair<std::string, std::string> cases[] = {
      {"Line 1\nLine 2\nLine 3\nLine 4\nLine 5\n", R"(["Line 1", "Line 2", "Line 3", "Line 4", "Line 5"])"},
      {"a\r\nb\r\n", R"(["a", "b"])"},
      {"a\rb", R"(["a", "b"])"},
      {"a\n\nb", R"(["a", "", "b"])"},
      {"a\r\rb\r", R"(["a", "", "b"])"},
      {"", "[]"},
      {"\n", R"([""])"},
      {"\xC3\xA9t\xC3\xA9", R"(["été"])"},
  };
  for (const auto& [bytes, lines] : cases) EXPECT_EQ(linesOf(bytes), lines) << bytes;
}

TEST_F(LinesFunctionValuesTest, CharsetFailures) {
  try {
    linesOf("a", "nope");
    FAIL();
  } catch (const ReadLinesExecutionException& e) {
    // A well-formed name that nobody provides is "Unsupported"; the name with a space below is
    // "Illegal". Both arrive wrapped with the same lead-in.
    EXPECT_EQ(e.message(), "Exception while reading lines. Caused by: Unsupported Charset: `nope`.");
  }
  try {
    linesOf("a", "no pe");
    FAIL();
  } catch (const ReadLinesExecutionException& e) {
    EXPECT_EQ(e.message(), "Exception while reading lines. Caused by: Illegal Charset: `no pe`.");
  }
  // Writing checks the charset during the call too, but its exception is not wrapped as the
  // reader's is.
  EXPECT_THROW(written({str("a")}, "nope"), module::UnsupportedCharsetException);
  // Malformed bytes fail the walk of the lines, not the call.
  const std::pair<std::string, const char*> malformed[] = {
      {"ok\n\xFF\n", "UTF-8"}, {"ok\n\xC3\xA9", "US-ASCII"}, {std::string("\0o\0k\0", 5), "UTF-16BE"}};
  // The cases are a byte that UTF-8 does not allow, bytes above 127 in US-ASCII, and five bytes of
  // UTF-16BE that end in half a unit. The last needs its explicit length because it contains zero
  // bytes.
  for (const auto& [bytes, charset] : malformed) {
    // Kept outside the EXPECT_THROW, so a decoder that failed this early would fail the test.
    const model::ValueRef lines = ReadLinesFunctionValue::instance()->call(binary(bytes), str(charset), ctx());
    EXPECT_THROW(testing::valueText(lines, ctx()), platform::MalformedInputError) << charset;
  }
}

TEST_F(LinesFunctionValuesTest, WrittenLinesEachEndWithALineFeed) {
  EXPECT_EQ(bytesOf(written({str("first"), str("second")})), "first\nsecond\n");
  EXPECT_EQ(bytesOf(written({})), "");
  EXPECT_EQ(bytesOf(written({str("")})), "\n");
  // Items that are not strings are converted to text before encoding.
  EXPECT_EQ(bytesOf(written({num(1), dec("2.5")})), "1\n2.5\n");
  // One encoder for the whole content: a byte-order mark only at its start.
  const model::ValueRef utf16 = written({str("a"), str("b")}, "UTF-16");
  // Two bytes of mark plus four characters (a, LF, b, LF) of two bytes each. An encoder per line
  // would write a second mark and give 12.
  EXPECT_EQ(bytesOf(utf16).size(), 10u);
  EXPECT_EQ(testing::valueText(ReadLinesFunctionValue::instance()->call(utf16, str("UTF-16"), ctx()), ctx()),
            R"(["a", "b"])");
}

TEST_F(LinesFunctionValuesTest, AWrittenBinaryIsEncodedOnceOnFirstNeedAndReadsTheSameEveryTime) {
  // The object cannot be written as a line, so this content fails once it is encoded, after a good
  // first line.
  const model::ValueRef lines = array({str("x"), object({})});
  const model::ValueRef failing = WriteLinesFunctionValue::instance()->call(lines, str("UTF-8"), ctx());
  // The call above succeeded; the failure appears only now, when the bytes are asked for.
  EXPECT_ANY_THROW(bytesOf(failing));

  const model::ValueRef binary = written({str("one"), str("two")});
  EXPECT_EQ(bytesOf(binary), "one\ntwo\n");
  // The lines come from an iterator that can be walked once, so the second reading has to be
  // served from bytes already encoded.
  EXPECT_EQ(bytesOf(binary), "one\ntwo\n");
  const model::BinaryRef stream = binary->evaluate(ctx()).as<model::BinaryRef>();
  std::uint8_t first[3];
  EXPECT_EQ(stream->read(std::span(first)), 3);
  // Asking for the size, 8 for "one\ntwo\n", must not move the position: it is still 3 below, and
  // the next byte is the line feed after "one".
  EXPECT_EQ(stream->size(), 8);
  EXPECT_EQ(stream->position(), 3);
  EXPECT_EQ(stream->read(), '\n');
}

TEST_F(LinesFunctionValuesTest, SeekingToTheStartOfAFreshStreamEncodesNothing) {
  IteratorSeekableInputStream stream(array({str("a")})->evaluate(ctx()).as<model::ArraySeqRef>()->toIterator(),
                                     platform::Charset::utf8(), ctx());
  // The stream is already at 0, so nothing needs encoding. The size below does need it, as it is
  // known only once the lines are encoded.
  stream.seek(0);
  EXPECT_FALSE(stream.started());
  EXPECT_EQ(stream.size(), 2);
  EXPECT_TRUE(stream.started());
  stream.close();
}

// The lines of a binary pulled from a read-once source under a run's time limit that cuts the pulls
// again and again (its clock is its checks), read on after each cut as a module's kept lines are:
// no line loses a character, none is lost.
TEST_F(LinesFunctionValuesTest, LinesReadOnAfterTheTimeLimitCutsThemLoseNothing) {
  testing::TempDirectory directory;  // (the bytes past the allotment go to a buffer file)
  std::string content;
  // About 2.3 million bytes, far more than the 65536 the stream is given below, so the content
  // cannot stay within that allotment.
  for (int i = 0; i < 200000; ++i) content += "line " + std::to_string(i) + "\n";
  const auto limit = makeRef<testing::CutsAtChecks>(3);
  auto& services = *context.manager;
  auto kept = makeRef<core::DefaultSeekableStream>(
      Ref<core::InputStream>(makeRef<testing::ChunkedSource>(Bytes(content.begin(), content.end()), 8192)),
      services.memoryService(), services.fileSystemService(), 65536,
      core::SourceDrainLimits(module::TimeLimitPoll(limit), -1, ""));
  // Called once, outside the loop, so that all retries continue on the same lines value with what
  // it has already read.
  const model::ValueRef lines = ReadLinesFunctionValue::instance()->call(
      model::BinaryValues::apply(Ref<core::InputStream>(kept), {}, nullptr, ctx()), str("UTF-8"), ctx());
  model::ValueRef read;
  // The bound turns a walk that makes no progress into a failed assertion instead of an endless
  // loop.
  for (int cut = 0; cut < 500 && !read; ++cut) {
    try {
      // Assigned only when the walk completes; a cut throws first, leaves read null and sends the
      // loop round again.
      read = lines->materialize(ctx());
    } catch (const core::ExecutionTimeOutException&) {
    }
  }
  ASSERT_NE(read, nullptr);
  // Guards the test itself: without a fair number of cuts, the checks below would prove nothing
  // about resuming.
  EXPECT_GT(limit->cuts(), 10);
  const model::ArraySeqRef seq = read->evaluate(ctx()).as<model::ArraySeqRef>();
  ASSERT_EQ(seq->size(), 200000);
  std::size_t characters = 0;
  // The 1 stands for the line feed removed from each line. The content is ASCII, so characters
  // equal bytes and the sum must match the content's size exactly.
  for (auto it = seq->toIterator(); it->hasNext();) characters += it->next()->evaluate(ctx()).asText()->text().size() + 1;
  EXPECT_EQ(characters, content.size());
  // The totals alone would miss lines that had traded characters or places; this looks at one line
  // far into the content.
  EXPECT_EQ(testing::valueText(seq->apply(123456, ctx()), ctx()), "\"line 123456\"");
  kept->close();
}

}  // namespace
}  // namespace corvane::runtime
