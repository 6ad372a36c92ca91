#include <gtest/gtest.h>

#include <random>

#include "model/values/UnableToCompareException.h"
#include "runtime/core/exception/BuiltInExceptions.h"
#include "runtime/core/functions/collections/CollectionTest.h"
#include "runtime/core/functions/collections/OrderByFunctionValue.h"
#include "runtime/core/functions/collections/StableMergeSort.h"
#include "support/CapturedLog.h"

namespace corvane::runtime {
namespace {

using Args = const model::Arguments&;

class OrderByTest : public CollectionTest {
 protected:
  // A criteria answering the item, recording the items it was called with.
  Ref<const NativeCallback> recordingItself(std::vector<std::string>& seen) {
    return fn({"item", "index"}, [&seen, this](Args a, Ctx) {
      seen.push_back(text(a[0]));
      return a[0];
    });
  }
};

TEST_F(OrderByTest, OrdersStablyCallingTheCriteriaForBothOperandsOfEveryComparison) {
  const auto& orderBy = *ArrayOrderByFunctionValue::instance();
  const auto itself = fn({"item"}, [](Args a, Ctx) { return a[0]; });
  EXPECT_EQ(text(orderBy.call(array({num(3), num(2), num(3)}), itself, ctx())), "[2, 3, 3]");
  const auto byRank = fn({"item"}, [](Args a, Ctx c) {
    return a[0]->evaluate(c).as<model::ObjectSeqRef>()->selectValue(*key("r"), c);
  });
  EXPECT_EQ(text(orderBy.call(array({object({{"r", num(1)}, {"n", str("first")}}), object({{"r", num(0)}, {"n", str("second")}}),
                                     object({{"r", num(1)}, {"n", str("third")}})}),
                              byRank, ctx())),
            R"([{r: 0, n: "second"}, {r: 1, n: "first"}, {r: 1, n: "third"}])");
  std::vector<std::int64_t> indexes;
  const auto negatedIndex = fn({"item", "index"}, [&indexes, this](Args a, Ctx) {
    indexes.push_back(number(a[1]));
    return num(-number(a[1]));
  });
  EXPECT_EQ(text(orderBy.call(array({str("x"), str("y"), str("z")}), negatedIndex, ctx())), R"(["z", "y", "x"])");
  EXPECT_EQ(std::count(indexes.begin(), indexes.end(), 0), 0) << "positions count from 1";
  EXPECT_EQ(indexes.size() % 2, 0u);
  for (const auto& one : {array({}), array({num(1)})}) {
    const auto counted = fn({"item"}, [](Args a, Ctx) { return a[0]; });
    orderBy.call(one, counted, ctx());
    EXPECT_EQ(counted->calls(), 0);
  }
  const auto nothing = fn({"item"}, [](Args, Ctx) { return null(); });
  EXPECT_THROW(orderBy.call(array({num(1), num(2)}), nothing, ctx()), model::UnableToCompareException);
}

TEST_F(OrderByTest, MixedTypesWarnOnceWhenTheSettingIsOffAndFailWhenItIsOn) {
  std::vector<std::string> seen;
  const testing::CapturedLog log;
  testing::TestContext lenient({{"com.ostrandel.cv.stableOrderBy", "false"}});
  const ValueRef sorted = ArrayOrderByFunctionValue::instance()->call(array({num(5), num(1), str("10")}),
                                                                      recordingItself(seen), *lenient.context);
  EXPECT_EQ(text(sorted), R"([1, "10", 5])");
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "5", "\"10\"", "1", "\"10\"", "5", "\"10\"", "1"}))
      << "the comparisons 1-5, \"10\"-1, \"10\"-5, \"10\"-1, the first operand's criteria first";
  const std::string warning = "Sorting using values of different types may produce unexpected results (type1: String, type2: Number).";
  const auto messages = log.messages();
  EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                          [&](const std::string& m) { return m.find(warning) != std::string::npos; }),
            1);

  testing::TestContext strict({{"com.ostrandel.cv.stableOrderBy", "true"}});
  try {
    ArrayOrderByFunctionValue::instance()->call(array({num(5), num(1), str("10")}),
                                                fn({"item"}, [](Args a, Ctx) { return a[0]; }), *strict.context);
    ADD_FAILURE() << "no failure";
  } catch (const InvalidComparisonException& e) {
    EXPECT_EQ(e.message(), "Types `String` and `Number` can not be compared.");
  }
}

TEST_F(OrderByTest, ObjectsOrderByTheirMembersValues) {
  const auto& orderBy = *ObjectOrderByFunctionValue::instance();
  const auto byValue = fn({"value", "key"}, [](Args a, Ctx) { return a[0]; });
  EXPECT_EQ(text(orderBy.call(object({{"b", num(2)}, {"a", num(3)}, {"c", num(1)}}), byValue, ctx())), "{c: 1, b: 2, a: 3}");
  EXPECT_EQ(text(orderBy.call(object({{"a", num(1)}, {"a", num(0)}, {"b", num(1)}}), byValue, ctx())), "{a: 0, a: 1, b: 1}");
  testing::TestContext strict({{"com.ostrandel.cv.stableOrderBy", "true"}});
  try {
    orderBy.call(object({{"a", num(1)}, {"b", str("2")}}), byValue, *strict.context);
    ADD_FAILURE() << "no failure";
  } catch (const InvalidComparisonException& e) {
    EXPECT_EQ(e.message(), "Types `String` and `Number` can not be compared.") << "the sort compares b's value first";
  }
  testing::TestContext lenient({{"com.ostrandel.cv.stableOrderBy", "false"}});
  EXPECT_EQ(testing::valueText(orderBy.call(object({{"a", num(1)}, {"b", str("2")}}), byValue, *lenient.context),
                               *lenient.context),
            R"({a: 1, b: "2"})");
}

// The sort alone: random inputs come out sorted and stable (equal keys keep their order), and an
// inconsistent comparator still gives a permutation, whatever the sizes of the runs and merges.
TEST(StableMergeSortTest, SortsStablyAndSurvivesAnInconsistentOrder) {
  std::mt19937 random(20240517);
  for (const std::size_t size : {0u, 1u, 2u, 31u, 32u, 33u, 64u, 100u, 1000u, 5000u, 70000u}) {
    std::vector<std::pair<int, std::size_t>> items;
    for (std::size_t i = 0; i < size; ++i) items.emplace_back(static_cast<int>(random() % 50), i);
    auto sorted = items;
    std::size_t comparisons = 0;
    stableMergeSort(sorted, [&](const auto& a, const auto& b) {
      ++comparisons;
      return a.first - b.first;
    });
    auto expected = items;
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    EXPECT_EQ(sorted, expected) << size;

    auto chaotic = items;
    stableMergeSort(chaotic, [&](const auto&, const auto&) { return static_cast<int>(random() % 3) - 1; });
    std::sort(chaotic.begin(), chaotic.end());
    auto all = items;
    std::sort(all.begin(), all.end());
    EXPECT_EQ(chaotic, all) << "a permutation of " << size;
  }
}

}  // namespace
}  // namespace corvane::runtime
