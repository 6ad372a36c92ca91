/*
 * Checks how text and raw bytes travel through the buffering writers and streams down to a target.
 * Most tests put a small buffer over an in-memory stream that logs what reaches it, then compare
 * piece sizes, content, flushes and closes. The first test instead runs megabytes through the
 * default target and reads them back. Handing buffered bytes down and flushing the target are
 * treated as separate effects, and so are asserted separately.
 */
#include "module/writer/BufferedOutput.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "core/Utf.h"
#include "core/exception/IOException.h"
#include "core/io/FileHelper.h"
#include "module/AutoPersistedOutputStream.h"
#include "module/writer/TargetProvider.h"
#include "support/TempDirectory.h"
#include "support/TestContexts.h"
#include "support/TestStreams.h"

namespace corvane::module {
namespace {

using testing::bytesOf;

using platform::Charset;

// Records every write it receives and its flushes and closes.
class RecordingStream final : public core::OutputStream {
 public:
  // Goes through the span overload, so a single byte is logged as a piece of size 1 and meets the
  // same closed check. The cast keeps the low 8 bits: 0x141 is stored as 0x41.
  void write(int byte) override {
    const auto b = static_cast<std::uint8_t>(byte);
    write(std::span<const std::uint8_t>(&b, 1));
  }
  void write(std::span<const std::uint8_t> bytes) override {
    if (closes > 0) throw core::IOException("Stream closed");
    writes.push_back(bytes.size());
    content.insert(content.end(), bytes.begin(), bytes.end());
  }
  void flush() override { ++flushes; }
  // Counts repeated calls instead of ignoring them, so a writer that passes a second close on
  // shows up as 2.
  void close() override { ++closes; }

  std::vector<std::size_t> writes;
  std::vector<std::uint8_t> content;
  int flushes = 0;
  int closes = 0;
};


// 3 MB of text and raw bytes through a SmartWriter into the engine's own target, which moves to a
// buffer file on the way: what is read back is byte for byte what was written, in order, with
// pairs split across writes encoded whole.
TEST(BufferedOutputTest, MixedTextAndBytesReadBackExactly) {
  testing::TempDirectory directory;
  for (const Charset* charset : {&Charset::utf8(), &Charset::utf16le()}) {
    SCOPED_TRACE(charset->name());
    testing::TestContext context;
    auto target = TargetProvider::apply({});
    auto out = target->asOutputStream(*context.context);
    SmartWriter writer(out, *charset, 8192);

    std::vector<std::uint8_t> expected;
    // Text is encoded as one run between raw pieces, not per write, so a pair split over two
    // writes is encoded here as one character.
    std::u16string pendingText;  // text not yet encoded into expected
    auto text = [&](std::u16string_view piece) {
      pendingText += piece;
      writer.write(piece);
    };
    auto raw = [&](std::span<const std::uint8_t> piece) {
      // Raw bytes would otherwise land between the halves of a pair. The low half goes through
      // text(), so the writer and the expectation both receive it.
      if (!pendingText.empty() && core::isHighSurrogate(pendingText.back())) text(u"\xDE00");  // pairs stay whole
      charset->encodeAppend(pendingText, expected);
      pendingText.clear();
      expected.insert(expected.end(), piece.begin(), piece.end());
      writer.write(piece);
    };
    std::mt19937 random(11);
    const std::u16string samples[] = {u"{\"k\": \"value\"}", u"caf\u00E9 \u4E2D\u6587", u"\xD83D", u"\xDE00",
                                      std::u16string(9000, u'x'), u","};
    // Doubling the length is exact for UTF-16 pairs and plain characters but only an estimate for
    // UTF-8; it merely bounds the loop, and the last step may overshoot 3,000,000.
    while (expected.size() + pendingText.size() * 2 < 3'000'000) {
      switch (random() % 4) {
        case 0:
        case 1: text(samples[random() % std::size(samples)]); break;
        case 2: writer.write(u'\n'), pendingText += u'\n'; break;
        default: {
          const auto bytes = testing::randomBytes(1 + random() % 20000, static_cast<std::uint32_t>(random()));
          raw(bytes);
        }
      }
    }
    // Encodes the text left since the last raw piece. It may end in a lone high half, which the
    // writer has to settle on close.
    charset->encodeAppend(pendingText, expected);
    writer.close();
    auto persisted = refCast<DefaultAutoPersistedOutputStream>(out);
    ASSERT_TRUE(persisted);
    EXPECT_TRUE(persisted->persisted());
    auto in = persisted->toInputStream(*context.context);
    EXPECT_EQ(testing::readAll(*in), expected);
    in->close();
  }
  // Comes after the loop, when the streams of both rounds have been released, so a file left
  // behind by either charset is caught below.
  core::FileHelper::shutdownDeleter();
  EXPECT_TRUE(directory.files().empty());
  EXPECT_TRUE(directory.heldFiles().empty());
}

TEST(BufferedOutputTest, SmartWriterKeepsTheOrderOfTextAndBytes) {
  auto target = makeRef<RecordingStream>();
  SmartWriter writer(target, Charset::utf8(), 16);
  writer.write(u"ab");
  EXPECT_FALSE(writer.mixedMode());
  writer.write(bytesOf("\x01\x02"));
  EXPECT_TRUE(writer.mixedMode());
  writer.write(u"\u00E9");
  writer.flush();
  EXPECT_EQ(target->content, bytesOf("ab\x01\x02\xC3\xA9"));

  auto textOnly = makeRef<RecordingStream>();
  SmartWriter plain(textOnly, Charset::utf8(), 16);
  // 40 characters exceed the buffer of 16, so this covers text longer than the buffer without any
  // raw bytes.
  plain.write(std::u16string(40, u'y'));
  plain.flushBuffer();
  EXPECT_FALSE(plain.mixedMode());
  EXPECT_EQ(textOnly->flushes, 0);
  plain.close();
  EXPECT_EQ(textOnly->content.size(), 40u);
  EXPECT_EQ(textOnly->closes, 1);
}

// With text, raw bytes, both or neither: the same bytes, flushes and one close reach the target
// (an encoder is made only for text), and the closed writer refuses what comes after.
TEST(BufferedOutputTest, SmartWriterClosesAlikeWithOrWithoutText) {
  struct Case {
    std::u16string_view text;
    std::string_view bytes;
    std::string_view content;
    int flushes;
  };
  // The explicit flush accounts for one flush in each row. Rows with raw bytes expect two more,
  // and the closes add none to the text-only or empty rows.
  for (const Case& c : {Case{u"", "", "", 1}, Case{u"ab", "", "ab", 1}, Case{u"", "\x01\x02", "\x01\x02", 3},
                        Case{u"ab", "\x01\x02", "ab\x01\x02", 3}}) {
    auto target = makeRef<RecordingStream>();
    SmartWriter writer(target, Charset::utf8(), 16);
    if (!c.text.empty()) writer.write(c.text);
    if (!c.bytes.empty()) writer.write(bytesOf(c.bytes));
    writer.flush();
    writer.close();
    writer.close();
    EXPECT_EQ(target->content, bytesOf(c.content)) << c.content;
    EXPECT_EQ(target->flushes, c.flushes) << c.content;
    EXPECT_EQ(target->closes, 1) << c.content;
    // Either call may throw: the block does not fix whether the refusal comes at the write or at
    // the flush.
    EXPECT_THROW(
        {
          writer.write(u"x");
          writer.flush();
        },
        core::IOException)
        << c.content;
  }
  EXPECT_THROW(SmartWriter(Ref<core::OutputStream>(), Charset::utf8(), 16), std::invalid_argument);
  EXPECT_THROW(SmartWriter(makeRef<RecordingStream>(), Charset::utf8(), -1), std::invalid_argument);
}

// The buffer grows as bytes are kept; the pieces that reach the stream below are those of a buffer
// of its full size from the start (0: a single byte).
TEST(BufferedOutputTest, FlushBufferedStreamPassesOnThePiecesOfItsFullSize) {
  struct Case {
    std::vector<std::size_t> writes;
    std::vector<std::size_t> below;
  };
  // In the first row 100 + 100 + 100 + 1 + 400 = 701, and 300 more would pass 1000, so 701 goes
  // down alone. Then 300 + 600 = 900 gives way to 999, which leaves with the final flush. In the
  // second, 200 + 1 + 1 + 57 = 259 goes ahead of the 1000, which stays a piece of its own.
  for (const Case& c : {Case{{100, 100, 100, 0, 400, 300, 600, 999}, {701, 900, 999}},
                        Case{{200, 0, 0, 57, 1000, 10}, {259, 1000, 10}},
                        Case{{500, 499, 499, 2, 0, 0}, {500, 1000, 2}}}) {
    auto target = makeRef<RecordingStream>();
    auto stream = FlushBufferedOutputStream::apply(target, 1000);
    std::vector<std::uint8_t> written;
    for (const std::size_t n : c.writes) {
      if (n == 0) {
        written.push_back(static_cast<std::uint8_t>(written.size() * 7));
        stream->write(written.back());
        continue;
      }
      std::vector<std::uint8_t> bytes(n);
      // Each value is the byte's overall position times 7, modulo 256: position 200 gives 1400,
      // stored as 120. Neighbours differ, so lost or swapped bytes show. The insert must follow
      // this loop, since written.size() is the starting position.
      for (auto& b : bytes) b = static_cast<std::uint8_t>((written.size() + (&b - bytes.data())) * 7);
      written.insert(written.end(), bytes.begin(), bytes.end());
      stream->write(std::span<const std::uint8_t>(bytes));
    }
    stream->flush();
    EXPECT_EQ(target->writes, c.below);
    EXPECT_EQ(target->content, written);
  }
}

TEST(BufferedOutputTest, BufferedIOWriterHandsLongTextsDownWhole) {
  auto target = makeRef<RecordingStream>();
  auto writer = BufferedIOWriter::apply(target, Charset::utf8(), 4);
  writer->write(u"abc");  // 3 < 4: buffered
  writer->flushBuffer();
  EXPECT_EQ(target->content, bytesOf("abc"));
  writer->write(u"abc");
  writer->write(u"d");  // 3 + 1 is not below 4: the buffered text goes down first, then this one
  // The d has been handed down but has not reached the target yet; the next flushBuffer brings it
  // there.
  EXPECT_EQ(target->content, bytesOf("abcabc"));
  writer->flushBuffer();
  EXPECT_EQ(target->content, bytesOf("abcabcd"));
  EXPECT_EQ(target->flushes, 0);
  writer->write(u'e');
  writer->flush();
  EXPECT_EQ(target->flushes, 1);
  writer->close();
  writer->close();
  EXPECT_EQ(target->closes, 1);
  EXPECT_EQ(target->content, bytesOf("abcabcde"));
  // A try block is used because the message is checked as well as the type.
  try {
    writer->write(u"x");
    FAIL();
  } catch (const core::IOException& e) {
    EXPECT_STREQ(e.what(), "Stream closed");
  }
}

TEST(BufferedOutputTest, StreamEncoderBuffersBytesAndCompletesPairs) {
  auto target = makeRef<RecordingStream>();
  SStreamEncoder encoder(target, Charset::utf8(), 8);
  encoder.write(std::u16string(20, u'a'));
  // 20 ASCII characters make 20 bytes: two full pieces of 8 go down and 4 stay buffered.
  EXPECT_EQ(target->writes, (std::vector<std::size_t>{8, 8}));
  encoder.write(u"\xD83D");
  encoder.write(u"\xDE00");
  encoder.flushBuffer();
  EXPECT_EQ(target->flushes, 0);
  encoder.write(u"\xD83D");  // still pending at close: the replacement
  encoder.close();
  encoder.close();
  EXPECT_EQ(target->closes, 1);
  std::vector<std::uint8_t> expected(20, 'a');
  // The joined pair is U+1F600, four bytes in UTF-8, and the lone half becomes U+FFFD, three
  // bytes: 20 + 4 + 3 = 27 in all.
  for (auto b : bytesOf("\xF0\x9F\x98\x80\xEF\xBF\xBD")) expected.push_back(b);
  EXPECT_EQ(target->content, expected);
  // Even an empty text is refused once the encoder is closed.
  EXPECT_THROW(encoder.write(u""), core::IOException);
  EXPECT_THROW(encoder.flush(), core::IOException);
}

TEST(BufferedOutputTest, TargetsByKind) {
  testing::TempDirectory directory;
  testing::TestContext context;
  auto first = TargetProvider::apply({})->asOutputStream(*context.context);
  auto defaults = TargetProvider::apply(Ref<core::OutputStream>());
  EXPECT_TRUE(dynamic_cast<DefaultTargetProvider*>(defaults.get()));
  // The first stream is still held here, so its address cannot be reused and differing pointers do
  // mean two streams.
  EXPECT_NE(first.get(), defaults->asOutputStream(*context.context).get());

  auto stream = makeRef<RecordingStream>();
  auto fixed = TargetProvider::apply(Ref<core::OutputStream>(stream));
  EXPECT_EQ(fixed->asOutputStream(*context.context).get(), stream.get());

  const auto path = directory.path() / "out.txt";
  // The temporary stream closes at the end of this statement, so the old text is in the file
  // before the target opens it. Being longer than "new", it would leave a tail if the file were
  // not truncated.
  std::ofstream(path) << "previous content that is longer";
  auto file = TargetProvider::apply(path)->asOutputStream(*context.context);
  file->write(bytesOf("new"));
  file->close();
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
  // The parent directory does not exist, so opening the target fails instead of creating it.
  EXPECT_THROW(TargetProvider::apply(directory.path() / "missing" / "x")->asOutputStream(*context.context),
               core::IOException);
}

}  // namespace
}  // namespace corvane::module
