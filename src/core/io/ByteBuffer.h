#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>

#include "core/Ref.h"

namespace corvane::core {

class ByteBufferPool;

// A fixed region of bytes with a position (the next byte to hand out or fill) and a limit (the
// end of the valid bytes, or of the free space while filling): 0 <= position <= limit <= capacity.
class ByteBuffer final : public RefCounted {
 public:
  // A buffer of its own memory, zero-filled, position 0 and limit at the capacity.
  static Ref<ByteBuffer> allocate(std::int32_t capacity);

  std::uint8_t* data() noexcept { return storage_.get(); }
  const std::uint8_t* data() const noexcept { return storage_.get(); }
  std::int32_t capacity() const noexcept { return capacity_; }
  std::int32_t position() const noexcept { return position_; }
  std::int32_t limit() const noexcept { return limit_; }
  std::int32_t remaining() const noexcept { return limit_ - position_; }
  bool hasRemaining() const noexcept { return position_ < limit_; }

  void setPosition(std::int32_t position) {
    if (position < 0 || position > limit_) throw std::out_of_range("buffer position out of range");
    position_ = position;
  }
  // Lowering the limit below the position moves the position to it.
  void setLimit(std::int32_t limit) {
    if (limit < 0 || limit > capacity_) throw std::out_of_range("buffer limit out of range");
    limit_ = limit;
    if (position_ > limit_) position_ = limit_;
  }
  // Position 0, limit at the capacity: ready to be filled.
  void clear() noexcept {
    position_ = 0;
    limit_ = capacity_;
  }
  // Limit at the position, position 0: ready to hand out what was filled.
  void flip() noexcept {
    limit_ = position_;
    position_ = 0;
  }

  // The bytes from the position to the limit.
  std::span<std::uint8_t> remainingSpan() noexcept {
    return {storage_.get() + position_, static_cast<std::size_t>(limit_ - position_)};
  }
  std::span<const std::uint8_t> remainingSpan() const noexcept {
    return {storage_.get() + position_, static_cast<std::size_t>(limit_ - position_)};
  }
  // Marks count bytes from the position as handed out or filled.
  void advance(std::int32_t count) {
    if (count < 0 || count > remaining()) throw std::out_of_range("buffer advance out of range");
    position_ += count;
  }

  std::uint8_t get() {
    if (position_ >= limit_) throw std::out_of_range("buffer underflow");
    return storage_[position_++];
  }
  void put(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > static_cast<std::size_t>(remaining())) throw std::out_of_range("buffer overflow");
    if (!bytes.empty()) std::memcpy(storage_.get() + position_, bytes.data(), bytes.size());
    position_ += static_cast<std::int32_t>(bytes.size());
  }

  // Whether the buffer belongs to a memory pool rather than to its taker.
  bool isDirect() const noexcept { return pool_ != nullptr; }

 private:
  friend class ByteBufferPool;
  explicit ByteBuffer(std::int32_t capacity, bool zeroFilled = true);

  std::unique_ptr<std::uint8_t[]> storage_;
  std::int32_t capacity_;
  std::int32_t position_ = 0;
  std::int32_t limit_;
  // Set for pooled buffers: the pool, the slot and whether the buffer lies in the free list.
  const ByteBufferPool* pool_ = nullptr;
  std::int32_t slot_ = -1;
  std::atomic<bool> inPool_{false};
};

inline ByteBuffer::ByteBuffer(std::int32_t capacity, bool zeroFilled)
    : storage_(zeroFilled ? std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(capacity < 0 ? 0 : capacity))
                          : std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(capacity < 0 ? 0 : capacity))),
      capacity_(capacity < 0 ? 0 : capacity),
      limit_(capacity_) {}

inline Ref<ByteBuffer> ByteBuffer::allocate(std::int32_t capacity) {
  if (capacity < 0) throw std::invalid_argument("negative buffer capacity");
  return Ref<ByteBuffer>(new ByteBuffer(capacity));
}

}  // namespace corvane::core
