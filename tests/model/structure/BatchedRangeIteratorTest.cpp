#include <gtest/gtest.h>

#include "SequenceProbes.h"
#include "core/exception/ValueContentExceptions.h"
#include "model/structure/BatchedRangeIterator.h"

namespace corvane::model {
namespace {

std::vector<std::string> walk(Iterator<ValueRef>& it) {
  std::vector<std::string> out;
  while (it.hasNext()) out.push_back(it.next()->toString());
  return out;
}

std::vector<std::string> run(std::int64_t from, std::int64_t to) {
  std::vector<std::string> out;
  for (std::int64_t n = from; from <= to ? n <= to : n >= to; n += from <= to ? 1 : -1) out.push_back(std::to_string(n));
  return out;
}

RangeRef range(const char* from, const char* to) { return CVRange::inclusiveRange(Number::parse(std::string_view(from)), Number::parse(std::string_view(to))); }

TEST(RangeIteratorTest, YieldsEveryNumberInTheRangesDirection) {
  struct Case {
    const char* from;
    const char* to;
    std::vector<std::string> expected;
  };
  const Case cases[] = {{"1", "4", run(1, 4)}, {"4", "1", run(4, 1)}, {"3", "3", {"3"}}, {"-2", "2", run(-2, 2)},
                        {"2", "-2", run(2, -2)}};
  for (const Case& c : cases) {
    RangeIterator it(range(c.from, c.to));
    std::vector<std::string> out;
    while (it.hasNext()) out.push_back(it.next().toString());
    EXPECT_EQ(out, c.expected) << c.from << " to " << c.to;
  }
}

TEST(BatchedRangeIteratorTest, WalksInBatchesAndChecksTheTimeLimitBetweenThem) {
  struct Case {
    const char* from;
    const char* to;
    std::int32_t batch;
    std::vector<std::string> expected;
    int checks;  // forwarded to the service: one in 300 batch changes
  };
  const Case cases[] = {
      {"5", "5", 1000, {"5"}, 0},
      {"1", "2500", 1000, run(1, 2500), 0},
      {"10", "1", 4, run(10, 1), 0},
      {"0", "999.5", 1000, run(0, 999), 0},
      {"3", "0.5", 1, {"3", "2", "1"}, 0},
      // 299 and 300 batch changes.
      {"1", "300", 1, run(1, 300), 0},
      {"1", "301", 1, run(1, 301), 1},
      {"301", "1", 1, run(301, 1), 1},
      {"1", "1201", 2, run(1, 1201), 2},
      // A batch size below 1 counts as 1.
      {"1", "301", 0, run(1, 301), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to + " by " + std::to_string(c.batch));
    auto cpu = makeRef<testing::CountingCpuLimitService>();
    testing::CpuCountingContext counting(cpu);
    BatchedRangeIterator it(range(c.from, c.to), c.batch, *counting.context);
    EXPECT_EQ(walk(it), c.expected);
    EXPECT_EQ(cpu->checks.load(), c.checks);
  }
}

TEST(BatchedRangeIteratorTest, ASpentBudgetStopsTheWalkAtABatchChange) {
  testing::CpuCountingContext counting(makeRef<testing::CountingCpuLimitService>(1));
  BatchedRangeIterator it(range("1", "1000"), 1, *counting.context);
  for (int i = 1; i <= 300; ++i) {
    ASSERT_TRUE(it.hasNext());
    EXPECT_EQ(it.next()->toString(), std::to_string(i));
  }
  EXPECT_THROW(it.hasNext(), core::ExecutionTimeOutException);
}

TEST(BatchedRangeIteratorTest, ARangeAsAnArrayIsReadOnce) {
  testing::CpuCountingContext counting(makeRef<testing::CountingCpuLimitService>(), {{"com.ostrandel.cv.range.rangeBatch", "2"}});
  EvaluationContext& ctx = *counting.context;
  ASSERT_EQ(ctx.serviceManager().settingsService()->rangeSettings().rangeBatchSize(), 2);
  const ArraySeqRef five = ArraySeqs::ofRange(range("1", "5"), ctx);
  EXPECT_FALSE(five->inMemorySeq());
  EXPECT_EQ(testing::textsOf(*five), run(1, 5));
  const ArraySeqRef three = ArraySeqs::ofRange(range("1", "3"), ctx);
  EXPECT_EQ(three->apply(-1, ctx), nullptr);
  EXPECT_EQ(three->apply(2, ctx)->toString(), "3");
  EXPECT_THROW(three->apply(1, ctx), core::ConsumedValueException);
  EXPECT_EQ(three->apply(3, ctx), nullptr);
  // Its materialized form stays lazy and reads only what it is asked for.
  const ArraySeqRef huge = ArraySeqs::ofRange(range("1", "1000000000000"), ctx)->materialize(ctx);
  EXPECT_TRUE(huge->materialized());
  EXPECT_EQ(huge->apply(4, ctx)->toString(), "5");
  EXPECT_EQ(huge->apply(0, ctx)->toString(), "1");
}

}  // namespace
}  // namespace corvane::model
