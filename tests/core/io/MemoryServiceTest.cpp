/*
 * Checks the service that lends out memory buffers: a bounded pool of direct buffers, heap buffers
 * once that is used up, and optional log messages with running totals. Buffers go out through take
 * and come back through release, and a released pool buffer is handed to a later taker, so the
 * tests look at identity and reset state as well as capacity. Further tests cover threads
 * competing for the pool and a service built from settings.
 */
#include "core/io/MemoryService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "model/ServiceManager.h"
#include "support/CapturedLog.h"
#include "support/TestContexts.h"

namespace corvane::core {
namespace {

TEST(MemoryServiceTest, PoolFallsBackToTheHeapAndReusesTheLastReleased) {
  // The arguments are the size of a buffer, the most the pool may create, the byte array size and
  // whether memory is monitored.
  auto service = makeRef<PooledDirectMemoryService>(1024, 2, 8192, false);
  auto a = service->take("a");
  auto b = service->take("b");
  auto c = service->take("c");
  EXPECT_TRUE(a->isDirect());
  EXPECT_TRUE(b->isDirect());
  EXPECT_FALSE(c->isDirect());
  EXPECT_EQ(c->capacity(), 1024);
  EXPECT_EQ(service->pool().created(), 2);

  // Moves the position off 0 so that the check after the next take shows the buffer is reset when
  // reused.
  a->setPosition(10);
  service->release(a, "a");
  auto again = service->take("again");
  EXPECT_EQ(again.get(), a.get());
  EXPECT_EQ(again->position(), 0);
  EXPECT_EQ(again->limit(), 1024);

  // A heap buffer never enters the pool: with both pool buffers out, the next take is a heap one.
  service->release(c, "c");
  EXPECT_FALSE(service->take("d")->isDirect());
  EXPECT_EQ(service->byteArrayBuffer(), 8192);
}

TEST(MemoryServiceTest, SecondReleaseOfABufferIsIgnored) {
  testing::CapturedLog log;
  auto service = makeRef<PooledDirectMemoryService>(64, 2, 8192, false);
  auto a = service->take("a");
  service->release(a, "a");
  service->release(a, "a");
  EXPECT_TRUE(log.contains("released twice"));
  // Had the buffer been pushed twice, two takes would share it.
  auto first = service->take("first");
  auto second = service->take("second");
  EXPECT_NE(first.get(), second.get());
  // The pool may create two buffers and one is in use, so this take must still be served by the
  // pool, with a different buffer.
  EXPECT_TRUE(second->isDirect());
}

TEST(MemoryServiceTest, ConcurrentTakersNeverShareABuffer) {
  auto service = makeRef<PooledDirectMemoryService>(256, 8, 8192, false);
  std::atomic<bool> shared{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        auto buffer = service->take("t");
        const auto mark = static_cast<std::uint8_t>(t * 31 + i);
        std::fill(buffer->data(), buffer->data() + buffer->capacity(), mark);
        // Gives other threads a chance to write between the fill and the check, when a shared
        // buffer would show.
        std::this_thread::yield();
        // Every 17th byte is sampled; in 256 bytes the last sample is 17 * 15 = 255, so the end of
        // the buffer is checked too.
        for (int k = 0; k < buffer->capacity(); k += 17) {
          if (buffer->data()[k] != mark) shared = true;
        }
        service->release(buffer, "t");
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(shared.load());
  EXPECT_LE(service->pool().created(), 8);
}

TEST(MemoryServiceTest, MonitoringLogsRunningTotals) {
  testing::CapturedLog log;
  auto service = makeRef<PooledDirectMemoryService>(1572864, 1, 8192, true);
  auto direct = service->take("reader");
  // The pool may create one buffer, so this take falls back to the heap, whose total is kept apart
  // from that of direct memory.
  auto heap = service->take("reader");
  service->release(direct, "reader");
  service->release(heap, "reader");
  EXPECT_EQ(service->newByteArray("bytes", 100).size(), 100u);
  // The rejected request is logged before it throws, with its size added to the total: 100 + -1 =
  // 99, the last message expected below.
  EXPECT_THROW(service->newByteArray("bytes", -1), std::length_error);
  const std::vector<std::string> expected = {
      "[BufferMemory Taken reader] `Direct` memory: 1572864/ 1572864 Bytes",
      "[BufferMemory Taken reader] `Heap` memory: 1572864/ -1 Bytes",
      "[BufferMemory Released reader] `Direct` memory: 0/1572864 Bytes",
      "[BufferMemory Released reader] `Heap` memory: 0/-1 Bytes",
      "[BufferMemory Taken bytes] `Heap_ByteArray` memory: 100/ -1 Bytes",
      "[BufferMemory Taken bytes] `Heap_ByteArray` memory: 99/ -1 Bytes",
  };
  EXPECT_EQ(log.messages(), expected);
  EXPECT_EQ(log.lines()[0].logger, "org.pelko.corv.v2.core.io.MemoryServiceMonitor");
}

TEST(MemoryServiceTest, BuiltFromTheSettingsOfTheManager) {
  testing::TestContext context({{"com.ostrandel.cv.memory_pool_size", "3"},
                                {"com.ostrandel.cv.max_memory_allocation", "4096"},
                                {"com.ostrandel.cv.telemetry.memory", "true"}});
  auto* service = dynamic_cast<PooledDirectMemoryService*>(context.manager->memoryService().get());
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service->slotSize(), 4096);
  EXPECT_EQ(service->pool().maximumCount(), 3);
  EXPECT_FALSE(service->memoryMonitoring());  // telemetry itself is off
  // Two calls must return the same service; a new one each time would also mean a new pool.
  EXPECT_EQ(context.manager->memoryService(), context.manager->memoryService());
}

}  // namespace
}  // namespace corvane::core
