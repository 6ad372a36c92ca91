/*
 * Counts heap allocations and throws per thread by replacing the global operator new and delete
 * and the C++ runtime's throw entry. The hooks count only while the thread's flag is set, and pass
 * the work on to malloc, free or the runtime's own __cxa_throw. A CountingScope zeroes the
 * counters and holds the flag while open.
 */
#include "support/counting/CountingHooks.h"

#include <dlfcn.h>

#include <cstdlib>
#include <new>

// The replacements pair malloc and free, which GCC reports as mismatched once they are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
thread_local std::size_t throws = 0;

void* counted(std::size_t size) {
  if (counting) ++allocations;
  // malloc(0) may return null, which callers would take for a failed allocation, so an empty
  // request asks for one byte.
  return std::malloc(size ? size : 1);
}
}  // namespace

void* operator new(std::size_t size) {
  if (void* p = counted(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = counted(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

// Every throw expression calls this entry; the runtime's own declaration takes the type as void*.
extern "C" [[noreturn]] void __cxa_throw(void* thrown, void* type, void (*destroy)(void*)) {
  using Throw = void (*)(void*, void*, void (*)(void*));
  // RTLD_NEXT looks past this definition to the runtime's; calling __cxa_throw by name would
  // recurse.
  static const Throw next = reinterpret_cast<Throw>(dlsym(RTLD_NEXT, "__cxa_throw"));
  if (counting) ++throws;
  next(thrown, type, destroy);
  // Not reached, as the runtime's entry does not return; it keeps the [[noreturn]] promise.
  std::abort();
}

namespace corvane::testing {

// Open one scope per thread at a time: an inner one restarts the counts and, on closing, ends the
// outer's counting.
CountingScope::CountingScope() {
  ::allocations = 0;
  ::throws = 0;
  counting = true;
}

CountingScope::~CountingScope() { counting = false; }

std::size_t CountingScope::allocations() const { return ::allocations; }
std::size_t CountingScope::throws() const { return ::throws; }

}  // namespace corvane::testing
