#include "module/reader/LongArray.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "core/exception/IOException.h"
#include "core/io/FileHelper.h"
#include "core/io/TrackingClosable.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "module/reader/GrowableArray.h"
#include "support/TempDirectory.h"
#include "support/TestContexts.h"

namespace corvane::module {
namespace {

std::int64_t valueAt(std::int64_t i) { return i % 5 == 0 ? -1 : i * 7919 - (i << 40); }

class LongArrayTest : public ::testing::Test {
 protected:
  void TearDown() override {
    core::FileHelper::shutdownDeleter();
    EXPECT_TRUE(directory.files().empty());
    EXPECT_TRUE(directory.heldFiles().empty());
  }
  testing::TempDirectory directory;
};

// Reads of a settled array go to the mapping alone while it lives: the window's tests turn that off.
struct WindowReads {
  WindowReads() { PersistedLongArray::setSettledReadsMapped(false); }
  ~WindowReads() { PersistedLongArray::setSettledReadsMapped(true); }
};

// A persisted array with a small window (spilled past 64 KiB, "indexsize" 4096) holding valueAt(0)
// to valueAt(count - 1), beside the plain copy its reads must answer as.
struct SmallWindowArray {
  explicit SmallWindowArray(std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
      array->append(valueAt(i));
      copy.push_back(valueAt(i));
    }
  }
  testing::TestContext context{{"com.ostrandel.cv.max_memory_allocation", "65536"}, {"com.ostrandel.cv.indexsize", "4096"}};
  Ref<PersistedLongArray> array = PersistedLongArray::apply(*context.context);
  std::vector<std::int64_t> copy;
};

// With the default "indexsize" the array moves to an index file after 196608 values; 300 000
// values read back unchanged, -1 among them, and the file goes with the array.
TEST_F(LongArrayTest, ManyValuesSpillToAnIndexFileAndReadBack) {
  testing::TestContext context;
  auto array = makeRef<DefaultLongArray>(10, *context.context);
  EXPECT_EQ(array->threshold(), 196608);
  for (std::int64_t i = 0; i < 196608; ++i) array->append(valueAt(i));
  EXPECT_FALSE(array->isPersisted());
  std::vector<std::int64_t> batch;
  for (std::int64_t i = 196608; i < 300000; ++i) batch.push_back(valueAt(i));
  array->append(batch.front());
  EXPECT_TRUE(array->isPersisted());
  array->appendAll(std::span(batch).subspan(1));
  ASSERT_EQ(array->size(), 300000);
  EXPECT_EQ(directory.heldFiles().size(), 1u);

  for (std::int64_t i = 0; i < 300000; ++i) ASSERT_EQ(array->apply(i), valueAt(i)) << i;
  for (std::int64_t i = 299999; i >= 0; i -= 997) ASSERT_EQ(array->apply(i), valueAt(i)) << i;
  EXPECT_EQ(array->last(), valueAt(299999));
  EXPECT_EQ(array->indexWhere([](std::int64_t v) { return v == valueAt(250001); }, 200000), 250001);

  array->update(10, 42);  // in the file, and in the loaded window
  EXPECT_EQ(array->apply(10), 42);
  array->update(299999, -1);
  EXPECT_EQ(array->last(), -1);  // a stored -1 is a value
  array->close();
  EXPECT_THROW(array->apply(1), core::ResourceClosedException);
  array->close();
}

TEST_F(LongArrayTest, SmallIndexSizeFlushesEveryTwoValues) {
  testing::TestContext context{{"com.ostrandel.cv.indexsize", "16"}};
  auto array = PersistedLongArray::apply(*context.context);
  EXPECT_THROW(array->last(), std::out_of_range);
  for (std::int64_t v : {10, 11, 12, 13, 14}) array->append(v);
  EXPECT_EQ(array->flushedBytes(), 32);
  EXPECT_EQ(array->apply(1), 11);
  EXPECT_EQ(array->flushedBytes(), 40);
  // An update of a value already in the file is seen by later reads, through a reload or not.
  array->update(2, -7);
  EXPECT_EQ(array->apply(2), -7);
  array->append(15);
  EXPECT_EQ(array->apply(0), 10);
  EXPECT_EQ(array->apply(2), -7);
  array->update(5, 99);  // the last value, still in the write buffer
  EXPECT_EQ(array->last(), 99);
  EXPECT_EQ(array->apply(5), 99);
  try {
    array->apply(6);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "Array index out of range: 6 max is :6");
  }
  array->close();
}

// A window of 64 KiB: eight aligned blocks of 1024 values. Every walk loads each block it
// touches once; a value is never read twice from the file while its block stays in the window.
TEST_F(LongArrayTest, SpilledValuesReadInAlignedBlocksInAnyOrder) {
  WindowReads windowReads;
  testing::TestContext context{{"com.ostrandel.cv.max_memory_allocation", "65536"},
                               {"com.ostrandel.cv.indexsize", "4096"}};
  auto array = PersistedLongArray::apply(*context.context);
  ASSERT_EQ(array->blockBytes(), 8192);
  constexpr std::int64_t kValues = 200000;
  constexpr std::int64_t kBlocks = (kValues * 8 + 8191) / 8192;
  for (std::int64_t i = 0; i < kValues; ++i) array->append(valueAt(i));

  std::int64_t loads = array->blockLoads();
  for (std::int64_t i = kValues - 1; i >= 0; --i) ASSERT_EQ(array->apply(i), valueAt(i)) << i;
  EXPECT_EQ(array->blockLoads() - loads, kBlocks);
  loads = array->blockLoads();
  for (std::int64_t i = 0; i < kValues; ++i) ASSERT_EQ(array->apply(i), valueAt(i)) << i;
  EXPECT_EQ(array->blockLoads() - loads, kBlocks - 8);  // the first eight were still in the window

  // Random reads load at most one block each; inside a span the window holds, none after the
  // first touch of each block (and one more for the block first reached by a jump, of which only
  // a few bytes were read).
  std::uint64_t seed = 12345;
  auto nextIndex = [&](std::int64_t from, std::int64_t span) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return from + static_cast<std::int64_t>((seed >> 33) % static_cast<std::uint64_t>(span));
  };
  loads = array->blockLoads();
  for (int n = 0; n < 20000; ++n) {
    const std::int64_t i = nextIndex(0, kValues);
    ASSERT_EQ(array->apply(i), valueAt(i)) << i;
  }
  EXPECT_LE(array->blockLoads() - loads, 20000);
  loads = array->blockLoads();
  for (int n = 0; n < 20000; ++n) {
    const std::int64_t i = nextIndex(50 * 1024, 8 * 1024);
    ASSERT_EQ(array->apply(i), valueAt(i)) << i;
  }
  EXPECT_LE(array->blockLoads() - loads, 9);

  // Updates reach the window; values appended after a partial last block was read are read anew.
  array->update(50 * 1024 + 3, 77);
  loads = array->blockLoads();
  EXPECT_EQ(array->apply(50 * 1024 + 3), 77);
  EXPECT_EQ(array->blockLoads(), loads);
  EXPECT_EQ(array->apply(kValues - 2), valueAt(kValues - 2));
  for (std::int64_t i = kValues; i < kValues + 10; ++i) array->append(valueAt(i));
  EXPECT_EQ(array->apply(kValues + 5), valueAt(kValues + 5));
  EXPECT_EQ(array->apply(kValues - 2), valueAt(kValues - 2));
  array->close();
}

// Walks of every kind over a spilled array answer what a plain copy holds: forward sweeps (the
// visits of a sorted array, which read single chunks of a block), sweeps that touch one block
// several times (the third chunk reads it whole), jumps, walks, and updates and appends between
// them. A sweep reads at most once per value it touches, and a block once read whole is not read
// again while its slot holds it.
TEST_F(LongArrayTest, ChunkReadsOfSweepsAnswerAsAPlainCopy) {
  WindowReads windowReads;
  SmallWindowArray filled(150000);
  auto& array = filled.array;
  auto& copy = filled.copy;
  std::uint64_t seed = 777;
  auto next = [&](std::uint64_t bound) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::int64_t>((seed >> 33) % bound);
  };
  auto check = [&](std::int64_t i) { ASSERT_EQ(array->apply(i), copy[static_cast<std::size_t>(i)]) << i; };
  struct Sweep {
    std::int64_t from;
    std::int64_t step;  // values between touches; each touch reads the value and the one after it
  };
  const Sweep sweeps[] = {{0, 2000}, {3, 3000}, {7, 400}, {100, 1100}, {5, 64}, {1, 9000}};
  for (const Sweep& sweep : sweeps) {
    const std::int64_t loads = array->blockLoads();
    std::int64_t touches = 0;
    for (std::int64_t i = sweep.from; i + 1 < array->size() - 1; i += sweep.step + next(static_cast<std::uint64_t>(sweep.step))) {
      check(i);
      check(i + 1);
      ++touches;
    }
    EXPECT_LE(array->blockLoads() - loads, 2 * touches) << sweep.step;
    // Jumps, a local random walk and a backward walk between the sweeps.
    for (int n = 0; n < 300; ++n) check(next(static_cast<std::uint64_t>(array->size())));
    const std::int64_t base = next(static_cast<std::uint64_t>(array->size() - 3000));
    for (int n = 0; n < 3000; ++n) check(base + next(3000));
    const std::int64_t walkLoads = array->blockLoads();
    for (int n = 0; n < 3000; ++n) check(base + next(3000));
    EXPECT_EQ(array->blockLoads(), walkLoads);  // the walk's blocks were read whole
    for (std::int64_t i = base + 2999; i >= base; --i) check(i);
    const std::int64_t at = next(static_cast<std::uint64_t>(array->size() - 1));
    array->update(at, -at);
    copy[static_cast<std::size_t>(at)] = -at;
    array->append(7 * sweep.step);
    copy.push_back(7 * sweep.step);
  }
  for (std::int64_t i = 0; i < array->size(); ++i) check(i);
  array->close();
}

// Jumps across a spilled array (the items of a sorted array visited in their new order) read from
// a mapping of the file: no block is loaded for them, and updates, appends and the walks after
// them answer what a plain copy holds.
TEST_F(LongArrayTest, JumpsReadFromAMappingOfTheFile) {
  WindowReads windowReads;
  SmallWindowArray filled(100000);
  auto& array = filled.array;
  auto& copy = filled.copy;
  auto check = [&](std::int64_t i) { ASSERT_EQ(array->apply(i), copy[static_cast<std::size_t>(i)]) << i; };
  check(0);
  const std::int64_t loads = array->blockLoads();
  for (std::int64_t k = 1; k < 5000; ++k) check((k * 7919) % 99000);  // never within 512 values of the last
  EXPECT_EQ(array->blockLoads(), loads);
  array->update(50000, -5);
  copy[50000] = -5;
  for (std::int64_t i = 100000; i < 100600; ++i) {
    array->append(i);
    copy.push_back(i);
  }
  check(90000);
  check(50000);
  check(100300);  // past the mapped bytes: mapped again
  for (std::int64_t i = 20000; i < 21000; ++i) check(i);  // a walk goes on in the window
  EXPECT_GT(array->blockLoads(), loads);
  for (std::int64_t i = 0; i < array->size(); ++i) check(i);
  array->close();
}

// An array read and no longer filled is read from the mapping of its file: walks and jumps load no
// block once a second miss finds nothing appended since the first; updates show, values appended
// afterwards are read (through the window, then the file mapped again) and the older ones still
// come from the mapping.
TEST_F(LongArrayTest, ASettledArrayIsReadFromTheMapping) {
  SmallWindowArray filled(100000);
  auto& array = filled.array;
  auto& copy = filled.copy;
  auto check = [&](std::int64_t i) { ASSERT_EQ(array->apply(i), copy[static_cast<std::size_t>(i)]) << i; };
  check(0);
  check(5000);
  const std::int64_t loads = array->blockLoads();
  EXPECT_LE(loads, 1);
  for (std::int64_t i = 99998; i >= 0; --i) check(i);
  for (std::int64_t k = 1; k < 5000; ++k) check((k * 7919) % 99999);
  array->update(40000, -7);
  copy[40000] = -7;
  check(40000);
  EXPECT_EQ(array->blockLoads(), loads);
  for (std::int64_t i = 100000; i < 101000; ++i) {
    array->append(valueAt(i));
    copy.push_back(valueAt(i));
  }
  for (std::int64_t i = 100500; i < 100990; ++i) check(i);
  for (std::int64_t i = 0; i < array->size(); ++i) check(i);
  array->close();
}

// The values in memory move to the file a page (1024 values) at a time: thresholds that end the
// move inside a page, on a page of the write buffer's size and on pages larger than the buffer.
TEST_F(LongArrayTest, ValuesMovedToTheFileReadBackInOrder) {
  for (const char* indexSize : {"64", "4096", "2048", "20000"}) {
    testing::TestContext context{{"com.ostrandel.cv.indexsize", indexSize}};
    auto array = makeRef<DefaultLongArray>(10, *context.context);
    const std::int64_t count = array->threshold() + 1500;
    for (std::int64_t i = 0; i < count; ++i) array->append(valueAt(i));
    ASSERT_TRUE(array->isPersisted()) << indexSize;
    for (std::int64_t i = 0; i < count; ++i) ASSERT_EQ(array->apply(i), valueAt(i)) << indexSize << " " << i;
    EXPECT_EQ(array->last(), valueAt(count - 1));
    array->close();
  }
}

TEST_F(LongArrayTest, BatchesMoveWholeToOneSide) {
  testing::TestContext context;
  auto array = makeRef<DefaultLongArray>(10, *context.context);
  std::vector<std::int64_t> values(196600, 3);
  array->appendAll(values);
  array->appendAll(std::vector<std::int64_t>(8, 4));
  EXPECT_FALSE(array->isPersisted());
  EXPECT_EQ(array->size(), 196608);
  array->appendAll(std::vector<std::int64_t>{});
  EXPECT_FALSE(array->isPersisted());
  array->appendAll(std::vector<std::int64_t>(1, 5));
  EXPECT_TRUE(array->isPersisted());
  EXPECT_EQ(array->apply(196607), 4);
  array->close();

  testing::TestContext none{{"com.ostrandel.cv.indexsize", "0"}};
  auto immediate = makeRef<DefaultLongArray>(10, *none.context);
  immediate->append(1);
  EXPECT_TRUE(immediate->isPersisted());
  EXPECT_EQ(immediate->apply(0), 1);
  immediate->close();
}

TEST_F(LongArrayTest, PagesInMemory) {
  LongArray array(10);
  array.appendAll(std::vector<std::int64_t>(2500, 1));
  EXPECT_EQ(array.pageCount(), 3);
  EXPECT_EQ(array.capacity(), 3072);
  array.appendAll(std::vector<std::int64_t>(572, 2));
  EXPECT_EQ(array.pageCount(), 3);
  array.append(3);
  EXPECT_EQ(array.pageCount(), 4);
  EXPECT_EQ(array.apply(2499), 1);
  EXPECT_EQ(array.apply(2500), 2);
  EXPECT_EQ(array.last(), 3);
  try {
    array.apply(array.size());
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "Array index out of range: 3073 max is :3073");
  }
  EXPECT_THROW(array.apply(-1), std::out_of_range);
  EXPECT_THROW(LongArray(0), std::invalid_argument);

  // An iterator sees values appended after its creation.
  LongArray growing(1);
  growing.append(1);
  auto it = growing.iterator();
  EXPECT_EQ(it.nextLong(), 1);
  EXPECT_FALSE(it.hasNext());
  growing.append(2);
  ASSERT_TRUE(it.hasNext());
  EXPECT_EQ(it.nextLong(), 2);
  EXPECT_EQ(growing.indexWhere([](std::int64_t v) { return v == 1; }, -5), 0);
  EXPECT_EQ(growing.indexWhere([](std::int64_t v) { return v == 9; }), -1);
  EXPECT_EQ(growing.map([](std::int64_t v) { return v * 10; }), (std::vector<std::int64_t>{10, 20}));
}

// Index file bytes in memory, for the write-behind tests: a write takes a while and flags that
// it runs, so that a use of the bytes during a write is seen; the write numbered failAt fails.
class SlowIndexBytes final : public model::ReadWriteRandomAccessBytes {
 public:
  explicit SlowIndexBytes(int failAt) : failAt_(failAt) {}
  void close() override { closed_ = true; }
  std::int64_t getLength() override { return enter(), static_cast<std::int64_t>(bytes_.size()); }
  std::string getName() const override { return "slow index"; }
  bool isClosed() const override { return closed_; }
  std::int32_t read(core::ByteBuffer& into) override {
    const std::int32_t n = read(into, position_);
    if (n > 0) position_ += n;
    return n;
  }
  std::int32_t read(core::ByteBuffer& into, std::int64_t position) override {
    enter();
    if (position >= static_cast<std::int64_t>(bytes_.size())) return -1;
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(into.remaining(), static_cast<std::int64_t>(bytes_.size()) - position));
    std::memcpy(into.data() + into.position(), bytes_.data() + position, static_cast<std::size_t>(n));
    into.advance(n);
    return n;
  }
  void seek(std::int64_t position) override { enter(), position_ = position; }
  void write(int byte) override {
    const auto b = static_cast<std::uint8_t>(byte);
    write(std::span<const std::uint8_t>(&b, 1));
  }
  void write(core::ByteBuffer& from) override {
    write(std::span<const std::uint8_t>(from.data() + from.position(), static_cast<std::size_t>(from.remaining())));
    from.advance(from.remaining());
  }
  void write(std::span<const std::uint8_t> bytes) override {
    enter();
    writing_ = true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    const bool fail = ++writes_ == failAt_;
    if (!fail) {
      if (bytes_.size() < static_cast<std::size_t>(position_) + bytes.size()) bytes_.resize(static_cast<std::size_t>(position_) + bytes.size());
      std::memcpy(bytes_.data() + position_, bytes.data(), bytes.size());
      position_ += static_cast<std::int64_t>(bytes.size());
    }
    writing_ = false;
    if (fail) throw core::IOException("No space left on the index device");
  }
  bool overlapped() const { return overlapped_; }

 private:
  void enter() {
    if (writing_) overlapped_ = true;
  }
  int failAt_;
  std::vector<std::uint8_t> bytes_;
  std::int64_t position_ = 0;
  int writes_ = 0;
  std::atomic<bool> writing_{false};
  std::atomic<bool> overlapped_{false};
  bool closed_ = false;
};

class SlowIndexFiles final : public model::FileSystemService {
 public:
  explicit SlowIndexFiles(int failAt) : bytes_(makeRef<SlowIndexBytes>(failAt)) {}
  Ref<model::ReadWriteRandomAccessBytes> newRandomAccessBytes(const model::RandomAccessBytesConfiguration&) override { return bytes_; }
  SlowIndexBytes& bytes() { return *bytes_; }

 private:
  Ref<SlowIndexBytes> bytes_;
};

// Spilled values written behind (or not) read back the same through appends, in-place rooms,
// batches, updates of written values and reads between them, and the file is never used while
// a write runs; a failing write fails a later use of the array with its error, never silently.
TEST_F(LongArrayTest, WritesBehindKeepValuesAndReportFailures) {
  testing::TestContext context;
  const Ref<core::MemoryService> memory = context.context->serviceManager().memoryService();
  for (const bool behind : {true, false}) {
    PersistedLongArray::setWriteBehind(behind);
    auto files = makeRef<SlowIndexFiles>(0);
    auto array = makeRef<PersistedLongArray>(memory, files, 64);
    std::vector<std::int64_t> expected;
    const auto add = [&] {
      expected.push_back(valueAt(static_cast<std::int64_t>(expected.size())));
      return expected.back();
    };
    for (int round = 0; expected.size() < 3000; ++round) {
      if (round % 3 == 0) {
        array->append(add());
      } else if (round % 3 == 1) {
        std::vector<std::int64_t> batch;
        for (int i = 0; i < round % 11 + 1; ++i) batch.push_back(add());
        array->appendAll(batch);
      } else {
        const ILongArray::EncodedRoom room = array->encodedRoom();
        ASSERT_TRUE(room.bigEndian);
        const std::size_t n = std::min<std::size_t>(room.words.size(), round % 5 + 1);
        for (std::size_t i = 0; i < n; ++i) {
          auto v = static_cast<std::uint64_t>(add());
          if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
          room.words[i] = static_cast<std::int64_t>(v);
        }
        array->appended(n);
      }
      const auto size = static_cast<std::int64_t>(expected.size());
      if (round % 17 == 0) {
        ASSERT_EQ(array->apply(size / 2), expected[static_cast<std::size_t>(size / 2)]) << behind << " " << round;
      }
      if (round % 29 == 0 && size > 100) {
        array->update(size - 100, -round);
        expected[static_cast<std::size_t>(size - 100)] = -round;
      }
    }
    ASSERT_EQ(array->size(), static_cast<std::int64_t>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(array->apply(static_cast<std::int64_t>(i)), expected[i]) << behind << " " << i;
    EXPECT_EQ(array->last(), expected.back());
    EXPECT_FALSE(files->bytes().overlapped()) << behind;
    array->close();

    // The fifth write fails: some later call says so.
    auto failing = makeRef<SlowIndexFiles>(5);
    auto broken = makeRef<PersistedLongArray>(memory, failing, 64);
    std::string failure;
    try {
      for (std::int64_t i = 0; i < 200; ++i) broken->append(i);
      for (std::int64_t i = 0; i < 200; ++i) broken->apply(i);
    } catch (const core::IOException& e) {
      failure = e.what();
    }
    EXPECT_EQ(failure, "No space left on the index device") << behind;
    broken->close();
  }
  PersistedLongArray::setWriteBehind(true);
}

// Large arrays take 2 MB blocks from the pool, which a helper thread keeps fresh blocks in ahead
// of them: with and without the helper, two arrays growing side by side (and a third made while
// they are open) read back every value, and the pool never holds more than its bound.
TEST_F(LongArrayTest, LargeArraysReadBackWithAndWithoutBlockPrefetch) {
  for (const bool prefetch : {true, false, true}) {
    LongArray::setBlockPrefetch(prefetch);
    constexpr std::int64_t kValues = 3 << 20;  // 24 MB an array
    LongArray a(10), b(10);
    for (std::int64_t i = 0; i < kValues; ++i) {
      a.append(i * 7 - 1);
      b.append(~i);
      if (i == kValues / 2) {
        LongArray c(10);
        c.appendAll(std::vector<std::int64_t>(std::size_t{1} << 20, -5));
        EXPECT_EQ(c.apply((1 << 20) - 1), -5);
      }
    }
    for (std::int64_t i = 0; i < kValues; i += 4093) {
      ASSERT_EQ(a.apply(i), i * 7 - 1) << i;
      ASSERT_EQ(b.apply(i), ~i) << i;
    }
    EXPECT_EQ(a.last(), (kValues - 1) * 7 - 1);
    EXPECT_LE(LongArray::readyHugeBlocks(), 32u);
  }
  LongArray::setBlockPrefetch(true);
  EXPECT_LE(LongArray::readyHugeBlocks(), 32u);
}

// Blocks double from one page to 2 MB; a large array goes on in 2 MB blocks once it holds 256 KB.
// Either way every value reads back, across the blocks' edges.
TEST_F(LongArrayTest, LargeArraysSkipTheSmallBlocksPastTheirStart) {
  constexpr std::size_t kPage = 8192;  // 2^10 values
  constexpr std::size_t kHuge = LongArray::kHugeBlockBytes;
  struct Case {
    bool large;
    std::int64_t values;
    std::vector<std::size_t> blocks;
  };
  const std::vector<Case> cases = {
      {false, 1, {kPage}},
      {false, 32 * 1024, {kPage, kPage, 2 * kPage, 4 * kPage, 8 * kPage, 16 * kPage}},
      {false, 600 * 1024,
       {kPage, kPage, 2 * kPage, 4 * kPage, 8 * kPage, 16 * kPage, 32 * kPage, 64 * kPage, 128 * kPage, kHuge, kHuge}},
      {true, 32 * 1024, {kPage, kPage, 2 * kPage, 4 * kPage, 8 * kPage, 16 * kPage}},
      {true, 32 * 1024 + 1, {kPage, kPage, 2 * kPage, 4 * kPage, 8 * kPage, 16 * kPage, kHuge}},
      {true, 600 * 1024, {kPage, kPage, 2 * kPage, 4 * kPage, 8 * kPage, 16 * kPage, kHuge, kHuge, kHuge}},
  };
  for (const Case& c : cases) {
    LongArray array(10, c.large);
    for (std::int64_t i = 0; i < c.values; ++i) array.append(valueAt(i));
    EXPECT_EQ(array.blockSizes(), c.blocks) << c.large << " " << c.values;
    for (std::int64_t i = 0; i < c.values; ++i) ASSERT_EQ(array.apply(i), valueAt(i)) << c.large << " " << i;
  }
}

// The helper keeps blocks ready while large arrays drain the pool: once it is idle, at least the
// few it is woken for are there again.
TEST_F(LongArrayTest, TheHelperRefillsThePoolWhileArraysTakeItsBlocks) {
  LongArray::setBlockPrefetch(true);
  std::vector<std::unique_ptr<LongArray>> arrays;
  // More blocks than the pool ever holds (32 kept, a few made ahead).
  for (int a = 0; a < 5; ++a) {
    arrays.push_back(std::make_unique<LongArray>(10, true));
    arrays.back()->appendAll(std::vector<std::int64_t>(std::size_t{9} << 18, a));  // 9 blocks of 2 MB
  }
  EXPECT_GE(LongArray::readyHugeBlocks(), 3u);
  for (const auto& array : arrays) EXPECT_EQ(array->last(), &array - arrays.data());
}

TEST(GrowableArrayTest, GrowsAndNumbersDistinctElements) {
  GrowableArray<int> array;
  for (int i = 0; i < 16; ++i) array += i;
  EXPECT_EQ(array.capacity(), 16);
  array += 16;
  EXPECT_EQ(array.capacity(), 32);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(array[i], i);

  GrowableArraySet<std::pair<std::string, std::string>, decltype([](const std::pair<std::string, std::string>& p) {
                     return std::hash<std::string>()(p.first) * 31 + std::hash<std::string>()(p.second);
                   })>
      set;
  const std::pair<std::string, std::string> a{"a", "urn:a"}, b{"b", "urn:b"}, c{"a", "urn:c"};
  EXPECT_EQ(set.add(a), 0);
  EXPECT_EQ(set.add(b), 1);
  EXPECT_EQ(set.add(std::pair<std::string, std::string>{"a", "urn:a"}), 0);
  EXPECT_EQ(set.add(c), 2);
  EXPECT_EQ(set(1), b);
  EXPECT_EQ(std::vector(set.begin(), set.end()), (std::vector{a, b, c}));
  EXPECT_THROW(set(3), std::out_of_range);
}

}  // namespace
}  // namespace corvane::module
