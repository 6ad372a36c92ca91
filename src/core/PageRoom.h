#pragma once

#include <cstddef>

namespace corvane::core {

// Room of fresh memory taken from the system in one mapping, for a structure that a load fills at
// once (a module's decoded records, its arena's first chunk). The pages `expected` says will be
// written are taken up front rather than by a fault each: as transparent huge pages where the
// expected part is worth one (a huge page costs about what ~80 small ones do), otherwise as small
// pages in one call. The rest of the room is taken page by page when first written. Zero-filled.
class PageRoom {
 public:
  // Expected parts at least this large are offered as huge pages.
  static constexpr std::size_t kHugeWorth = std::size_t{512} << 10;
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;

  PageRoom() noexcept = default;
  // At least `bytes` of room (more where a huge page rounds it up: size() says how much); throws
  // std::bad_alloc when the system has none.
  PageRoom(std::size_t bytes, std::size_t expected);
  PageRoom(PageRoom&& other) noexcept
      : data_(other.data_), size_(other.size_), taken_(other.taken_), mapped_(other.mapped_) {
    other.data_ = nullptr;
    other.size_ = other.taken_ = other.mapped_ = 0;
  }
  PageRoom& operator=(PageRoom&& other) noexcept;
  PageRoom(const PageRoom&) = delete;
  PageRoom& operator=(const PageRoom&) = delete;
  ~PageRoom() { release(); }

  std::byte* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  // The bytes from the start that were taken up front (a huge page's whole 2 MiB where one was
  // offered): writing within them costs no fault where the system gave them.
  std::size_t taken() const noexcept { return taken_; }

 private:
  void release() noexcept;
  std::byte* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t taken_ = 0;
  std::size_t mapped_ = 0;  // the mapping's length; 0 where the room came from operator new
};

// Asks that the whole huge pages within [data, data + bytes) of memory not yet written be taken as
// huge pages when first written (a large array filled at once and then read at random: one
// translation for 2 MiB). Nothing where the system has none.
void adviseHugePages(void* data, std::size_t bytes) noexcept;

}  // namespace corvane::core
