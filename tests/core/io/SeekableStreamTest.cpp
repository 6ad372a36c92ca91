#include "core/io/SeekableStream.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/RuntimeConfigProperties.h"
#include "core/exception/IOException.h"
#include "core/exception/OutputFileSizeExceeded.h"
#include "core/io/ByteArraySeekableStream.h"
#include "core/io/DefaultSeekableStream.h"
#include "core/io/FastByteArrayOutputStream.h"
#include "core/io/FileHelper.h"
#include "core/io/PiecedBytes.h"
#include "core/io/RandomAccessBytesOutputStream.h"
#include "core/io/RandomAccessBytesSeekableStream.h"
#include "core/io/SequenceSeekableStream.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/RandomAccessBytes.h"
#include "module/AutoPersistedOutputStream.h"
#include "module/ResourceManager.h"
#include "module/reader/TimeLimitPoll.h"
#include "module/writer/BytePipe.h"
#include "support/CapturedLog.h"
#include "support/CutsAtChecks.h"
#include "support/KindListChecks.h"
#include "support/TempDirectory.h"
#include "support/TestContexts.h"
#include "support/TestStreams.h"

namespace corvane::core {
namespace {

using testing::bytesOf;

using testing::readAll;

namespace fs = std::filesystem;
using testing::ChunkedSource;
using testing::randomBytes;



// A memory allotment (and window) of 16 bytes makes every stream part small.
class SeekableStreamTest : public ::testing::Test {
 protected:
  void TearDown() override {
    context.context->close();
    FileHelper::shutdownDeleter();
    EXPECT_TRUE(directory.files().empty());
    EXPECT_TRUE(directory.heldFiles().empty());
  }
  Ref<SeekableStream> defaultStream(Ref<ChunkedSource> source) {
    return SeekableStream::apply(Ref<InputStream>(std::move(source)), *context.context);
  }
  model::EvaluationContext& ctx() { return *context.context; }

  testing::TempDirectory directory;
  testing::TestContext context{{"com.ostrandel.cv.max_memory_allocation", "16"}};
};

TEST_F(SeekableStreamTest, ByteArrayStream) {
  ByteArraySeekableStream stream(bytesOf("abcde"));
  std::uint8_t out[10];
  stream.seek(5);
  EXPECT_EQ(stream.read(std::span<std::uint8_t>(out, 0)), -1);
  EXPECT_EQ(stream.read(), -1);
  stream.seek(2);
  EXPECT_EQ(stream.read(std::span<std::uint8_t>(out, 0)), 0);
  EXPECT_EQ(stream.read(out), 3);
  stream.seek(10);
  EXPECT_EQ(stream.read(), -1);
  EXPECT_EQ(stream.position(), 10);
  EXPECT_THROW(stream.seek(-1), IOException);
  stream.seek(3);
  auto spin = stream.spinOff(ctx());
  EXPECT_EQ(spin->position(), 0);
  EXPECT_EQ(spin->read(), 'a');
  EXPECT_EQ(stream.position(), 3);
  stream.close();
  EXPECT_EQ(stream.read(), 'd');  // closing marks it only
  EXPECT_THROW(stream.assertNotClosed(), IOException);
  EXPECT_EQ(stream.toString(), "abcde");
  EXPECT_FALSE(stream.requireClose());
  ByteArraySeekableStream high(std::vector<std::uint8_t>{0xFF});
  EXPECT_EQ(high.read(), 255);
}

TEST_F(SeekableStreamTest, SmallSourceStaysInMemory) {
  auto source = makeRef<ChunkedSource>(bytesOf("0123456789"));
  auto stream = defaultStream(source);
  EXPECT_EQ(stream->read(), '0');
  EXPECT_EQ(source->closes, 1);
  EXPECT_TRUE(stream->inMemoryStream());
  EXPECT_FALSE(stream->requireClose());
  EXPECT_TRUE(directory.files().empty());
  stream->seek(9);
  EXPECT_EQ(stream->read(), '9');
  EXPECT_EQ(stream->size(), 10);

  auto empty = defaultStream(makeRef<ChunkedSource>(std::vector<std::uint8_t>{}));
  EXPECT_EQ(empty->read(), -1);
  EXPECT_EQ(empty->size(), 0);
}

TEST_F(SeekableStreamTest, SourceOfExactlyTheAllotmentGoesToAFile) {
  auto content = randomBytes(16, 1);
  auto source = makeRef<ChunkedSource>(content, 5);
  auto stream = defaultStream(source);
  EXPECT_FALSE(stream->inMemoryStream());
  EXPECT_TRUE(directory.files().empty());  // the file has no name
  ASSERT_EQ(directory.heldFiles().size(), 1u);
  EXPECT_EQ(directory.heldFiles()[0].rfind("cv-buffer-input-", 0), 0u);
  EXPECT_EQ(stream->size(), 16);
  EXPECT_EQ(readAll(*stream), content);
  EXPECT_EQ(source->closes, 0);
  stream->close();
  EXPECT_EQ(source->closes, 1);
  stream->close();
  EXPECT_EQ(source->closes, 1);
  EXPECT_THROW(stream->read(), IOException);
  EXPECT_THROW(stream->seek(0), IOException);
}

TEST_F(SeekableStreamTest, PipeStreamPullsOnDemandAndKeepsThePosition) {
  auto content = randomBytes(100, 2);
  auto source = makeRef<ChunkedSource>(content, 7);
  auto stream = defaultStream(source);
  std::uint8_t out[10];
  stream->seek(20);
  EXPECT_EQ(stream->read(out), 10);
  EXPECT_TRUE(std::equal(out, out + 10, content.begin() + 20));
  EXPECT_EQ(stream->size(), 100);  // pulls the rest, keeps the position
  EXPECT_EQ(stream->read(), content[30]);
  stream->seek(2);
  EXPECT_EQ(stream->read(), content[2]);
  // A ranged read across windows fills the range; at the end it is short, then -1.
  stream->seek(10);
  EXPECT_EQ(stream->read(out), 10);
  EXPECT_TRUE(std::equal(out, out + 10, content.begin() + 10));
  stream->seek(96);
  EXPECT_EQ(stream->read(out), 4);
  EXPECT_EQ(stream->read(out), -1);
  EXPECT_EQ(stream->read(std::span<std::uint8_t>(out, 0)), 0);
}

// Pulled bytes are answered from a mapping of the buffer file, which follows later pulls; bytes
// not yet pulled are not, and the position stays where it was.
TEST_F(SeekableStreamTest, PipeStreamMapsThePulledBytes) {
  auto content = randomBytes(100, 4);
  auto stream = defaultStream(makeRef<ChunkedSource>(content, 7));
  stream->seek(30);
  ASSERT_EQ(stream->read(), content[30]);
  auto* collecting = core::cast<DefaultSeekableStream>(stream.get());
  auto* pipe = core::dynCast<RandomAccessBytesSeekableStream>(collecting->madeDelegate());
  ASSERT_NE(pipe, nullptr);
  const auto mapped = pipe->mappedBytes(3, 20);
  ASSERT_EQ(mapped.size(), 20u);
  EXPECT_TRUE(std::equal(mapped.begin(), mapped.end(), content.begin() + 3));
  EXPECT_TRUE(pipe->mappedBytes(90, 5).empty());
  EXPECT_EQ(stream->read(), content[31]);
  EXPECT_EQ(stream->size(), 100);
  const auto later = pipe->mappedBytes(90, 10);
  ASSERT_EQ(later.size(), 10u);
  EXPECT_TRUE(std::equal(later.begin(), later.end(), content.begin() + 90));
  EXPECT_TRUE(std::equal(mapped.begin(), mapped.end(), content.begin() + 3));  // the first mapping stays
  EXPECT_TRUE(pipe->mappedBytes(95, 10).empty());
  stream->close();
  EXPECT_TRUE(pipe->mappedBytes(3, 20).empty());
}

TEST_F(SeekableStreamTest, SeekBeyondThePulledBytesPullsUpToTheOffset) {
  auto content = randomBytes(200, 3);
  auto stream = defaultStream(makeRef<ChunkedSource>(content, 3));
  stream->seek(150);
  EXPECT_EQ(stream->read(), content[150]);
  stream->seek(40);
  EXPECT_EQ(readAll(*stream), std::vector<std::uint8_t>(content.begin() + 40, content.end()));
  stream->seek(500);  // beyond the content: at the end, nothing appended
  EXPECT_EQ(stream->read(), -1);
  EXPECT_EQ(stream->size(), 200);
  stream->seek(0);
  EXPECT_EQ(readAll(*stream), content);
}

// A source pulled past the bound of its buffer file fails, naming its input (when it has one); every
// later pull fails alike, so that no byte is skipped, and the bytes pulled before stay readable.
TEST_F(SeekableStreamTest, PullsPastTheInputBufferBoundFailAndStayFailed) {
  class NamedSource final : public InputStream {
   public:
    explicit NamedSource(std::vector<std::uint8_t> bytes) : source_(makeRef<ChunkedSource>(std::move(bytes), 7)) {}
    int read() override { return source_->read(); }
    std::int64_t read(std::span<std::uint8_t> into) override { return source_->read(into); }
    std::string_view inputName() const override { return "payload"; }

   private:
    Ref<ChunkedSource> source_;
  };
  testing::TestContext bounded{{"com.ostrandel.cv.max_memory_allocation", "16"},
                               {"com.ostrandel.cv.workingdirectory.max_input_buffer_size", "40"}};
  const auto content = randomBytes(100, 4);
  auto stream = SeekableStream::apply(Ref<InputStream>(makeRef<NamedSource>(content)), *bounded.context);
  const std::string message =
      "The input `payload` is larger than the 40 bytes its temporary file may take "
      "(com.ostrandel.cv.workingdirectory.max_input_buffer_size)";
  // Read on a byte at a time until a window's pull would pass the bound.
  std::vector<std::uint8_t> read;
  try {
    for (int byte; (byte = stream->read()) >= 0;) read.push_back(static_cast<std::uint8_t>(byte));
    FAIL();
  } catch (const InputFileSizeExceeded& e) {
    EXPECT_EQ(e.message(), message);
  }
  ASSERT_GE(read.size(), 16u);
  ASSERT_LE(read.size(), 40u);
  EXPECT_TRUE(std::equal(read.begin(), read.end(), content.begin()));
  EXPECT_THROW(stream->size(), InputFileSizeExceeded);
  EXPECT_THROW(stream->seek(60), InputFileSizeExceeded);
  stream->seek(0);
  std::vector<std::uint8_t> again(read.size());
  for (std::size_t at = 0; at < again.size();) {
    at += static_cast<std::size_t>(stream->read(std::span(again.data() + at, again.size() - at)));
  }
  EXPECT_EQ(again, read);
  EXPECT_THROW(stream->read(), InputFileSizeExceeded);
  stream->close();

  // A source of no input, and a bound under the memory allotment: the spill fails at its start, and
  // again at the next read (the source is not read on from where it stands).
  auto& services = *context.manager;
  auto unnamed = makeRef<DefaultSeekableStream>(Ref<InputStream>(makeRef<ChunkedSource>(content)),
                                                services.memoryService(), services.fileSystemService(), 16,
                                                SourceDrainLimits({}, 8, ""));
  try {
    unnamed->read();
    FAIL();
  } catch (const InputFileSizeExceeded& e) {
    EXPECT_EQ(e.message().rfind("An input read from a stream is larger than the 8 bytes", 0), 0u);
  }
  EXPECT_THROW(unnamed->read(), InputFileSizeExceeded);
  unnamed->close();
  testing::TestContext tight{{"com.ostrandel.cv.max_memory_allocation", "16"},
                             {"com.ostrandel.cv.workingdirectory.max_input_buffer_size", "8"}};
  auto fits = SeekableStream::apply(Ref<InputStream>(makeRef<ChunkedSource>(randomBytes(12, 5))), *tight.context);
  EXPECT_EQ(fits->size(), 12);  // held in memory: no file to bound
  tight.context->close();
  bounded.context->close();
}

// Windows of 64 KiB over a content in a file: a seek farther than a window loads a few bytes,
// and a ranged read from there, short or long, still gets every byte.
TEST_F(SeekableStreamTest, JumpsAcrossTheContentReadEveryRangeWhole) {
  testing::TestContext large{{"com.ostrandel.cv.max_memory_allocation", "65536"}};
  const auto content = randomBytes(400000, 5);
  auto stream = SeekableStream::apply(Ref<InputStream>(makeRef<ChunkedSource>(content, 4096)), *large.context);
  ASSERT_EQ(stream->size(), 400000);
  const std::size_t lengths[] = {1, 511, 512, 513, 70000};
  std::uint64_t seed = 99;
  for (int n = 0; n < 400; ++n) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const std::size_t at = static_cast<std::size_t>((seed >> 33) % content.size());
    const std::size_t length = std::min(lengths[n % 5], content.size() - at);
    stream->seek(static_cast<std::int64_t>(at));
    std::vector<std::uint8_t> out(length);
    ASSERT_EQ(stream->read(out), static_cast<std::int64_t>(length)) << at;
    ASSERT_TRUE(std::equal(out.begin(), out.end(), content.begin() + static_cast<std::ptrdiff_t>(at))) << at;
    ASSERT_EQ(stream->position(), static_cast<std::int64_t>(at + length));
  }
}

// Forward sweeps over a content in a file, each seek a gap past the last read (inside the bytes
// held, just past them, or farther), and reads that run on across the growing loads after a jump:
// every range reads as the content holds it. The content is still pulled from its source while
// the first sweep runs.
TEST_F(SeekableStreamTest, SweepsWithGapsReadEveryRangeWhole) {
  testing::TestContext large{{"com.ostrandel.cv.max_memory_allocation", "65536"}};
  const auto content = randomBytes(400000, 6);
  auto stream = SeekableStream::apply(Ref<InputStream>(makeRef<ChunkedSource>(content, 4096)), *large.context);
  struct Sweep {
    std::size_t gap;     // bytes skipped after each read, up to twice this
    std::size_t length;  // bytes read at each stop
  };
  const Sweep sweeps[] = {{0, 700}, {100, 20}, {1500, 10}, {2047, 3000}, {6000, 40}, {30000, 100000}, {70000, 5}};
  std::uint64_t seed = 31;
  for (const Sweep& sweep : sweeps) {
    for (std::size_t at = sweep.gap % 13; at < content.size();) {
      const std::size_t length = std::min(sweep.length, content.size() - at);
      if (at != static_cast<std::size_t>(stream->position())) stream->seek(static_cast<std::int64_t>(at));
      std::vector<std::uint8_t> out(length);
      ASSERT_EQ(stream->read(out), static_cast<std::int64_t>(length)) << at;
      ASSERT_TRUE(std::equal(out.begin(), out.end(), content.begin() + static_cast<std::ptrdiff_t>(at))) << at;
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      at += length + sweep.gap + static_cast<std::size_t>((seed >> 33) % (sweep.gap + 1));
    }
    // A step back before the next sweep: the bytes just before a jump's small load.
    stream->seek(1000);
    EXPECT_EQ(stream->read(), content[1000]);
  }
  stream->seek(0);
  EXPECT_EQ(readAll(*stream), content);
}

TEST_F(SeekableStreamTest, PipeReadingEndIsNotReadByInMemoryStream) {
  class PipeEnd final : public InputStream {
   public:
    int read() override {
      ++reads;
      return -1;
    }
    bool isPipeReadingEnd() const override { return true; }
    int reads = 0;
  };
  auto pipe = makeRef<PipeEnd>();
  auto stream = DefaultSeekableStream::apply(pipe, ctx());
  EXPECT_FALSE(stream->inMemoryStream());
  EXPECT_TRUE(stream->requireClose());
  EXPECT_EQ(pipe->reads, 0);
  stream->close();
}

// Held up to a bound above the allotment: a source shorter than the bound in memory, a longer one
// continued in the buffer file, its bytes read ahead served in order; both read back alike from
// anywhere.
// A buffer whose every write fails (a full disk), which notes its close.
class FullBuffer final : public model::ReadWriteRandomAccessBytes {
 public:
  void close() override { closed_ = true; }
  std::int64_t getLength() override { return 0; }
  std::string getName() const override { return "full"; }
  bool isClosed() const override { return closed_; }
  std::int32_t read(ByteBuffer&) override { return -1; }
  std::int32_t read(ByteBuffer&, std::int64_t) override { return -1; }
  void seek(std::int64_t) override {}
  void write(int) override { throw IOException("No space left on device"); }
  void write(ByteBuffer&) override { write(0); }
  void write(std::span<const std::uint8_t>) override { write(0); }

 private:
  bool closed_ = false;
};

class FullDisk final : public model::FileSystemService {
 public:
  Ref<model::ReadWriteRandomAccessBytes> newRandomAccessBytes(const model::RandomAccessBytesConfiguration&) override {
    return buffer;
  }
  Ref<FullBuffer> buffer = makeRef<FullBuffer>();
};

// The spill of a source longer than the allotment fails at its first write: its buffer is closed
// there, not left open to whoever drops it.
TEST_F(SeekableStreamTest, ASpillWhoseFirstWriteFailsClosesItsBuffer) {
  auto disk = makeRef<FullDisk>();
  auto stream = makeRef<DefaultSeekableStream>(Ref<InputStream>(makeRef<ChunkedSource>(randomBytes(40, 3))),
                                               context.manager->memoryService(), disk, 16);
  EXPECT_THROW(stream->read(), IOException);
  EXPECT_TRUE(disk->buffer->isClosed());
  EXPECT_THROW(stream->close(), IOException);  // (the close reports the reading failure)
}

TEST_F(SeekableStreamTest, SourcesShorterThanTheHeldBoundStayInMemory) {
  struct Case {
    std::size_t size;
    std::int64_t bound;
    bool held;
  };
  constexpr std::size_t kLong = (std::size_t{3} << 20) + 123;  // pieces of 1 MiB and a part
  for (const Case c : {Case{100, 1000, true}, Case{1000, 1000, false}, Case{1001, 1000, false}, Case{kLong, 4 << 20, true},
                       Case{kLong, (2 << 20) + 7, false}, Case{kLong, 17, false}}) {
    const auto content = randomBytes(c.size, 11);
    auto source = makeRef<ChunkedSource>(content, 4093);
    auto stream = DefaultSeekableStream::apply(source, ctx());
    stream->holdInMemoryUpTo(c.bound);
    EXPECT_EQ(stream->inMemoryStream(), c.held) << c.size << " " << c.bound;
    EXPECT_EQ(readAll(*stream), content) << c.size << " " << c.bound;
    for (const std::size_t at : {c.size / 2, std::size_t{0}, c.size - 1, std::size_t{16}}) {
      stream->seek(static_cast<std::int64_t>(at));
      EXPECT_EQ(stream->read(), content[at]) << c.size << " " << c.bound << " @" << at;
    }
    stream->close();
    EXPECT_EQ(source->closes, 1);
  }
}

// A source drained under a run's time limit, read as a module's kept binary is: each run through a
// spin-off of its own, from the start, until the limit cuts it; the next run reads on from the
// bytes kept. Every cut falls between a pull and the next (the limit is asked as the source's bytes
// come in), so whatever the phase (the allotment in memory, the held bound, the buffer file, a seek
// or a size that pulls ahead), the run that ends reads the whole content.
TEST_F(SeekableStreamTest, PullsThatTheTimeLimitCutsKeepEveryByte) {
  testing::TestContext large{{"com.ostrandel.cv.max_memory_allocation", "65536"}};
  const std::size_t stride = static_cast<std::size_t>(module::TimeLimitPoll::kStride);
  const auto content = randomBytes(32 * stride + 123, 12);
  struct Phase {
    const char* name;
    std::int32_t allotment;
    std::int64_t heldUpTo;
  };
  const Phase phases[] = {{"the allotment, then the file", static_cast<std::int32_t>(8 * stride), 0},
                          {"held, then the file", static_cast<std::int32_t>(stride), static_cast<std::int64_t>(16 * stride)},
                          {"held whole", static_cast<std::int32_t>(stride), static_cast<std::int64_t>(64 * stride)},
                          {"the allotment whole", static_cast<std::int32_t>(64 * stride), 0}};
  // ReadOn: one spin-off read on across the cuts, as a reader that a module keeps goes on.
  enum class Access { Read, Size, SeekToTheEnd, ReadOn };
  for (const Phase& phase : phases) {
    for (const Access access : {Access::Read, Access::Size, Access::SeekToTheEnd, Access::ReadOn}) {
      SCOPED_TRACE(std::string(phase.name) + ", access " + std::to_string(static_cast<int>(access)));
      auto& services = *large.manager;
      const auto limit = makeRef<testing::CutsAtChecks>(3);
      auto kept = makeRef<DefaultSeekableStream>(Ref<InputStream>(makeRef<ChunkedSource>(content, 8192)),
                                                 services.memoryService(), services.fileSystemService(), phase.allotment,
                                                 SourceDrainLimits(module::TimeLimitPoll(limit), -1, ""));
      if (phase.heldUpTo > 0) kept->holdInMemoryUpTo(phase.heldUpTo);
      std::vector<std::uint8_t> read;
      std::int64_t size = -1;
      int last = -1;
      bool ended = false;
      Ref<SeekableStream> readOn;
      for (int run = 0; access == Access::ReadOn && run < 200 && !readOn; ++run) {
        try {
          readOn = kept->spinOff(*large.context);
        } catch (const ExecutionTimeOutException&) {
        }
      }
      std::uint8_t chunk[777];
      for (int cut = 0; readOn && cut < 200 && !ended;) {
        try {
          const std::int64_t n = readOn->read(chunk);
          ended = n < 0;
          if (n > 0) read.insert(read.end(), chunk, chunk + n);
        } catch (const ExecutionTimeOutException&) {
          ++cut;
        }
      }
      for (int run = 0; access != Access::ReadOn && run < 200 && !ended; ++run) {
        read.clear();
        try {
          Ref<SeekableStream> own = kept->spinOff(*large.context);
          if (access == Access::Size) size = own->size();
          if (access == Access::SeekToTheEnd) {
            own->seek(static_cast<std::int64_t>(content.size()) - 1);
            last = own->read();
            own->seek(0);
          }
          read = readAll(*own);
          ended = true;
        } catch (const ExecutionTimeOutException&) {
        }
      }
      EXPECT_TRUE(ended);
      EXPECT_GT(limit->cuts(), 2);
      EXPECT_EQ(read.size(), content.size());
      EXPECT_TRUE(read == content);
      if (access == Access::Size) {
        EXPECT_EQ(size, static_cast<std::int64_t>(content.size()));
      }
      if (access == Access::SeekToTheEnd) {
        EXPECT_EQ(last, content.back());
      }
      kept->close();
    }
  }
  large.context->close();
}

TEST_F(SeekableStreamTest, ClosingAnUnreadStreamClosesItsSource) {
  auto small = makeRef<ChunkedSource>(bytesOf("abc"));
  DefaultSeekableStream::apply(small, ctx())->close();
  EXPECT_EQ(small->closes, 1);
  auto large = makeRef<ChunkedSource>(randomBytes(40, 4));
  DefaultSeekableStream::apply(large, ctx())->close();
  EXPECT_EQ(large->closes, 1);
  EXPECT_EQ(large->position(), 16u);  // the allotment was read, no more
}

TEST_F(SeekableStreamTest, StreamingStreamRefusesRandomAccess) {
  auto streaming = makeRef<StreamingSeekableStream>(makeRef<ChunkedSource>(randomBytes(100, 5)),
                                                    context.manager->memoryService());
  std::uint8_t out[40];
  EXPECT_EQ(streaming->read(out), 40);
  EXPECT_EQ(streaming->size(), 60);
  EXPECT_EQ(streaming->read(), -1);
  for (auto operation : {+[](StreamingSeekableStream& s, model::EvaluationContext&) { s.seek(0); },
                         +[](StreamingSeekableStream& s, model::EvaluationContext&) { s.position(); },
                         +[](StreamingSeekableStream& s, model::EvaluationContext& c) { s.spinOff(c); }}) {
    try {
      operation(*streaming, ctx());
      FAIL();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Random access is not supported");
    }
  }
  // Made seekable by the factory, registered with the context (a source that ends within the
  // allotment needs no closing and is not kept).
  auto content = randomBytes(40, 10);
  auto source = makeRef<StreamingSeekableStream>(makeRef<ChunkedSource>(content), context.manager->memoryService());
  const auto registered = context.manager->resourceManager()->size();
  auto seekable = SeekableStream::apply(Ref<InputStream>(source), ctx());
  EXPECT_NE(seekable.get(), source.get());
  EXPECT_EQ(context.manager->resourceManager()->size(), registered + 1);
  EXPECT_EQ(seekable->read(), content[0]);
  seekable->seek(0);
  EXPECT_EQ(seekable->read(), content[0]);
  auto array = makeRef<ByteArraySeekableStream>(bytesOf("q"));
  EXPECT_EQ(SeekableStream::apply(Ref<InputStream>(array), ctx()).get(), array.get());
}

TEST_F(SeekableStreamTest, SpinOffsReadIndependentlyAndAreClosedWithTheExecution) {
  auto content = randomBytes(64, 6);
  auto parent = defaultStream(makeRef<ChunkedSource>(content, 5));
  EXPECT_EQ(parent->read(), content[0]);
  auto spin = parent->spinOff(ctx());
  EXPECT_EQ(spin->id(), "SpinOff-input");
  auto sibling = spin->spinOff(ctx());
  EXPECT_EQ(sibling->id(), "SpinOff-input");
  EXPECT_EQ(readAll(*spin), content);
  sibling->seek(30);
  EXPECT_EQ(sibling->read(), content[30]);
  EXPECT_EQ(spin->size(), 64);
  spin->seek(5);
  auto copy = spin->copyTo(nullptr, ctx());  // the whole content, from 0
  auto* persisted = dynamic_cast<module::AutoPersistedOutputStream*>(copy.get());
  ASSERT_NE(persisted, nullptr);
  auto copied = persisted->toInputStream(ctx());
  EXPECT_EQ(readAll(*copied), content);
  copied->close();
  EXPECT_EQ(parent->read(), -1);  // the copy left the parent at the end
  spin->close();
  parent->seek(3);
  EXPECT_EQ(parent->read(), content[3]);  // the parent stays open
  parent->close();
  EXPECT_THROW(sibling->seek(0), IOException);
}

TEST_F(SeekableStreamTest, SequenceStream) {
  auto part = [](const char* text) { return Ref<SeekableStream>(makeRef<ByteArraySeekableStream>(bytesOf(text))); };
  auto sequence = SeekableStream::append(SeekableStream::append(part("abc"), part("defg")), part("hijkl"));
  EXPECT_EQ(sequence->parts().size(), 3u);
  EXPECT_EQ(SeekableStream::append(sequence, sequence)->parts().size(), 6u);
  EXPECT_EQ(sequence->size(), 12);
  sequence->seek(8);
  EXPECT_EQ(sequence->read(), 'i');
  EXPECT_EQ(sequence->position(), 9);
  sequence->seek(7);
  EXPECT_EQ(sequence->read(), 'h');
  sequence->seek(0);
  std::uint8_t out[10];
  EXPECT_EQ(sequence->read(out), 3);
  EXPECT_EQ(sequence->read(out), 4);
  EXPECT_EQ(sequence->read(out), 5);
  EXPECT_EQ(sequence->read(out), -1);
  EXPECT_EQ(sequence->position(), 12);
  EXPECT_TRUE(sequence->inMemoryStream());
  EXPECT_FALSE(sequence->requireClose());
  sequence->seek(4);
  auto spin = sequence->spinOff(ctx());
  EXPECT_EQ(readAll(*spin), bytesOf("abcdefghijkl"));
  EXPECT_EQ(sequence->position(), 4);

  auto withPipe = SeekableStream::append(part("ab"), defaultStream(makeRef<ChunkedSource>(randomBytes(20, 7))));
  EXPECT_FALSE(withPipe->inMemoryStream());
  EXPECT_TRUE(withPipe->requireClose());
}

// Reads of a file stream, large ones skipping the window, mixed with small reads, single bytes,
// seeks back into and past what was read, and a spin-off reading the same file in between: every
// range reads as the file holds it, and the position follows.
TEST_F(SeekableStreamTest, FileStreamReadsLargeAndSmallRangesAlike) {
  testing::TestContext large{{"com.ostrandel.cv.max_memory_allocation", "65536"}};
  const auto content = randomBytes(300000, 8);
  const fs::path file = directory.path() / "mixed.bin";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(content.data()),
                                              static_cast<std::streamsize>(content.size()));
  {
    auto stream = SeekableStream::apply(file, *large.context);
    auto spinOff = stream->spinOff(*large.context);
    const std::size_t lengths[] = {1, 100, 8191, 8192, 20000, 70000, 0};
    std::uint64_t seed = 17;
    std::size_t at = 0;
    for (int n = 0; n < 600; ++n) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      const auto r = static_cast<std::size_t>(seed >> 33);
      switch (r % 5) {
        case 0: at = r % content.size(); break;                             // a jump
        case 1: at = at >= 5000 ? at - r % 5000 : 0; break;                 // back a little
        case 2: at = std::min(content.size(), at + r % 3000); break;        // a near gap
        default: break;                                                      // read on
      }
      if (at != static_cast<std::size_t>(stream->position())) stream->seek(static_cast<std::int64_t>(at));
      if (r % 7 == 0) {
        EXPECT_EQ(stream->read(), at < content.size() ? content[at] : -1) << at;
        if (at < content.size()) ++at;
      } else {
        const std::size_t length = lengths[(r >> 3) % 7];
        std::vector<std::uint8_t> out(length);
        const std::size_t expected = std::min(length, content.size() - at);
        const std::int64_t got = stream->read(out);
        ASSERT_EQ(got, expected == 0 && length > 0 ? -1 : static_cast<std::int64_t>(expected)) << at << " " << length;
        ASSERT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(expected),
                               content.begin() + static_cast<std::ptrdiff_t>(at))) << at;
        at += expected;
      }
      ASSERT_EQ(stream->position(), static_cast<std::int64_t>(at));
      if (r % 11 == 0) {
        const std::size_t from = (r >> 5) % content.size();
        spinOff->seek(static_cast<std::int64_t>(from));
        std::vector<std::uint8_t> out(std::min<std::size_t>(40000, content.size() - from));
        ASSERT_EQ(spinOff->read(out), static_cast<std::int64_t>(out.size()));
        ASSERT_TRUE(std::equal(out.begin(), out.end(), content.begin() + static_cast<std::ptrdiff_t>(from))) << from;
      }
    }
    stream->seek(0);
    EXPECT_EQ(readAll(*stream), content);
    stream->close();
  }
  fs::remove(file);
}

TEST_F(SeekableStreamTest, FileStreamLeavesTheFileAndCopiesIntoAGivenStream) {
  const fs::path file = directory.path() / "data.bin";
  std::ofstream(file) << "file content";
  {
    auto stream = SeekableStream::apply(file, ctx());
    EXPECT_EQ(stream->id(), "data.bin");
    EXPECT_EQ(stream->size(), 12);
    stream->seek(5);
    auto target = makeRef<FastByteArrayOutputStream>(context.manager->memoryService());
    EXPECT_EQ(stream->copyTo(target, ctx()).get(), target.get());
    EXPECT_EQ(target->toString(), "content");
    stream->close();
    EXPECT_THROW(stream->read(), IOException);
  }
  EXPECT_TRUE(fs::exists(file));
  fs::remove(file);
}

TEST_F(SeekableStreamTest, ClosedResourceNamesTheClosingSiteWhenTracked) {
  RuntimeConfigProperties::resetForTesting();
  testing::ScopedProperty tracking("com.ostrandel.cv.track.cursor.close", "true");
  auto stream = defaultStream(makeRef<ChunkedSource>(randomBytes(40, 8)));
  stream->close();
  try {
    stream->read();
    FAIL();
  } catch (const ResourceClosedException& e) {
    EXPECT_STREQ(e.what(), TrackingClosable::kClosedMessage);
    ASSERT_NE(e.cause(), nullptr);
    EXPECT_EQ(e.cause()->message(), "Responsible for closing the stream.");
    EXPECT_FALSE(e.cause()->stackTrace().empty());
  }
  RuntimeConfigProperties::resetForTesting();
}

TEST_F(SeekableStreamTest, WindowsGoBackToThePool) {
  auto* pool = dynamic_cast<PooledDirectMemoryService*>(context.manager->memoryService().get());
  ASSERT_NE(pool, nullptr);
  // Closed, or dropped without a close: either way the window returns. A dropped buffer is
  // closed with a warning.
  testing::CapturedLog log;
  for (int i = 0; i < 100; ++i) {
    auto content = randomBytes(40, 9);
    auto stream = DefaultSeekableStream::apply(makeRef<ChunkedSource>(content), ctx());
    EXPECT_EQ(readAll(*stream), content);
    auto spin = stream->spinOff(ctx());
    EXPECT_EQ(spin->read(), content[0]);
    spin->close();
    if (i % 2 == 0) stream->close();
  }
  EXPECT_LE(pool->pool().created(), 3);
  EXPECT_EQ(log.lines().size(), 50u);
  // Spin-offs left open are closed with the execution.
  auto stream = DefaultSeekableStream::apply(makeRef<ChunkedSource>(randomBytes(40, 9)), ctx());
  std::vector<Ref<SeekableStream>> open;
  for (int i = 0; i < 5; ++i) {
    open.push_back(stream->spinOff(ctx()));
    open.back()->read();
  }
  ctx().close();
  for (const auto& spin : open) EXPECT_TRUE(spin->isClosed());
  stream->close();
}

TEST_F(SeekableStreamTest, ClosedSpinOffsLeaveTheExecutionsResources) {
  const module::ResourceManager& resources = *context.manager->resourceManager();
  auto content = randomBytes(40, 5);
  auto stream = DefaultSeekableStream::apply(makeRef<ChunkedSource>(content), ctx());
  EXPECT_EQ(readAll(*stream), content);
  const std::size_t base = resources.size();
  std::vector<Ref<SeekableStream>> open;
  for (int i = 0; i < 3; ++i) open.push_back(stream->spinOff(ctx()));
  ASSERT_EQ(resources.size(), base + 3);

  // Each closed spin-off leaves at once and is freed with its last handle.
  for (int i = 0; i < 200000; ++i) {
    auto spin = stream->spinOff(ctx());
    ASSERT_EQ(spin->read(), content[0]);
    spin->close();
    ASSERT_EQ(spin->refCount(), 1u);
  }
  EXPECT_EQ(resources.size(), base + 3);

  // One closed from the middle of the list; the others stay open until the execution ends.
  open[1]->close();
  open[1]->close();
  EXPECT_EQ(resources.size(), base + 2);
  ctx().close();
  EXPECT_EQ(resources.size(), 0u);
  for (const auto& spin : open) EXPECT_TRUE(spin->isClosed());
  EXPECT_THROW(open[0]->read(), ResourceClosedException);
}

// The stream kinds: each listed class against the list, and the tests by kind against the classes.
using InputStreamFamily =
    testing::KindList<InputStream, ByteArraySeekableStream, PiecedSeekableStream, DefaultSeekableStream,
                      SequenceSeekableStream, DefaultRandomAccessBytesSeekableStream,
                      PipeRandomAccessBytesSeekableStream, module::PipeInputStream>;
static_assert(InputStreamFamily::kindSound<ByteArraySeekableStream>());
static_assert(InputStreamFamily::kindSound<PiecedSeekableStream>());
static_assert(InputStreamFamily::kindSound<DefaultSeekableStream>());
static_assert(InputStreamFamily::kindSound<SequenceSeekableStream>());
static_assert(InputStreamFamily::kindSound<DefaultRandomAccessBytesSeekableStream>());
static_assert(InputStreamFamily::kindSound<PipeRandomAccessBytesSeekableStream>());
static_assert(InputStreamFamily::kindSound<module::PipeInputStream>());
static_assert(InputStreamFamily::groupSound<RandomAccessBytesSeekableStream>());
using OutputStreamFamily =
    testing::KindList<OutputStream, FastByteArrayOutputStream, module::DefaultAutoPersistedOutputStream,
                      module::ByteArrayAutoPersistedOutputStream, module::RandomAccessBytesAutoPersistedOutputStream,
                      module::ReadOnlyByteArrayAutoPersistedOutputStream>;
static_assert(OutputStreamFamily::kindSound<FastByteArrayOutputStream>());
static_assert(OutputStreamFamily::kindSound<module::DefaultAutoPersistedOutputStream>());
static_assert(OutputStreamFamily::kindSound<module::ByteArrayAutoPersistedOutputStream>());
static_assert(OutputStreamFamily::kindSound<module::RandomAccessBytesAutoPersistedOutputStream>());
static_assert(OutputStreamFamily::kindSound<module::ReadOnlyByteArrayAutoPersistedOutputStream>());
static_assert(OutputStreamFamily::groupSound<module::AutoPersistedOutputStream>());
// The tests from either base go by the kind (no dynamic_cast behind them), and the kind stands in
// the room the count leaves.
static_assert(core::detail::HasKindTest<ByteArraySeekableStream, InputStream>);
static_assert(core::detail::HasKindTest<ByteArraySeekableStream, SeekableStream>);
static_assert(core::detail::HasKindTest<module::AutoPersistedOutputStream, OutputStream>);
static_assert(sizeof(Closeable) == sizeof(RefCounted) + 3 * sizeof(void*));

TEST_F(SeekableStreamTest, EachStreamCarriesTheKindOfItsClass) {
  auto held = [] { return Ref<SeekableStream>(makeRef<ByteArraySeekableStream>(bytesOf("abc"))); };
  const fs::path file = directory.path() / "kinds.bin";
  std::ofstream(file) << "abc";
  auto spilling = defaultStream(makeRef<ChunkedSource>(randomBytes(100, 3), 7));
  ASSERT_GE(spilling->read(), 0);
  const Ref<SeekableStream> pipe(core::cast<DefaultSeekableStream>(spilling.get())->madeDelegate());
  auto pieces = std::make_shared<const std::vector<PiecedSeekableStream::Piece>>(
      std::vector<PiecedSeekableStream::Piece>{std::make_shared<const std::vector<std::uint8_t>>(bytesOf("ab")),
                                               std::make_shared<const std::vector<std::uint8_t>>(bytesOf("c"))});
  const struct {
    Ref<InputStream> stream;
    InputStreamKind kind;
  } inputs[] = {
      {held(), InputStreamKind::ByteArraySeekable},
      {makeRef<PiecedSeekableStream>(pieces), InputStreamKind::PiecedSeekable},
      {DefaultSeekableStream::apply(makeRef<ChunkedSource>(bytesOf("abc")), ctx()), InputStreamKind::DefaultSeekable},
      {SeekableStream::append(held(), held()), InputStreamKind::SequenceSeekable},
      {SeekableStream::apply(file, ctx()), InputStreamKind::DefaultRandomAccessBytesSeekable},
      {pipe, InputStreamKind::PipeRandomAccessBytesSeekable},
      {module::BytePipe::make(16).source, InputStreamKind::PipeInput},
      {pipe->spinOff(ctx()), InputStreamKind::Other},
      {makeRef<StreamingSeekableStream>(makeRef<ChunkedSource>(bytesOf("abc")), ctx().serviceManager().memoryService()),
       InputStreamKind::Other},
      {makeRef<ChunkedSource>(bytesOf("abc")), InputStreamKind::Other},
  };
  for (const auto& c : inputs) {
    InputStream* stream = c.stream.get();
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(static_cast<InputStreamKind>(stream->classTag()), c.kind);
    EXPECT_EQ(stream->asSeekable(), dynamic_cast<SeekableStream*>(stream));
    EXPECT_EQ(core::dynCast<ByteArraySeekableStream>(stream), dynamic_cast<ByteArraySeekableStream*>(stream));
    EXPECT_EQ(core::dynCast<PiecedSeekableStream>(stream), dynamic_cast<PiecedSeekableStream*>(stream));
    EXPECT_EQ(core::dynCast<DefaultSeekableStream>(stream), dynamic_cast<DefaultSeekableStream*>(stream));
    EXPECT_EQ(core::dynCast<SequenceSeekableStream>(stream), dynamic_cast<SequenceSeekableStream*>(stream));
    EXPECT_EQ(core::dynCast<RandomAccessBytesSeekableStream>(stream),
              dynamic_cast<RandomAccessBytesSeekableStream*>(stream));
    EXPECT_EQ(core::dynCast<DefaultRandomAccessBytesSeekableStream>(stream),
              dynamic_cast<DefaultRandomAccessBytesSeekableStream*>(stream));
    EXPECT_EQ(core::dynCast<PipeRandomAccessBytesSeekableStream>(stream),
              dynamic_cast<PipeRandomAccessBytesSeekableStream*>(stream));
    EXPECT_EQ(core::dynCast<module::PipeInputStream>(stream), dynamic_cast<module::PipeInputStream*>(stream));
  }
  for (auto c = std::rbegin(inputs); c != std::rend(inputs); ++c) c->stream->close();
  spilling->close();
  fs::remove(file);

  auto& services = ctx().serviceManager();
  const struct {
    Ref<OutputStream> stream;
    OutputStreamKind kind;
  } outputs[] = {
      {makeRef<FastByteArrayOutputStream>(services.memoryService()), OutputStreamKind::FastByteArray},
      {makeRef<module::DefaultAutoPersistedOutputStream>(ctx()), OutputStreamKind::DefaultAutoPersisted},
      {makeRef<module::ByteArrayAutoPersistedOutputStream>(
           nullptr, services.fileSystemService(), services.settingsService(), "output",
           makeRef<PiecedByteArrayOutputStream>(services.memoryService())),
       OutputStreamKind::ByteArrayAutoPersisted},
      {RandomAccessBytesHelper::newAutoPersistedOutputStream("output", *services.fileSystemService(),
                                                             services.settingsService()),
       OutputStreamKind::RandomAccessBytesAutoPersisted},
      {makeRef<module::ReadOnlyByteArrayAutoPersistedOutputStream>(held()),
       OutputStreamKind::ReadOnlyByteArrayAutoPersisted},
      {makeRef<PiecedByteArrayOutputStream>(services.memoryService()), OutputStreamKind::Other},
  };
  for (const auto& c : outputs) {
    OutputStream* stream = c.stream.get();
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(static_cast<OutputStreamKind>(stream->classTag()), c.kind);
    EXPECT_EQ(core::dynCast<FastByteArrayOutputStream>(stream), dynamic_cast<FastByteArrayOutputStream*>(stream));
    EXPECT_EQ(core::dynCast<module::AutoPersistedOutputStream>(stream),
              dynamic_cast<module::AutoPersistedOutputStream*>(stream));
    EXPECT_EQ(core::dynCast<module::DefaultAutoPersistedOutputStream>(stream),
              dynamic_cast<module::DefaultAutoPersistedOutputStream*>(stream));
    EXPECT_EQ(core::dynCast<module::RandomAccessBytesAutoPersistedOutputStream>(stream),
              dynamic_cast<module::RandomAccessBytesAutoPersistedOutputStream*>(stream));
  }
  core::cast<module::RandomAccessBytesAutoPersistedOutputStream>(outputs[3].stream.get())->discard();
}

}  // namespace
}  // namespace corvane::core
