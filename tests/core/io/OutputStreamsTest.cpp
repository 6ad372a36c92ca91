/*
 * Checks the in-memory output streams, the size limit put around an output, and the chunked copy
 * from a source to a sink. The growing stream and the pieced stream are driven alike: the same
 * bytes go to the stream under test and to an expected vector, and the two are compared at the
 * end. The pieced stream is also read back through the input it hands over, with more writes made
 * in between, so that a shared piece overwritten by mistake would show. The limit tests pass one
 * sink through several wrappers, so its final content tells which writes got through.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/exception/OutputFileSizeExceeded.h"
#include "core/io/ByteArraySeekableStream.h"
#include "core/io/FastByteArrayOutputStream.h"
#include "core/io/OutputStreamWrapper.h"
#include "core/io/PiecedBytes.h"
#include "io/IOHelper.h"
#include "support/TestContexts.h"
#include "support/TestStreams.h"

namespace corvane::core {
namespace {

// Each call makes a new service, so no two streams in these tests share a pool. The 8192 is the
// buffer size that the capacity and piece boundary checks below count on.
Ref<MemoryService> memory() { return makeRef<PooledDirectMemoryService>(64, 1, 8192, false); }

// A write that doesn't fit takes the larger of twice the capacity and the size needed. The 8193rd
// byte turns 8192 into 16384, while 20000 bytes at once exceed that doubling and give exactly
// 20000.
TEST(FastByteArrayOutputStreamTest, GrowsByDoublingOrToTheMinimum) {
  auto out = makeRef<FastByteArrayOutputStream>(memory());
  EXPECT_EQ(out->capacity(), 8192);
  for (int i = 0; i < 8193; ++i) out->write(i);
  EXPECT_EQ(out->capacity(), 16384);
  EXPECT_EQ(out->size(), 8193);
  // A byte write keeps the low 8 bits of its int: 8192 is 0x2000, so the last byte is 0.
  EXPECT_EQ(out->toByteArray()[8192], static_cast<std::uint8_t>(8192));

  auto wide = makeRef<FastByteArrayOutputStream>(memory());
  wide->write(std::vector<std::uint8_t>(20000, 7));
  EXPECT_EQ(wide->capacity(), 20000);
  wide->write(std::span<const std::uint8_t>());
  EXPECT_EQ(wide->size(), 20000);
  wide->close();
  // Close doesn't end this stream: a later write is still appended after the 20000 bytes.
  wide->write('x');
  EXPECT_EQ(wide->size(), 20001);

  // Bytes and spans across several growths keep every byte written, in order.
  auto mixed = makeRef<FastByteArrayOutputStream>(memory());
  std::vector<std::uint8_t> expected;
  // Pieces stay under 1000 bytes, so doubling is enough at each growth: 8192, 16384, 32768, 65536,
  // then 131072 for the 70000 bytes and a little more.
  for (int i = 0; expected.size() < 70000; ++i) {
    if (i % 3 == 0) {
      mixed->write(i);
      expected.push_back(static_cast<std::uint8_t>(i));
    } else {
      const std::vector<std::uint8_t> piece(static_cast<std::size_t>(i % 1000), static_cast<std::uint8_t>(i * 7));
      mixed->write(piece);
      expected.insert(expected.end(), piece.begin(), piece.end());
    }
  }
  EXPECT_EQ(mixed->capacity(), 131072);
  EXPECT_EQ(std::vector<std::uint8_t>(mixed->bytes().begin(), mixed->bytes().end()), expected);
  EXPECT_EQ(mixed->toByteArray(), expected);

  auto empty = makeRef<FastByteArrayOutputStream>(memory());
  EXPECT_TRUE(empty->toByteArray().empty());
  EXPECT_EQ(empty->size(), 0);
  empty->write(std::vector<std::uint8_t>{'o', 'k'});
  auto target = makeRef<FastByteArrayOutputStream>(memory());
  empty->writeTo(*target);
  EXPECT_EQ(target->toString(), "ok");
}

// Writes of every size across piece ends keep every byte in order; the stream handed over reads
// them whole, in ranges, byte by byte and from any offset, and keeps them whatever is written next.
TEST(PiecedByteArrayOutputStreamTest, HandsOverWhatWasWrittenAndNeverChangesIt) {
  struct Case {
    const char* name;
    std::vector<std::size_t> writes;  // sizes; 1 writes a single byte
  };
  const Case cases[] = {
      {"nothing", {}},
      {"a short output", {12}},
      {"within the first piece", {100, 1, 8000}},
      {"exactly the first piece", {8192}},
      {"one byte past it", {8192, 1}},
      {"one write over three pieces", {40000}},
      {"single bytes across an end", std::vector<std::size_t>(8200, 1)},
      {"mixed", {5000, 1, 7000, 1, 30000, 3, 70000}},
  };
  for (const Case& c : cases) {
    auto out = makeRef<PiecedByteArrayOutputStream>(memory());
    std::vector<std::uint8_t> expected;
    for (std::size_t i = 0; i < c.writes.size(); ++i) {
      // A size of 1 goes through the single-byte overload, which has its own way across a piece
      // end. The value i * 13 passes 255 and is cut to its low 8 bits on both sides.
      if (c.writes[i] == 1) {
        out->write(static_cast<int>(i * 13));
        expected.push_back(static_cast<std::uint8_t>(i * 13));
        continue;
      }
      const std::vector<std::uint8_t> piece = testing::randomBytes(c.writes[i], static_cast<std::uint32_t>(i));
      out->write(piece);
      expected.insert(expected.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(out->size(), static_cast<std::int64_t>(expected.size())) << c.name;
    EXPECT_EQ(out->toString(), std::string(expected.begin(), expected.end())) << c.name;
    auto target = makeRef<FastByteArrayOutputStream>(memory());
    out->writeTo(*target);
    EXPECT_EQ(target->toByteArray(), expected) << c.name;

    // The input is taken before the 9001 further bytes are written. As 9000 is more than the 8192
    // of the first piece, even the empty case writes across a piece end while the input is held.
    Ref<SeekableStream> in = out->toInputStream();
    out->write(std::vector<std::uint8_t>(9000, 0xee));
    out->write(0xef);
    EXPECT_EQ(in->size(), static_cast<std::int64_t>(expected.size())) << c.name;
    EXPECT_EQ(testing::readAll(*in), expected) << c.name;
    EXPECT_EQ(in->read(), -1) << c.name;
    std::vector<std::uint8_t> single;
    in->seek(0);
    // Bytes come back as 0 to 255, so a negative value can only be the end; a 0xff byte must not
    // be taken for it.
    for (int b; (b = in->read()) >= 0;) single.push_back(static_cast<std::uint8_t>(b));
    EXPECT_EQ(single, expected) << c.name;
    // The offsets 8191 and 8192 stand on either side of the first piece end. Those past a short
    // output are skipped, while one equal to its size is kept and must read as empty.
    for (const std::size_t from : {std::size_t{0}, std::size_t{8191}, std::size_t{8192}, expected.size() / 2}) {
      if (from > expected.size()) continue;
      in->seek(static_cast<std::int64_t>(from));
      EXPECT_EQ(testing::readAll(*in), std::vector<std::uint8_t>(expected.begin() + static_cast<std::ptrdiff_t>(from), expected.end()))
          << c.name << " from " << from;
    }
    EXPECT_EQ(in->toString(), std::string(expected.begin(), expected.end())) << c.name;

    Ref<SeekableStream> later = out->toInputStream();
    EXPECT_EQ(later->size(), static_cast<std::int64_t>(expected.size() + 9001)) << c.name;
    std::vector<std::uint8_t> all = testing::readAll(*later);
    // A fatal check, because the comparison and back() below would run outside a shorter vector.
    ASSERT_EQ(all.size(), expected.size() + 9001) << c.name;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), all.begin())) << c.name;
    EXPECT_EQ(all.back(), 0xef) << c.name;
  }
}

// The first piece is the memory service's whole buffer: handed over less than half full, the stream
// holds an array fitted to the bytes (a short text read as an input keeps no more); fuller, the piece
// itself, uncopied.
TEST(PiecedByteArrayOutputStreamTest, AShortOutputHandedOverHoldsAnArrayOfItsSize) {
  struct Case {
    std::size_t written;
    bool fitted;
  };
  // The limit is strict: 4095 bytes are less than half of 8192 and get a fitted array, 4096 are
  // exactly half and keep the piece.
  for (const Case c : {Case{0, true}, Case{12, true}, Case{4095, true}, Case{4096, false}, Case{8000, false}}) {
    auto out = makeRef<PiecedByteArrayOutputStream>(memory());
    out->write(std::vector<std::uint8_t>(c.written, 'x'));
    Ref<SeekableStream> in = out->toInputStream();
    const auto* held = core::dynCast<ByteArraySeekableStream>(in.get());
    ASSERT_NE(held, nullptr) << c.written;
    EXPECT_EQ(held->bytes()->size(), c.written);
    // The size is the same either way, so the capacity is what tells a fitted array from the piece
    // itself.
    EXPECT_EQ(held->bytes()->capacity(), c.fitted ? c.written : 8192u) << c.written;
  }
}

// Without a limit, or with a negative one, the wrapper step returns the sink itself, which the
// pointer comparison proves. Zero is a real limit, not a way to switch it off.
TEST(OutputStreamWrapperTest, LimitComesFromTheWorkingDirectorySettings) {
  testing::TestContext unlimited;
  auto sink = Ref<OutputStream>(makeRef<FastByteArrayOutputStream>(memory()));
  EXPECT_EQ(io::IOHelper::wrapOutputStream(sink, unlimited.settings).get(), sink.get());

  for (const char* negative : {"-5"}) {
    testing::TestContext context{{"com.ostrandel.cv.workingdirectory.max_output_buffer_size", negative}};
    EXPECT_EQ(io::IOHelper::wrapOutputStream(sink, context.settings).get(), sink.get());
  }
  testing::TestContext zero{{"com.ostrandel.cv.workingdirectory.max_output_buffer_size", "0"}};
  auto limitedToZero = io::IOHelper::wrapOutputStream(sink, zero.settings);
  // An empty write adds nothing to the count, so it passes even under a limit of zero; the first
  // byte fails.
  limitedToZero->write(std::span<const std::uint8_t>());
  EXPECT_THROW(limitedToZero->write('a'), OutputFileSizeExceeded);

  testing::TestContext ten{{"com.ostrandel.cv.workingdirectory.max_output_buffer_size", "10"}};
  auto limited = io::IOHelper::wrapOutputStream(sink, ten.settings);
  // The limit is inclusive: 4 + 6 = 10 bytes pass and the eleventh throws.
  limited->write(std::vector<std::uint8_t>(4, 'a'));
  limited->write(std::vector<std::uint8_t>(6, 'b'));
  try {
    limited->write('c');
    FAIL();
  } catch (const OutputFileSizeExceeded& e) {
    EXPECT_EQ(e.message(), "Error trying to write a file bigger than configured size of: 10 bytes");
  }
  // The sink is shared by both limited wrappers, so this also shows that the refused 'a' and 'c'
  // were stopped before reaching it.
  EXPECT_EQ(dynamic_cast<FastByteArrayOutputStream&>(*sink).toString(), "aaaabbbbbb");
}

TEST(IOHelperTest, CopyLargeCopiesEveryChunk) {
  class CountingSink final : public OutputStream {
   public:
    // Recorded as a chunk of 1, so a copy that fell back to single bytes would show in the list.
    void write(int) override { chunks.push_back(1); }
    void write(std::span<const std::uint8_t> bytes) override { chunks.push_back(bytes.size()); }
    std::vector<std::size_t> chunks;
  };
  // The chunk bound of 100000 is above the scratch size, so the scratch sets the chunks: 5000 =
  // 2048 + 2048 + 904.
  testing::ChunkedSource source(testing::randomBytes(5000, 1), 100000);
  CountingSink sink;
  std::vector<std::uint8_t> scratch(2048);
  EXPECT_EQ(io::IOHelper::copyLarge(source, sink, scratch), 5000);
  EXPECT_EQ(sink.chunks, (std::vector<std::size_t>{2048, 2048, 904}));
  testing::ChunkedSource empty({});
  // An empty source counts as 0 bytes copied; the end marker of the read doesn't leak out as -1.
  EXPECT_EQ(io::IOHelper::copyLarge(empty, sink, scratch), 0);
}

}  // namespace
}  // namespace corvane::core
