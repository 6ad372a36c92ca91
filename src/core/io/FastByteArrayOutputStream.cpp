#include "core/io/FastByteArrayOutputStream.h"

#include <cstring>
#include <limits>
#include <new>


namespace corvane::core {

FastByteArrayOutputStream::FastByteArrayOutputStream(Ref<MemoryService> memoryService)
    : memoryService_(std::move(memoryService)),
      buf_(memoryService_->newByteArray("FastByteArrayOutputStream", memoryService_->byteArrayBuffer())) {}

void FastByteArrayOutputStream::ensureCapacity(std::int64_t minimumCapacity) {
  if (minimumCapacity > std::numeric_limits<std::int32_t>::max()) throw std::bad_alloc();
  const auto capacity = static_cast<std::int64_t>(buf_.size());
  if (minimumCapacity <= capacity) return;
  std::int64_t newCapacity = capacity * 2;
  if (newCapacity < minimumCapacity) newCapacity = minimumCapacity;
  if (newCapacity > kMaxArraySize) {
    newCapacity = minimumCapacity > kMaxArraySize ? std::numeric_limits<std::int32_t>::max() : kMaxArraySize;
  }
  buf_.resize(static_cast<std::size_t>(newCapacity));
}

void FastByteArrayOutputStream::write(int byte) {
  ensureCapacity(static_cast<std::int64_t>(count_) + 1);
  buf_[static_cast<std::size_t>(count_++)] = static_cast<std::uint8_t>(byte);
}

void FastByteArrayOutputStream::write(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  ensureCapacity(static_cast<std::int64_t>(count_) + static_cast<std::int64_t>(bytes.size()));
  std::memcpy(buf_.data() + count_, bytes.data(), bytes.size());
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
