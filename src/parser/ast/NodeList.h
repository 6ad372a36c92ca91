#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

namespace corvane::parser {

// A list of node pointers held in one pointer, for fields that are nearly always empty (the source
// annotations of a node): an empty list allocates nothing and costs a pointer instead of a vector's
// three; the elements sit in one heap block after their count. It owns only that block, never the
// nodes. It reads like a std::vector (contiguous, begin/end, size, operator[]) and converts to
// and from one.
template <class T>
class NodeList {
  // In a block's capacity: the block is not the list's own (see Storage).
  static constexpr std::uint32_t kBorrowed = 0x80000000u;

 public:
  using value_type = T*;
  using iterator = T**;
  using const_iterator = T* const*;
  using size_type = std::size_t;

  NodeList() noexcept = default;
  NodeList(std::initializer_list<T*> items) { assign(items.begin(), items.end()); }
  NodeList(const std::vector<T*>& items) { assign(items.data(), items.data() + items.size()); }  // NOLINT
  template <class It>
  NodeList(It first, It last) {
    for (; first != last; ++first) push_back(*first);
  }
  // The items copied into `room` (roomBytes(items.size()) bytes, kRoomAlignment-aligned, in an
  // arena), which the list uses without owning it; no items use no room.
  NodeList(std::span<T* const> items, void* room) noexcept {
    if (!items.empty()) {
      useRoom(room, items.size(), items.size());
      std::copy(items.begin(), items.end(), this->items());
    }
  }
  // The same in room taken from `arena` (anything with allocate(bytes, alignment), whose room
  // outlives the list).
  template <class Arena>
  static NodeList in(Arena& arena, std::span<T* const> items) {
    return NodeList(items, items.empty() ? nullptr : arena.allocate(roomBytes(items.size()), kRoomAlignment));
  }
  NodeList(const NodeList& other) { assign(other.begin(), other.end()); }
  // A list over borrowed storage hands over copies of its items: the storage stays where it is.
  NodeList(NodeList&& other) noexcept {
    if (other.block_ && (other.block_->capacity & kBorrowed)) {
      assign(other.begin(), other.end());
      other.block_->size = 0;
    } else {
      block_ = std::exchange(other.block_, nullptr);
    }
  }
  NodeList& operator=(const NodeList& other) {
    if (this != &other) NodeList(other).swap(*this);
    return *this;
  }
  NodeList& operator=(NodeList&& other) noexcept {
    NodeList(std::move(other)).swap(*this);
    return *this;
  }
  ~NodeList() {
    if (block_ && !(block_->capacity & kBorrowed)) ::operator delete(block_);  // most lists are empty
  }

  // Room for up to N items that a list uses without owning it (in an arena record): the list
  // leaves it, without freeing it, when it grows past N.
  template <std::size_t N>
  struct Storage {
    static_assert(N > 0 && N < kBorrowed);
    struct {
      std::uint32_t size = 0;
      std::uint32_t capacity = N | kBorrowed;
    } header;
    T* items[N];
  };
  // Only for a list without items or block.
  template <std::size_t N>
  void useStorage(Storage<N>& storage) noexcept {
    block_ = reinterpret_cast<Block*>(&storage.header);
  }

  // Room for `capacity` items in memory the list does not own (an arena's): its bytes and alignment.
  static constexpr std::size_t roomBytes(std::size_t capacity) noexcept { return sizeof(Block) + capacity * sizeof(T*); }
  static constexpr std::size_t kRoomAlignment = alignof(void*);
  std::size_t capacity() const noexcept { return block_ ? block_->capacity & ~kBorrowed : 0; }
  // Moves the items into `room` (roomBytes(capacity) bytes, at least size() items), which the list
  // then uses without owning it, as it uses a Storage.
  void moveInto(void* room, std::size_t capacity) noexcept {
    auto* block = ::new (room) Block{static_cast<std::uint32_t>(size()), static_cast<std::uint32_t>(capacity) | kBorrowed};
    std::copy(begin(), end(), reinterpret_cast<T**>(block + 1));
    if (block_ && !(block_->capacity & kBorrowed)) ::operator delete(block_);
    block_ = block;
  }

  operator std::vector<T*>() const { return std::vector<T*>(begin(), end()); }  // NOLINT

  void swap(NodeList& other) noexcept { std::swap(block_, other.block_); }

  bool empty() const noexcept { return block_ == nullptr || block_->size == 0; }
  size_type size() const noexcept { return block_ ? block_->size : 0; }
  T** begin() noexcept { return items(); }
  T** end() noexcept { return items() + size(); }
  T* const* begin() const noexcept { return items(); }
  T* const* end() const noexcept { return items() + size(); }
  T* const* cbegin() const noexcept { return items(); }
  T* const* cend() const noexcept { return items() + size(); }
  T* const* data() const noexcept { return items(); }
  T*& operator[](size_type i) noexcept { return items()[i]; }
  T* operator[](size_type i) const noexcept { return items()[i]; }
  T* at(size_type i) const {
    if (i >= size()) throw std::out_of_range("NodeList::at");
    return items()[i];
  }
  T* front() const noexcept { return items()[0]; }
  T* back() const noexcept { return items()[size() - 1]; }

  void push_back(T* item) {
    reserve(size() + 1);
    items()[block_->size++] = item;
  }
  template <class It>
  void insert(T* const* at, It first, It last) {
    std::vector<T*> all(begin(), const_cast<T**>(at));
    all.insert(all.end(), first, last);
    all.insert(all.end(), at, static_cast<T* const*>(end()));
    NodeList(all).swap(*this);
  }
  void clear() noexcept {
    if (block_) block_->size = 0;
  }
  void reserve(size_type wanted) {
    const size_type had = capacity();
    if (wanted <= had) return;
    const size_type grown = std::max<size_type>(wanted, had * 2);
    auto* block = static_cast<Block*>(::operator new(sizeof(Block) + grown * sizeof(T*)));
    block->size = static_cast<std::uint32_t>(size());
    block->capacity = static_cast<std::uint32_t>(grown);
    std::copy(begin(), end(), reinterpret_cast<T**>(block + 1));
    if (block_ && !(block_->capacity & kBorrowed)) ::operator delete(block_);
    block_ = block;
  }

  friend bool operator==(const NodeList& a, const NodeList& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  struct alignas(alignof(void*)) Block {
    std::uint32_t size;
    std::uint32_t capacity;
  };
  T** items() const noexcept { return block_ ? reinterpret_cast<T**>(block_ + 1) : nullptr; }
  void useRoom(void* room, std::size_t count, std::size_t capacity) noexcept {
    block_ = ::new (room) Block{static_cast<std::uint32_t>(count), static_cast<std::uint32_t>(capacity) | kBorrowed};
  }
  template <class It>
  void assign(It first, It last) {
    if (first == last) return;
    reserve(static_cast<size_type>(last - first));
    std::copy(first, last, items());
    block_->size = static_cast<std::uint32_t>(last - first);
  }

  Block* block_ = nullptr;
};

}  // namespace corvane::parser
