#include "core/PageRoom.h"

#include <cstdint>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace corvane::core {

namespace {

constexpr std::size_t kPage = 4096;

std::size_t roundUp(std::size_t n, std::size_t unit) noexcept { return (n + unit - 1) & ~(unit - 1); }

}  // namespace

// Sanitizer builds take the room from the heap: the leak checker scans heap blocks for the pointers
// they hold, not anonymous mappings, so objects reachable only through the room would read as lost.
#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_PAGE_ROOM_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_PAGE_ROOM_ON_HEAP 1
#endif
#endif

#if defined(__linux__) && !defined(CORVANE_PAGE_ROOM_ON_HEAP)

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

// The same layout from the heap: whole pages, a room worth a huge page on a huge page's boundary
// and a multiple of it. The block's own address stands just before the room.
PageRoom::PageRoom(std::size_t bytes, std::size_t expected) {
  if (expected > bytes) expected = bytes;
  const std::size_t alignment = expected >= kHugeWorth ? kHugePage : kPage;
  size_ = roundUp(bytes == 0 ? 1 : bytes, alignment);
  auto* block = static_cast<std::byte*>(::operator new(size_ + alignment + sizeof(void*)));
  const std::uintptr_t start =
      (reinterpret_cast<std::uintptr_t>(block) + sizeof(void*) + alignment - 1) & ~(alignment - 1);
  data_ = reinterpret_cast<std::byte*>(start);
  std::memcpy(data_ - sizeof(void*), &block, sizeof(void*));
  std::memset(data_, 0, size_);
}

void PageRoom::release() noexcept {
  if (data_ == nullptr) return;
  void* block = nullptr;
  std::memcpy(&block, data_ - sizeof(void*), sizeof(void*));
  ::operator delete(block);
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

void adviseHugePages(void* data, std::size_t bytes) noexcept {
#if defined(__linux__)
  const auto from = (reinterpret_cast<std::uintptr_t>(data) + PageRoom::kHugePage - 1) & ~(PageRoom::kHugePage - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(PageRoom::kHugePage - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  static_cast<void>(data);
  static_cast<void>(bytes);
#endif
}

}  // namespace corvane::core
