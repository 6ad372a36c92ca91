#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/Casting.h"
#include "core/io/InputStream.h"
#include "core/io/MemoryService.h"

namespace corvane::core {

// A growable in-memory byte sink without locking. Its first array and the arrays of toByteArray
// come from the memory service; it grows by doubling, moving only the bytes written (the room
// past them is never filled).
class FastByteArrayOutputStream final : public OutputStream {
 public:
  static constexpr std::int32_t kMaxArraySize = 2147483639;

  explicit FastByteArrayOutputStream(Ref<MemoryService> memoryService);

  void write(int byte) override;
  void write(std::span<const std::uint8_t> bytes) override;
  // Closing changes nothing; the stream stays usable.
  void close() override {}

  std::vector<std::uint8_t> toByteArray() const;
  void writeTo(OutputStream& out) const;
  // The valid bytes as (UTF-8) text.
  std::string toString() const;

  std::int32_t size() const noexcept { return count_; }
  std::int32_t capacity() const noexcept { return static_cast<std::int32_t>(buf_.capacity()); }
  std::span<const std::uint8_t> bytes() const noexcept { return {buf_.data(), static_cast<std::size_t>(count_)}; }

 private:
  void ensureCapacity(std::int64_t minimumCapacity);

  Ref<MemoryService> memoryService_;
  std::vector<std::uint8_t> buf_;  // the bytes written; its capacity is the stream's
  std::int32_t count_ = 0;
  [[no_unique_address]] OutputStreamKindStamp<OutputStreamKind::FastByteArray> kindStamp_{this};
};

template <>
struct KindOf<FastByteArrayOutputStream> : OutputStreamKindOf<OutputStreamKind::FastByteArray> {};

}  // namespace corvane::core
