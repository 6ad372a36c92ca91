#include <gtest/gtest.h>

#include "core/exception/SelectionExceptions.h"
#include "model/values/Value.h"
#include "support/counting/CountingHooks.h"

namespace corvane::core {
namespace {

// A selector with its place made once, as the selector operators keep theirs.
class ArraySelector final {
 public:
  const parser::LocationRef& place() const noexcept { return place_; }

 private:
  parser::LocationRef place_ = parser::SimpleLocation::make("selector");
};

// A selection over a fixed array of names: the hit answers the index, the miss its failure.
SelectionResult<std::int64_t> select(const model::QualifiedName& wanted, const std::vector<model::QualifiedName>& names,
                                     const ArraySelector& selector) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (wanted.matches(names[i])) return static_cast<std::int64_t>(i);
  }
  return SelectionFailure::keyNotFound(selector.place(), wanted);
}

TEST(SelectionAllocationTest, TheMissPathAllocatesNothing) {
  const ArraySelector selector;
  const std::vector<model::QualifiedName> names = {model::QualifiedName("a"), model::QualifiedName("b")};
  const model::QualifiedName wanted("zz");
  const parser::LocationRef where = parser::UnknownLocation::ref();
  std::size_t misses = 0;

  std::size_t counted = 0;
  {
    testing::CountingScope scope;
    for (int i = 0; i < 1000; ++i) {
      SelectionResult<std::int64_t> result = select(wanted, names, selector);
      if (!result) ++misses;
      SelectionResult<std::int64_t> outside = SelectionFailure::indexOutOfBounds(where, 7, 1);
      if (!outside) ++misses;
    }
    counted = scope.allocations();
  }

  EXPECT_EQ(misses, 2000u);
  EXPECT_EQ(counted, 0u);

  // The explaining error is made only when a caller insists.
  SelectionResult<std::int64_t> result = select(wanted, names, selector);
  EXPECT_THROW(std::move(result).valueOrRaise(), KeyNotFoundException);
}

}  // namespace
}  // namespace corvane::core
