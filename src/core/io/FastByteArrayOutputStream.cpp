/*
 * Appends bytes to one contiguous vector whose room is reserved ahead of need. Both writes first
 * ask ensureCapacity for room, then append and raise count_, which must stay equal to the vector's
 * size because the copies, the text and bytes() are all cut by it. A throw from ensureCapacity
 * comes before the append, so the bytes already written are kept.
 */
#include "core/io/FastByteArrayOutputStream.h"

#include <cstring>
#include <limits>
#include <new>


namespace corvane::core {

FastByteArrayOutputStream::FastByteArrayOutputStream(Ref<MemoryService> memoryService)
    : memoryService_(std::move(memoryService)),
      buf_(memoryService_->newByteArray("FastByteArrayOutputStream", memoryService_->byteArrayBuffer())) {
  // The array's room is kept; its size is the count of bytes written.
  buf_.clear();
}

void FastByteArrayOutputStream::ensureCapacity(std::int64_t minimumCapacity) {
  // Needs are summed in 64 bits so that count_ plus a large span cannot wrap; count_ itself is
  // 32-bit, hence this limit.
  if (minimumCapacity > std::numeric_limits<std::int32_t>::max()) throw std::bad_alloc();
  const auto capacity = static_cast<std::int64_t>(buf_.capacity());
  if (minimumCapacity <= capacity) return;
  // From a capacity of 8192, a need of 8193 asks for 16384, while a need of 20000 asks for exactly
  // 20000.
  std::int64_t newCapacity = capacity * 2;
  if (newCapacity < minimumCapacity) newCapacity = minimumCapacity;
  // From 1500000000, doubling gives 3000000000, which is cut to kMaxArraySize.
  if (newCapacity > kMaxArraySize) {
    newCapacity = minimumCapacity > kMaxArraySize ? std::numeric_limits<std::int32_t>::max() : kMaxArraySize;
  }
  // Only the bytes written move; the new room is not filled.
  buf_.reserve(static_cast<std::size_t>(newCapacity));
}

void FastByteArrayOutputStream::write(int byte) {
  ensureCapacity(static_cast<std::int64_t>(count_) + 1);
  buf_.push_back(static_cast<std::uint8_t>(byte));
  ++count_;
}

void FastByteArrayOutputStream::write(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  ensureCapacity(static_cast<std::int64_t>(count_) + static_cast<std::int64_t>(bytes.size()));
  buf_.insert(buf_.end(), bytes.begin(), bytes.end());
  count_ += static_cast<std::int32_t>(bytes.size());
}

std::vector<std::uint8_t> FastByteArrayOutputStream::toByteArray() const {
  std::vector<std::uint8_t> result = memoryService_->newByteArray("FastByteArrayOutputStream.toByteArray", count_);
  if (count_ > 0) std::memcpy(result.data(), buf_.data(), static_cast<std::size_t>(count_));
  return result;
}

void FastByteArrayOutputStream::writeTo(OutputStream& out) const { out.write(bytes()); }

std::string FastByteArrayOutputStream::toString() const {
  return std::string(reinterpret_cast<const char*>(buf_.data()), static_cast<std::size_t>(count_));
}

}  // namespace corvane::core
