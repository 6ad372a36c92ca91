#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/OnceValue.h"
#include "core/Ref.h"
#include "core/io/ByteBuffer.h"

namespace corvane::model {
class SettingsService;
}

namespace corvane::core {

// Working memory for streams, readers and writers: window buffers of one fixed size (take and
// release) and plain zero-filled byte arrays. The requester's name only labels log lines.
class MemoryService : public RefCounted {
 public:
  // release(buffer, requester) would hide the count's release.
  using RefCounted::release;

  // A buffer of the slot size, position 0 and limit at its capacity.
  virtual Ref<ByteBuffer> take(std::string_view requester) = 0;
  // As take, for a taker that reads no byte before writing it: a pool buffer made for it is not
  // zero-filled first.
  virtual Ref<ByteBuffer> takeUncleared(std::string_view requester) { return take(requester); }
  virtual void release(const Ref<ByteBuffer>& buffer, std::string_view requester) = 0;
  // Throws std::length_error for a negative size.
  virtual std::vector<std::uint8_t> newByteArray(std::string_view requester, std::int32_t size) = 0;
  // Gives back the accounting of an array of that size taken with newByteArray, once its holder is
  // done with it. By default nothing is counted.
  virtual void releaseByteArray(std::string_view requester, std::int32_t size) { (void)requester, (void)size; }
  // The size to use for growable byte-array buffers.
  virtual std::int32_t byteArrayBuffer() const = 0;
};

// A bounded pool of buffers of one size. The free list is a lock-free stack: the buffer given back
// last is taken first. Buffers are allocated on demand up to the maximum count and never freed
// while the pool lives.
class ByteBufferPool {
 public:
  ByteBufferPool(std::int32_t bufferSize, std::int32_t maximumCount);
  ByteBufferPool(const ByteBufferPool&) = delete;
  ByteBufferPool& operator=(const ByteBufferPool&) = delete;

  // A pool buffer with position 0 and limit at its capacity, or null when all are handed out.
  Ref<ByteBuffer> take();
  // As take, but a buffer allocated for this call is not zero-filled.
  Ref<ByteBuffer> takeUncleared();
  // Gives a buffer of this pool back, emptied. Returns false, and does nothing, for a buffer of
  // another pool or one that already lies in the free list.
  bool release(const Ref<ByteBuffer>& buffer);
  bool owns(const ByteBuffer& buffer) const noexcept { return buffer.pool_ == this; }

  std::int32_t bufferSize() const noexcept { return bufferSize_; }
  std::int32_t maximumCount() const noexcept { return maximumCount_; }
  // Buffers allocated so far: the high-water mark of the pool.
  std::int32_t created() const noexcept { return std::min(created_.load(std::memory_order_relaxed), maximumCount_); }

 private:
  Ref<ByteBuffer> take(bool zeroFilled);
  void push(std::int32_t slot);
  std::optional<std::int32_t> pop();

  const std::int32_t bufferSize_;
  const std::int32_t maximumCount_;
  std::vector<Ref<ByteBuffer>> slots_;
  std::unique_ptr<std::atomic<std::uint32_t>[]> next_;  // slot + 1 of the next free buffer; 0 ends the list
  std::atomic<std::uint64_t> head_{0};                   // generation << 32 | (slot + 1)
  std::atomic<std::int32_t> created_{0};
};

// Running totals of memory taken through one channel, logged on the logger
// "org.pelko.corv.v2.core.io.MemoryServiceMonitor".
class MemoryServiceMonitor {
 public:
  MemoryServiceMonitor(std::string name, std::optional<std::int64_t> limit) : name_(std::move(name)), limit_(limit) {}
  void taken(std::int32_t size, std::string_view requester);
  void release(std::int32_t size, std::string_view requester);
  std::int64_t total() const noexcept { return taken_.load(std::memory_order_relaxed); }

 private:
  std::string name_;
  std::optional<std::int64_t> limit_;
  std::atomic<std::int64_t> taken_{0};
};

// The memory service: window buffers from a pool, and buffers of the same size from the heap when
// every pool slot is in use, so that a take never fails for lack of slots. With memory telemetry
// on, every take and release is logged with running totals.
class PooledDirectMemoryService final : public MemoryService {
 public:
  // Reads the memory and telemetry settings once.
  static Ref<PooledDirectMemoryService> apply(const model::SettingsService& settings);

  PooledDirectMemoryService(std::int32_t slotSize, std::int32_t slotCount, std::int32_t byteArrayBufferSize,
                            bool memoryMonitoring);

  using MemoryService::release;
  Ref<ByteBuffer> take(std::string_view requester) override;
  Ref<ByteBuffer> takeUncleared(std::string_view requester) override;
  void release(const Ref<ByteBuffer>& buffer, std::string_view requester) override;
  std::vector<std::uint8_t> newByteArray(std::string_view requester, std::int32_t size) override;
  void releaseByteArray(std::string_view requester, std::int32_t size) override;
  std::int32_t byteArrayBuffer() const override { return byteArrayBufferSize_; }

  std::int32_t slotSize() const noexcept { return slotSize_; }
  const ByteBufferPool& pool() const noexcept { return pool_; }
  bool memoryMonitoring() const noexcept { return memoryMonitoring_; }

 private:
  MemoryServiceMonitor& directMemory();
  MemoryServiceMonitor& heapMemory();
  MemoryServiceMonitor& byteArrayMemoryMonitor();
  Ref<ByteBuffer> take(std::string_view requester, bool zeroFilled);

  const std::int32_t slotSize_;
  const std::int32_t slotCount_;
  const std::int32_t byteArrayBufferSize_;
  const bool memoryMonitoring_;
  ByteBufferPool pool_;
  std::mutex lock_;
  OnceValue<std::unique_ptr<MemoryServiceMonitor>> direct_, heap_, byteArray_;
};

}  // namespace corvane::core
