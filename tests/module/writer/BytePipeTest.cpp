#include "module/writer/BytePipe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <span>
#include <vector>

#include "core/exception/ExecutionException.h"
#include "core/exception/IOException.h"
#include "model/CorvServicesProvider.h"
#include "model/EvaluationContext.h"
#include "module/writer/BufferedOutput.h"
#include "support/CutsAtChecks.h"
#include "support/TestContexts.h"
#include <thread>

namespace corvane::module {
namespace {

std::u16string line(int i) { return u"{\"row\": " + std::u16string(1, u'0' + i % 10) + u", \"text\": \"caf\u00E9 \u4E2D\"}\n"; }

// Reads the pipe to its end in ranges; rethrows the writer's failure.
std::string drain(PipeInputStream& in, std::size_t* received = nullptr) {
  std::string content;
  std::uint8_t chunk[3000];
  for (std::int64_t n; (n = in.read(chunk)) > 0;) {
    content.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(n));
    if (received) *received = content.size();
  }
  return content;
}

// A writer task on its own thread streams several MB through the pipe while this thread reads:
// the pipe never holds more than its capacity, and the reader gets every byte.
TEST(BytePipeTest, StreamsALargeOutputWithBoundedMemory) {
  auto [source, sink] = BytePipe::make(8192);
  constexpr int kLines = 120000;
  std::string expected;
  for (int i = 0; i < kLines; ++i) {
    const std::u16string text = line(i);
    auto encoded = platform::Charset::utf8().encode(text);
    expected.append(encoded.begin(), encoded.end());
  }
  std::thread producer([sink = sink] {
    SmartWriter writer(sink, platform::Charset::utf8(), 8192);
    for (int i = 0; i < kLines; ++i) writer.write(line(i));
    writer.close();
  });
  sink = nullptr;
  const std::string content = drain(*source);
  EXPECT_GT(content.size(), 3'500'000u);
  EXPECT_EQ(content, expected);
  EXPECT_LE(source->pipe().highWaterMark(), 8192);
  producer.join();
}

// A failure in the middle of the writing reaches the reader as that failure, after the bytes
// written before it: never as a shorter, successful output.
TEST(BytePipeTest, AFailureMidwayReachesTheReader) {
  auto [source, sink] = BytePipe::make(4096);
  std::thread producer([sink = sink] {
    try {
      SmartWriter writer(sink, platform::Charset::utf8(), 1024);
      for (int i = 0; i < 50000; ++i) writer.write(line(i));
      writer.flush();
      throw std::runtime_error("the value could not be written");
    } catch (...) {
      sink->fail(std::current_exception());
    }
  });
  sink = nullptr;
  std::size_t received = 0;
  try {
    drain(*source, &received);
    FAIL() << "the output ended as if complete";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the value could not be written");
  }
  EXPECT_GT(received, 1'000'000u);
  producer.join();
}

// A writer woken only once half the channel is free, against readers and writers of every
// piece size (single bytes, pieces larger than the channel, odd sizes): nothing is lost,
// reordered or left waiting.
TEST(BytePipeTest, EveryPieceSizeArrivesInOrder) {
  struct Case {
    std::int32_t capacity;
    std::size_t writePiece;
    std::size_t readPiece;
  };
  const Case cases[] = {{1, 1, 1}, {2, 3, 1}, {16, 1, 1}, {16, 40, 3}, {4096, 1, 4096}, {4096, 8192, 1},
                        {65536, 8192, 8192}, {65536, 8192, 100}, {65536, 70000, 65536}, {7, 5, 11}};
  for (const Case& c : cases) {
    auto [source, sink] = BytePipe::make(c.capacity);
    std::vector<std::uint8_t> expected(c.capacity < 1024 ? 20000 : 300000);
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<std::uint8_t>(i * 131 + i / 251);
    std::thread producer([sink = sink, &expected, piece = c.writePiece] {
      for (std::size_t at = 0; at < expected.size(); at += piece) {
        sink->write(std::span<const std::uint8_t>(expected).subspan(at, std::min(piece, expected.size() - at)));
      }
      sink->close();
    });
    sink = nullptr;
    std::vector<std::uint8_t> received;
    std::vector<std::uint8_t> chunk(c.readPiece);
    for (std::int64_t n; (n = source->read(chunk)) > 0;) received.insert(received.end(), chunk.begin(), chunk.begin() + n);
    producer.join();
    EXPECT_TRUE(received == expected) << "capacity " << c.capacity << ", writes of " << c.writePiece << ", reads of "
                                      << c.readPiece;
    EXPECT_LE(source->pipe().highWaterMark(), c.capacity);
  }
}

// A reader under a run's time limit that cuts it again and again reads on after each cut, as the
// next run reads on a value a module keeps: every byte written arrives, in order.
TEST(BytePipeTest, ReadsThatTheTimeLimitCutsLoseNoByte) {
  const auto limit = makeRef<testing::CutsAtChecks>(2);
  testing::TestContext limited({}, {model::UserDefinedServicesProvider::entry<model::CpuLimitService>(limit)});
  auto [source, sink] = BytePipe::make(8192);
  source->limitTimeBy(*limited.context);
  std::vector<std::uint8_t> expected(std::size_t{1} << 20);
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  std::thread producer([sink = sink, &expected] {
    sink->write(expected);
    sink->close();
  });
  sink = nullptr;
  std::vector<std::uint8_t> received;
  std::uint8_t chunk[3000];
  for (;;) {
    std::int64_t n;
    try {
      n = source->read(chunk);
    } catch (const core::ExecutionTimeOutException&) {
      continue;
    }
    if (n < 0) break;
    received.insert(received.end(), chunk, chunk + n);
  }
  producer.join();
  EXPECT_GT(limit->cuts(), 4);
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected);
}

TEST(BytePipeTest, ClosedEndsStopTheOtherSide) {
  auto [source, sink] = BytePipe::make(16);
  std::promise<std::string> failure;
  std::thread producer([sink = sink, &failure] {
    try {
      const std::vector<std::uint8_t> block(1000, 'x');
      for (;;) sink->write(block);
    } catch (const core::IOException& e) {
      failure.set_value(e.what());
    }
    sink->close();
  });
  sink = nullptr;
  std::uint8_t few[10];
  EXPECT_EQ(source->read(few), 10);
  source->close();  // the reader gives up early
  EXPECT_EQ(failure.get_future().get(), "Pipe closed");
  producer.join();

  // A write end dropped without its close ends the data with a failure.
  auto ends = BytePipe::make(16);
  ends.sink->write(std::vector<std::uint8_t>{'a', 'b'});
  ends.sink = nullptr;
  std::uint8_t two[2];
  EXPECT_EQ(ends.source->read(two), 2);
  EXPECT_THROW(ends.source->read(two), core::IOException);
  EXPECT_THROW(BytePipe::make(0), std::invalid_argument);
}

}  // namespace
}  // namespace corvane::module
