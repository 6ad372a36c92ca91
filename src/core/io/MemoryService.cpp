#include "core/io/MemoryService.h"

#include <algorithm>
#include <stdexcept>

#include "core/Logger.h"
#include "model/service/SettingsService.h"

namespace corvane::core {
namespace {

Logger& monitorLogger() { return Logger::get("org.pelko.corv.v2.core.io.MemoryServiceMonitor"); }

constexpr std::uint32_t slotOf(std::uint64_t head) noexcept { return static_cast<std::uint32_t>(head); }
constexpr std::uint64_t generationOf(std::uint64_t head) noexcept { return head >> 32; }
constexpr std::uint64_t makeHead(std::uint64_t generation, std::uint32_t slotPlusOne) noexcept {
  return (generation << 32) | slotPlusOne;
}

}  // namespace

ByteBufferPool::ByteBufferPool(std::int32_t bufferSize, std::int32_t maximumCount)
    : bufferSize_(std::max<std::int32_t>(bufferSize, 0)),
      maximumCount_(std::max<std::int32_t>(maximumCount, 0)),
      slots_(static_cast<std::size_t>(maximumCount_)),
      next_(std::make_unique<std::atomic<std::uint32_t>[]>(static_cast<std::size_t>(maximumCount_))) {}

void ByteBufferPool::push(std::int32_t slot) {
  std::uint64_t head = head_.load(std::memory_order_relaxed);
  for (;;) {
    next_[slot].store(slotOf(head), std::memory_order_relaxed);
    const std::uint64_t replacement = makeHead(generationOf(head) + 1, static_cast<std::uint32_t>(slot) + 1);
    if (head_.compare_exchange_weak(head, replacement, std::memory_order_release, std::memory_order_relaxed)) return;
  }
}

std::optional<std::int32_t> ByteBufferPool::pop() {
  std::uint64_t head = head_.load(std::memory_order_acquire);
  for (;;) {
    const std::uint32_t top = slotOf(head);
    if (top == 0) return std::nullopt;
    const std::uint32_t next = next_[top - 1].load(std::memory_order_relaxed);
    // The generation changes on every push and pop, so a slot that left and came back meanwhile
    // fails the exchange.
    const std::uint64_t replacement = makeHead(generationOf(head) + 1, next);
    if (head_.compare_exchange_weak(head, replacement, std::memory_order_acquire, std::memory_order_acquire)) {
      return static_cast<std::int32_t>(top - 1);
    }
  }
}

Ref<ByteBuffer> ByteBufferPool::take() { return take(true); }

Ref<ByteBuffer> ByteBufferPool::takeUncleared() { return take(false); }

Ref<ByteBuffer> ByteBufferPool::take(bool zeroFilled) {
  if (auto slot = pop()) {
    Ref<ByteBuffer> buffer = slots_[*slot];
    buffer->inPool_.store(false, std::memory_order_relaxed);
    buffer->setLimit(buffer->capacity());
    return buffer;
  }
  const std::int32_t count = created_.fetch_add(1, std::memory_order_relaxed) + 1;
  if (count <= maximumCount_) {
    Ref<ByteBuffer> buffer(new ByteBuffer(bufferSize_, zeroFilled));
    buffer->pool_ = this;
    buffer->slot_ = count - 1;
    slots_[count - 1] = buffer;
    return buffer;
  }
  created_.fetch_sub(1, std::memory_order_relaxed);
  return nullptr;
}

bool ByteBufferPool::release(const Ref<ByteBuffer>& buffer) {
  if (!buffer || !owns(*buffer)) return false;
  bool expected = false;
  if (!buffer->inPool_.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return false;
  buffer->clear();
  buffer->setLimit(0);
  push(buffer->slot_);
  return true;
}

void MemoryServiceMonitor::taken(std::int32_t size, std::string_view requester) {
  const std::int64_t total = taken_.fetch_add(size, std::memory_order_relaxed) + size;
  monitorLogger().info("[BufferMemory Taken " + std::string(requester) + "] `" + name_ + "` memory: " +
                       std::to_string(total) + "/ " + std::to_string(limit_.value_or(-1)) + " Bytes");
}

void MemoryServiceMonitor::release(std::int32_t size, std::string_view requester) {
  const std::int64_t total = taken_.fetch_sub(size, std::memory_order_relaxed) - size;
  monitorLogger().info("[BufferMemory Released " + std::string(requester) + "] `" + name_ + "` memory: " +
                       std::to_string(total) + "/" + std::to_string(limit_.value_or(-1)) + " Bytes");
}

Ref<PooledDirectMemoryService> PooledDirectMemoryService::apply(const model::SettingsService& settings) {
  const auto& memory = settings.memorySettings();
  const auto& telemetry = settings.telemetrySettings();
  const bool monitoring = telemetry.enabled() && telemetry.memory();
  return makeRef<PooledDirectMemoryService>(memory.maxMemoryAllocation(), memory.memoryPoolSize(), memory.bufferSize(),
                                            monitoring);
}

PooledDirectMemoryService::PooledDirectMemoryService(std::int32_t slotSize, std::int32_t slotCount,
                                                     std::int32_t byteArrayBufferSize, bool memoryMonitoring)
    : slotSize_(std::max<std::int32_t>(slotSize, 0)),
      slotCount_(slotCount),
      byteArrayBufferSize_(byteArrayBufferSize),
      memoryMonitoring_(memoryMonitoring),
      pool_(slotSize_, slotCount) {}

MemoryServiceMonitor& PooledDirectMemoryService::directMemory() {
  return *direct_.get(lock_, [this] {
    // A 64-bit product: the largest pool of the largest slots passes 32 bits.
    const std::int64_t limit = std::int64_t{std::max<std::int32_t>(slotCount_, 0)} * slotSize_;
    return std::make_unique<MemoryServiceMonitor>("Direct", limit);
  });
}

MemoryServiceMonitor& PooledDirectMemoryService::heapMemory() {
  return *heap_.get(lock_, [] { return std::make_unique<MemoryServiceMonitor>("Heap", std::nullopt); });
}

MemoryServiceMonitor& PooledDirectMemoryService::byteArrayMemoryMonitor() {
  return *byteArray_.get(lock_, [] { return std::make_unique<MemoryServiceMonitor>("Heap_ByteArray", std::nullopt); });
}

Ref<ByteBuffer> PooledDirectMemoryService::take(std::string_view requester) { return take(requester, true); }

Ref<ByteBuffer> PooledDirectMemoryService::takeUncleared(std::string_view requester) { return take(requester, false); }

Ref<ByteBuffer> PooledDirectMemoryService::take(std::string_view requester, bool zeroFilled) {
  if (Ref<ByteBuffer> buffer = zeroFilled ? pool_.take() : pool_.takeUncleared()) {
    if (memoryMonitoring_) directMemory().taken(slotSize_, requester);
    return buffer;
  }
  if (memoryMonitoring_) heapMemory().taken(slotSize_, requester);
  return ByteBuffer::allocate(slotSize_);
}

void PooledDirectMemoryService::release(const Ref<ByteBuffer>& buffer, std::string_view requester) {
  if (!buffer) return;
  if (pool_.owns(*buffer) && buffer->capacity() == slotSize_) {
    if (!pool_.release(buffer)) {
      Logger::get("org.pelko.corv.v2.core.io.PooledDirectMemoryService")
          .warning("Buffer released twice by " + std::string(requester) + "; the second release is ignored.");
      return;
    }
    if (memoryMonitoring_) directMemory().release(slotSize_, requester);
    return;
  }
  if (memoryMonitoring_) heapMemory().release(slotSize_, requester);
}

std::vector<std::uint8_t> PooledDirectMemoryService::newByteArray(std::string_view requester, std::int32_t size) {
  if (memoryMonitoring_) byteArrayMemoryMonitor().taken(size, requester);
  if (size < 0) throw std::length_error("Negative array size: " + std::to_string(size));
  return std::vector<std::uint8_t>(static_cast<std::size_t>(size));
}

void PooledDirectMemoryService::releaseByteArray(std::string_view requester, std::int32_t size) {
  if (memoryMonitoring_) byteArrayMemoryMonitor().release(size, requester);
}

}  // namespace corvane::core
