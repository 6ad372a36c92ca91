/*
 * Walks number ranges in both directions, as single numbers, in batches and as an array that is
 * read from the range on demand. The batched iterator tells the CPU limit service about its
 * progress at batch changes, and the counting contexts let the tests see how often that happens
 * and stop the walk. The same iterator can write the next number into a value the caller already
 * holds, which is allowed just when no one else can see the change. Callers ask hasNext between
 * numbers, and that call is where a spent time budget is raised.
 */
#include <gtest/gtest.h>

#include "SequenceProbes.h"
#include "core/exception/ValueContentExceptions.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/structure/BatchedRangeIterator.h"
#include "model/structure/Schema.h"
#include "model/values/NumberValue.h"
#include "model/values/StringValue.h"

namespace corvane::model {
namespace {

std::vector<std::string> walk(Iterator<ValueRef>& it) {
  // The numbers are compared as text, so a value beyond 64 bits can be checked next to one that
  // fits.
  std::vector<std::string> out;
  while (it.hasNext()) out.push_back(it.next()->toString());
  return out;
}

// The walk goes down when from is above to. The end must not be a limit of the 64-bit integers,
// because n steps once past it; the cases at those limits spell out their texts.
std::vector<std::string> run(std::int64_t from, std::int64_t to) {
  std::vector<std::string> out;
  for (std::int64_t n = from; from <= to ? n <= to : n >= to; n += from <= to ? 1 : -1) out.push_back(std::to_string(n));
  return out;
}

// The bounds come as text because some of them are fractions or do not fit 64 bits.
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
    // A count below 0 marks the case that is walked in part and has no list of expected numbers.
    int checks;  // forwarded to the service: one in 300 batch changes
  };
  // A walk has one batch change fewer than it has batches. From 1 to 1201 by 2 there are 601
  // batches and 600 changes, hence two checks; from 1 to 2500 by 1000 there are two changes, too
  // few for a check. A fraction as the end is not yielded: the walk to 999.5 stops at 999, and the
  // one from 3 down to 0.5 stops at 1.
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
      // The ends of the 64-bit integers, and past them.
      {"9223372036854775805", "9223372036854775807", 2, {"9223372036854775805", "9223372036854775806", "9223372036854775807"}, 0},
      {"-9223372036854775807", "-9223372036854775808", 1, {"-9223372036854775807", "-9223372036854775808"}, 0},
      {"9223372036854775806", "9223372036854775808", 2, {"9223372036854775806", "9223372036854775807", "9223372036854775808"}, 0},
      {"-9223372036854775808", "9223372036854775807", 1, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to + " by " + std::to_string(c.batch));
    // A new service for each case, so that the counts do not add up across the table.
    auto cpu = makeRef<testing::CountingCpuLimitService>();
    testing::CpuCountingContext counting(cpu);
    BatchedRangeIterator it(range(c.from, c.to), c.batch, *counting.context);
    // The span holds 2 to the power of 64 numbers, too many to walk. With a batch size of 1, the
    // first 301 numbers make 300 changes and so one check. Computing the span's length in a signed
    // 64-bit integer would overflow, which this case would bring out.
    if (c.checks < 0) {
      // The whole span of the 64-bit integers: its first and last batch changes.
      std::vector<std::string> start;
      for (int i = 0; i < 301; ++i) {
        ASSERT_TRUE(it.hasNext());
        start.push_back(it.next()->toString());
      }
      EXPECT_EQ(start.front(), "-9223372036854775808");
      EXPECT_EQ(start.back(), "-9223372036854775508");
      EXPECT_EQ(cpu->checks.load(), 1);
      continue;
    }
    EXPECT_EQ(walk(it), c.expected);
    EXPECT_EQ(cpu->checks.load(), c.checks);
  }
}

// A number value that the walk's caller holds alone, without place or schema, takes the next number
// in place; for one placed, with a schema or of a fraction, or held twice (below), a fresh one comes.
// The walk's numbers are those of next either way.
TEST(BatchedRangeIteratorTest, AHeldNumberTakesTheNextOnlyWhereNothingElseCanSeeIt) {
  const SchemaRef schema = SchemaNames::apply({SchemaProperty(StringValue::apply(u"format"), StringValue::apply(u"x"))});
  struct Case {
    const char* name;
    ValueRef held;
    bool reused;
  };
  // Not const, because the loop below moves the values out of the table.
  Case cases[] = {
      {"a plain whole number", NumberValue::apply(Number(7)), true},
      {"nothing", nullptr, false},
      {"a placed number", NumberValue::apply(Number(7), LocationProvider::of(UnknownLocationCapable::instance())), false},
      {"a number with a schema", NumberValue::apply(Number(7), {}, schema), false},
      {"a fraction", NumberValue::apply(Number::parse(std::string_view("7.5"))), false},
      {"a text", StringValue::apply(u"7"), false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::CpuCountingContext counting(makeRef<testing::CountingCpuLimitService>());
    BatchedRangeIterator it(range("1", "3"), 2, *counting.context);
    // The one handle.
    ValueRef held = std::move(c.held);
    // A plain pointer does not count as a holder, so remembering it here does not prevent the
    // reuse.
    const Value* before = held.get();
    it.nextInto(held);
    EXPECT_EQ(held.get() == before, c.reused);
    EXPECT_EQ(held->toString(), "1");
  }
  // Along a walk: each number held alone goes on in place, across batches; a second handle keeps its number.
  testing::CpuCountingContext counting(makeRef<testing::CountingCpuLimitService>());
  // The batch size of 2 puts a batch change between -2 and -3, in the middle of the steps below.
  BatchedRangeIterator it(range("-1", "-4"), 2, *counting.context);
  ValueRef held;
  std::vector<std::string> seen;
  ASSERT_TRUE(it.hasNext());
  // The handle is still empty, so the first number has to come as a fresh value.
  it.nextInto(held);
  const Value* first = held.get();
  seen.push_back(held->toString());
  ASSERT_TRUE(it.hasNext());
  it.nextInto(held);
  EXPECT_EQ(held.get(), first);
  seen.push_back(held->toString());
  // The second handle makes the value shared. The next step must leave it at -2 and put -3 into
  // another object.
  const ValueRef kept = held;
  ASSERT_TRUE(it.hasNext());
  it.nextInto(held);
  // kept still holds the first object, so its address cannot have been given to the new one.
  EXPECT_NE(held.get(), first);
  seen.push_back(held->toString());
  ASSERT_TRUE(it.hasNext());
  it.nextInto(held);
  seen.push_back(held->toString());
  EXPECT_FALSE(it.hasNext());
  EXPECT_EQ(seen, run(-1, -4));
  EXPECT_EQ(kept->toString(), "-2");
}

TEST(BatchedRangeIteratorTest, ASpentBudgetStopsTheWalkAtABatchChange) {
  // The budget of 1 is used up by the first check that reaches the service.
  testing::CpuCountingContext counting(makeRef<testing::CountingCpuLimitService>(1));
  BatchedRangeIterator it(range("1", "1000"), 1, *counting.context);
  // These 300 numbers need 299 batch changes, one short of a check. The hasNext after the loop
  // makes the 300th.
  for (int i = 1; i <= 300; ++i) {
    ASSERT_TRUE(it.hasNext());
    EXPECT_EQ(it.next()->toString(), std::to_string(i));
  }
  EXPECT_THROW(it.hasNext(), core::ExecutionTimeOutException);
}

TEST(BatchedRangeIteratorTest, ARangeAsAnArrayIsReadOnce) {
  // Batches of two make even these short ranges cross a batch change.
  testing::CpuCountingContext counting(makeRef<testing::CountingCpuLimitService>(), {{"com.ostrandel.cv.range.rangeBatch", "2"}});
  EvaluationContext& ctx = *counting.context;
  ASSERT_EQ(ctx.serviceManager().settingsService()->rangeSettings().rangeBatchSize(), 2);
  const ArraySeqRef five = ArraySeqs::ofRange(range("1", "5"), ctx);
  EXPECT_FALSE(five->inMemorySeq());
  EXPECT_EQ(testing::textsOf(*five), run(1, 5));
  const ArraySeqRef three = ArraySeqs::ofRange(range("1", "3"), ctx);
  // A negative index answers null without reading anything, as the next call still finds its
  // number.
  EXPECT_EQ(three->apply(-1, ctx), nullptr);
  // Index 2 reads past the first two numbers, and they are not kept. Going back to index 1
  // therefore fails, while an index behind the end answers null.
  EXPECT_EQ(three->apply(2, ctx)->toString(), "3");
  EXPECT_THROW(three->apply(1, ctx), core::ConsumedValueException);
  EXPECT_EQ(three->apply(3, ctx), nullptr);
  // Its materialized form stays lazy and reads only what it is asked for.
  const ArraySeqRef huge = ArraySeqs::ofRange(range("1", "1000000000000"), ctx)->materialize(ctx);
  EXPECT_TRUE(huge->materialized());
  EXPECT_EQ(huge->apply(4, ctx)->toString(), "5");
  // Going back works here, in contrast to the array above: the materialized form keeps what it has
  // read.
  EXPECT_EQ(huge->apply(0, ctx)->toString(), "1");
}

}  // namespace
}  // namespace corvane::model
