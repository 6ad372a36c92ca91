#pragma once

// A memory service over another that records its byte arrays: the sizes asked for, by whom, and
// what is held still (newByteArray less releaseByteArray).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/io/MemoryService.h"

namespace corvane::testing {

class CountingMemoryService final : public core::MemoryService {
 public:
  explicit CountingMemoryService(Ref<core::MemoryService> base) : base_(std::move(base)) {}
  using core::MemoryService::release;
  Ref<core::ByteBuffer> take(std::string_view requester) override { return base_->take(requester); }
  void release(const Ref<core::ByteBuffer>& buffer, std::string_view requester) override { base_->release(buffer, requester); }
  std::vector<std::uint8_t> newByteArray(std::string_view requester, std::int32_t size) override {
    {
      std::lock_guard guard(lock_);
      owner = std::string(requester);
      arrays_.emplace_back(owner, size);
    }
    held += size;
    return base_->newByteArray(requester, size);
  }
  void releaseByteArray(std::string_view, std::int32_t size) override { held -= size; }
  std::int32_t byteArrayBuffer() const override { return base_->byteArrayBuffer(); }

  // The sizes of the arrays asked for by the requester, in order.
  std::vector<std::int32_t> arraysOf(std::string_view requester) const {
    std::lock_guard guard(lock_);
    std::vector<std::int32_t> sizes;
    for (const auto& [who, size] : arrays_) {
      if (who == requester) sizes.push_back(size);
    }
    return sizes;
  }

  std::atomic<std::int64_t> held{0};
  std::string owner;  // the last requester

 private:
  Ref<core::MemoryService> base_;
  mutable std::mutex lock_;
  std::vector<std::pair<std::string, std::int32_t>> arrays_;
};

}  // namespace corvane::testing
