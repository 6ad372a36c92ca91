#include "core/PageRoom.h"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace corvane::core {

namespace {

constexpr std::size_t kPage = 4096;

std::size_t roundUp(std::size_t n, std::size_t unit) noexcept { return (n + unit - 1) & ~(unit - 1); }

}  // namespace

#if defined(__linux__)

PageRoom::PageRoom(std::size_t bytes, std::size_t expected) {
  if (expected > bytes) expected = bytes;
  const bool huge = expected >= kHugeWorth;
  // A huge page needs its 2 MiB aligned in the mapping: one more is mapped, and the ends trimmed.
  const std::size_t length = roundUp(bytes == 0 ? 1 : bytes, huge ? kHugePage : kPage);
  const std::size_t slack = huge ? kHugePage : 0;
  void* mapped = ::mmap(nullptr, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  auto start = reinterpret_cast<std::uintptr_t>(mapped);
  if (huge) {
    const std::uintptr_t aligned = roundUp(start, kHugePage);
    if (aligned > start) ::munmap(mapped, aligned - start);
    if (start + slack > aligned) ::munmap(reinterpret_cast<void*>(aligned + length), start + slack - aligned);
    start = aligned;
  }
  data_ = reinterpret_cast<std::byte*>(start);
  size_ = mapped_ = length;
  if (huge) ::madvise(data_, roundUp(expected, kHugePage), MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
  // One call for the expected pages (a huge page where one was had); a refusal leaves them to faults.
  if (expected >= kPage && ::madvise(data_, roundUp(expected, kPage), MADV_POPULATE_WRITE) == 0)
    taken_ = roundUp(expected, huge ? kHugePage : kPage);
#endif
}

void PageRoom::release() noexcept {
  if (data_ == nullptr) return;
  if (mapped_ != 0) {
    ::munmap(data_, mapped_);
  } else {
    ::operator delete(data_);
  }
  data_ = nullptr;
}

#else

PageRoom::PageRoom(std::size_t bytes, std::size_t) {
  data_ = static_cast<std::byte*>(::operator new(bytes == 0 ? 1 : bytes));
  size_ = bytes;
}

void PageRoom::release() noexcept {
  ::operator delete(data_);
  data_ = nullptr;
}

#endif

PageRoom& PageRoom::operator=(PageRoom&& other) noexcept {
  if (this != &other) {
    release();
    data_ = other.data_;
    size_ = other.size_;
    taken_ = other.taken_;
    mapped_ = other.mapped_;
    other.data_ = nullptr;
    other.size_ = other.taken_ = other.mapped_ = 0;
  }
  return *this;
}

}  // namespace corvane::core
