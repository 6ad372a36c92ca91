#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvane::core {

// Owner of compile-time structures (syntax trees, scopes, static types, messages). Objects made
// here refer to each other by plain pointers and live exactly as long as the arena; their
// destructors run in reverse order of creation when it goes. An arena is filled by one thread at
// a time; once complete it may be read from any thread.
class Arena {
 public:
  explicit Arena(std::size_t chunkSize = 64 * 1024) : chunkSize_(chunkSize) {}
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena();

  template <class T, class... Args>
  T* make(Args&&... args) {
    void* where = allocate(sizeof(T), alignof(T));
    T* object = ::new (where) T(std::forward<Args>(args)...);
    if constexpr (!std::is_trivially_destructible_v<T>) {
      destructors_.push_back({object, [](void* p) { static_cast<T*>(p)->~T(); }});
    }
    return object;
  }

  // Raw storage that lives as long as the arena; nothing is destroyed in it.
  void* allocate(std::size_t size, std::size_t alignment);

  // A point to go back to: rewind(mark) destroys everything made since the mark (in reverse order)
  // and reuses its storage. Nothing made since may still be referred to.
  struct Mark {
    std::size_t chunks, destructors, allocated;
    std::byte* cursor;
    std::byte* limit;
  };
  Mark mark() const noexcept { return {chunks_.size(), destructors_.size(), allocated_, cursor_, limit_}; }
  void rewind(const Mark& mark);

  std::size_t bytesAllocated() const noexcept { return allocated_; }
  std::size_t objectsToDestroy() const noexcept { return destructors_.size(); }

 private:
  struct Destructor {
    void* object;
    void (*destroy)(void*);
  };

  std::size_t chunkSize_;
  std::vector<std::unique_ptr<std::byte[]>> chunks_;
  std::byte* cursor_ = nullptr;
  std::byte* limit_ = nullptr;
  std::size_t allocated_ = 0;
  std::vector<Destructor> destructors_;
};

}  // namespace corvane::core
