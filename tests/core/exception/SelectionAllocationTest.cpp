#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "core/exception/SelectionExceptions.h"
#include "model/values/Value.h"

// Counts the allocations of the calling thread while counting is on. Replacing the global
// allocation functions is program-wide; they only count, then use malloc and free (which GCC
// reports as mismatched once the replacements are inlined into their callers).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The non-throwing forms too, so that every allocation of the program pairs with these deletes
// (the library's temporary buffers use them).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (counting) ++allocations;
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (counting) ++allocations;
  return std::malloc(size ? size : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace corvane::core {
namespace {

class Selector final : public parser::LocationCapable {
 public:
  parser::LocationRef location() const override { return parser::UnknownLocation::ref(); }
};

// A selection over a fixed array of names: the hit answers the index, the miss its failure.
SelectionResult<std::int64_t> select(const model::QualifiedName& wanted, const std::vector<model::QualifiedName>& names,
                                     const Selector& selector) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (wanted.matches(names[i])) return static_cast<std::int64_t>(i);
  }
  return SelectionFailure::keyNotFound(selector, wanted);
}

TEST(SelectionAllocationTest, TheMissPathAllocatesNothing) {
  const Selector selector;
  const std::vector<model::QualifiedName> names = {model::QualifiedName("a"), model::QualifiedName("b")};
  const model::QualifiedName wanted("zz");
  const parser::LocationRef where = parser::UnknownLocation::ref();
  std::size_t misses = 0;

  counting = true;
  allocations = 0;
  for (int i = 0; i < 1000; ++i) {
    SelectionResult<std::int64_t> result = select(wanted, names, selector);
    if (!result) ++misses;
    SelectionResult<std::int64_t> outside = SelectionFailure::indexOutOfBounds(where, 7, 1);
    if (!outside) ++misses;
  }
  const std::size_t counted = allocations;
  counting = false;

  EXPECT_EQ(misses, 2000u);
  EXPECT_EQ(counted, 0u);

  // The explaining error is made only when a caller insists.
  SelectionResult<std::int64_t> result = select(wanted, names, selector);
  EXPECT_THROW(std::move(result).valueOrRaise(), KeyNotFoundException);
}

}  // namespace
}  // namespace corvane::core
