// Random operations on the default seekable stream and its spin-offs, checked against the content
// held in memory.
#include <gtest/gtest.h>

#include <random>

#include "core/io/FileHelper.h"
#include "core/io/SeekableStream.h"
#include "support/TempDirectory.h"
#include "support/TestContexts.h"
#include "support/TestStreams.h"

namespace corvane::core {
namespace {

// A stream paired with the offset the model expects it to be at. A new spin-off starts at 0,
// whatever the position of the stream it came from.
struct Reader {
  Ref<SeekableStream> stream;
  std::int64_t position = 0;
};

class SeekableStreamModelTest : public ::testing::TestWithParam<std::int32_t> {
 protected:
  void runTrial(std::int64_t size, bool slowProducer, std::uint32_t seed);

  testing::TempDirectory directory;
};

void SeekableStreamModelTest::runTrial(std::int64_t size, bool slowProducer, std::uint32_t seed) {
  SCOPED_TRACE("size " + std::to_string(size) + (slowProducer ? ", slow producer" : ", chunked source") + ", seed " +
               std::to_string(seed));
  const std::int32_t m = GetParam();
  testing::TestContext context{{"com.ostrandel.cv.max_memory_allocation", std::to_string(m)}};
  auto& ctx = *context.context;
  const auto content = testing::randomBytes(static_cast<std::size_t>(size), seed);
  // A generator apart from the content's, derived from the same seed, so the seed in the trace is
  // enough to repeat a failing trial.
  std::mt19937 random(seed * 7919u + 1);
  // Gives 0 to below - 1, and 0 for an empty range without drawing a number.
  auto pick = [&](std::int64_t below) { return below <= 0 ? 0 : static_cast<std::int64_t>(random() % below); };

  Ref<InputStream> source;
  if (slowProducer) source = makeRef<testing::SlowProducerSource>(content, seed);
  else source = makeRef<testing::ChunkedSource>(content, 1 + pick(20000), random() % 2 == 0);
  Reader main{SeekableStream::apply(source, ctx)};
  std::vector<Reader> spinOffs;
  std::vector<std::uint8_t> scratch;

  for (int step = 0; step < 250; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const bool useSpinOff = !spinOffs.empty() && random() % 3 == 0;
    // May point into the vector, and cases 7 and 8 change that vector. Nothing after the switch
    // may use reader, s or p.
    Reader& reader = useSpinOff ? spinOffs[static_cast<std::size_t>(pick(static_cast<std::int64_t>(spinOffs.size())))] : main;
    SeekableStream& s = *reader.stream;
    std::int64_t& p = reader.position;
    switch (random() % 9) {
      case 0: {
        // At or past the end the read gives -1 and the expected position stays.
        const int expected = p < size ? content[static_cast<std::size_t>(p)] : -1;
        ASSERT_EQ(s.read(), expected);
        if (p < size) ++p;
        break;
      }
      case 1:
      case 2: {
        // Mostly windows' worth; sometimes more than a whole window, sometimes nothing.
        const std::int64_t length = random() % 10 == 0 ? pick(3 * std::int64_t(m)) : random() % 10 == 1 ? 0 : pick(30000);
        scratch.assign(static_cast<std::size_t>(length), 0);
        const std::int64_t n = s.read(scratch);
        if (length == 0) {
          // An empty read normally gives 0; a stream held in memory may give -1 instead once it is
          // at the end.
          ASSERT_TRUE(n == 0 || (n == -1 && p >= size && s.inMemoryStream()));
        } else if (p >= size) {
          ASSERT_EQ(n, -1);
        } else {
          // A short count is accepted at the end of the content only: a read across windows must
          // fill the whole range.
          ASSERT_EQ(n, std::min(length, size - p));
          ASSERT_TRUE(std::equal(scratch.begin(), scratch.begin() + n, content.begin() + p));
          p += n;
        }
        break;
      }
      case 3:
      case 4: {
        // One seek in eight lands at the end or up to 99 bytes past it. The position must then
        // report that offset, not the size.
        const std::int64_t offset = random() % 8 == 0 ? size + pick(100) : pick(size + 1);
        s.seek(offset);
        p = offset;
        break;
      }
      case 5:
        ASSERT_EQ(s.position(), p);
        break;
      case 6:
        // Finding the size may pull the rest of the source, so the position is checked straight
        // after.
        ASSERT_EQ(s.size(), size);
        ASSERT_EQ(s.position(), p);
        break;
      case 7:
        if (spinOffs.size() < 3) spinOffs.push_back({s.spinOff(ctx)});
        break;
      case 8:
        if (useSpinOff) {
          s.close();
          // The index comes from the element's address and must be taken before the erase. The
          // main stream is not closed here, as the final read needs it.
          spinOffs.erase(spinOffs.begin() + (&reader - spinOffs.data()));
        }
        break;
    }
    // A spin-off's loads move its parent; the parent's reader goes back to where it was.
    if (useSpinOff) main.stream->seek(main.position);
  }
  main.stream->seek(0);
  // One byte more than the content leaves room for the last read, which must see the end and not
  // an empty span.
  scratch.assign(static_cast<std::size_t>(size) + 1, 0);
  std::int64_t total = 0;
  for (std::int64_t n; (n = main.stream->read(std::span(scratch).subspan(static_cast<std::size_t>(total)))) > 0;) total += n;
  ASSERT_EQ(total, size);
  ASSERT_TRUE(std::equal(content.begin(), content.end(), scratch.begin()));
}

TEST_P(SeekableStreamModelTest, RandomOperationsMatchTheContent) {
  const std::int64_t m = GetParam();
  // Sizes on both sides of the window: for 1000 they are 0, 1, 333, 999, 1000, 1001, 2777 and
  // 15345.
  const std::int64_t sizes[] = {0, 1, m / 3, m - 1, m, m + 1, 2 * m + 777, 3 * m + 12345};
  std::uint32_t seed = 1;
  for (const std::int64_t size : sizes) {
    for (const bool slowProducer : {false, true}) runTrial(size, slowProducer, seed++);
    // A fatal check inside runTrial returns from that function only, so the loop has to stop by
    // itself.
    if (HasFatalFailure()) return;
  }
  // Every stream went with its context; the buffer files go with them.
  FileHelper::shutdownDeleter();
  EXPECT_TRUE(directory.files().empty());
  EXPECT_TRUE(directory.heldFiles().empty());
}

// With the window of 1000, most reads are longer than a window; with 1572864, most fall inside
// one.
INSTANTIATE_TEST_SUITE_P(Windows, SeekableStreamModelTest, ::testing::Values(1572864, 1000),
                         [](const auto& info) { return "window" + std::to_string(info.param); });

}  // namespace
}  // namespace corvane::core
