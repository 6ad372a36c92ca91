// Selection by position and range on strings (UTF-16 units) and binaries (bytes).

#include "core/io/MemoryService.h"
#include "model/types/Types.h"
#include "model/values/BinaryValue.h"
#include "runtime/core/operator/conversion/ConversionOperators.h"
#include "runtime/core/operator/selectors/IndexSelectorOperator.h"
#include "runtime/core/operator/selectors/RangeSelectorOperator.h"
#include "SelectorTestSupport.h"
#include "support/CountingMemoryService.h"

namespace corvane::selectortest {
namespace {

using namespace corvane::runtime;

// Runs the index and range selectors over short strings and binaries and compares outcomes as
// text, so a selected value and a reason for failure share one table. String rows go through the
// literal reader; binaries have no literal there and are built from bytes. Both selectors add the
// length to a negative position, but their reasons differ: an index is reported as written against
// [0 to length], a range end after that addition against [0 to length - 1]. Locations and buffer
// accounting don't show in the text, so they are asserted separately.
class StringAndBinarySelectorsTest : public SelectorTest {
 protected:
  static ValueRef bytes(std::vector<std::uint8_t> content) {
    return model::BinaryValues::apply(std::make_shared<const std::vector<std::uint8_t>>(std::move(content)));
  }
  // Builds a new binary per call, so no row depends on what an earlier one read. The 0xff byte
  // also shows that bytes are read unsigned: describe stops at a negative read, so a byte returned
  // as -1 would end the text early.
  std::string selectBytes(const BinarySelectorOperator& selector, const char* key) {
    return outcome(selector.select(bytes({0x01, 0x02, 0xff}), keyOf(key), ctx()));
  }
};

// Fractions are cut towards zero before the sign is looked at: 1.9 becomes 1, and -0.5 becomes 0
// and picks 'h', where rounding down would give -1 and pick 'o'. On five units -5 is the lowest
// valid index, as -5 + 5 = 0.
TEST_F(StringAndBinarySelectorsTest, StringIndexAnswersOneUnitAndNamesTheIndexAsWritten) {
  const auto byIndex = makeRef<const StringIndexSelectorOperator>(place());
  const SelectCase cases[] = {
      {"'hello'", "0", "\"h\""},
      {"'hello'", "4", "\"o\""},
      {"'hello'", "-1", "\"o\""},
      {"'hello'", "-5", "\"h\""},
      {"'hello'", "1.9", "\"e\""},
      {"'hello'", "-0.5", "\"h\""},
      {"'hello'", "5", "IndexOutOfBoundsException: Index 5 is out of bounds. Boundary is defined as [0 to 5]."},
      {"'hello'", "-6", "IndexOutOfBoundsException: Index -6 is out of bounds. Boundary is defined as [0 to 5]."},
      {"''", "0", "IndexOutOfBoundsException: Index 0 is out of bounds. Boundary is defined as [0 to 0]."},
      {"''", "-1", "IndexOutOfBoundsException: Index -1 is out of bounds. Boundary is defined as [0 to 0]."},
  };
  for (const SelectCase& c : cases) EXPECT_EQ(select(*byIndex, c.receiver, c.key), c.expected) << c.receiver << c.key;

  // A character beyond the first plane is two units: position 0 is its high surrogate.
  const ValueRef clef = model::StringValue::apply(u"\U0001D11Ex");
  const ValueRef first = byIndex->select(clef, lit("0"), ctx()).value();
  // Compared as UTF-16 rather than through describe, because half of a surrogate pair has no valid
  // UTF-8 form.
  EXPECT_EQ(first->evaluate(ctx()).asText()->text(), u"\xD834");
  // The pair fills positions 0 and 1, so the x is at 2.
  EXPECT_EQ(describe(byIndex->select(clef, lit("2"), ctx()).value()), "\"x\"");
  // A single unit carries no location of its own, unlike the runs of the range selector below.
  EXPECT_EQ(first->location(), parser::UnknownLocation::ref());
}

// Both ends are inclusive, and a start above the end walks backward: -1 to 0 on five units is 4 to
// 0, hence "olleh". A failing -7 is reported as -7 + 5 = -2. On the empty string -1 stays -1, and
// no position fits [0 to -1], so even 0 to 0 fails.
TEST_F(StringAndBinarySelectorsTest, StringRangeCountsEndsFromTheEndAndReportsTheNormalisedEnd) {
  const auto byRange = makeRef<const StringRangeSelectorOperator>(place());
  const SelectCase cases[] = {
      {"'hello'", "1 to 3", "\"ell\""},
      {"'hello'", "2 to 2", "\"l\""},
      {"'hello'", "0 to -1", "\"hello\""},
      {"'hello'", "-3 to -1", "\"llo\""},
      {"'hello'", "3 to 1", "\"lle\""},
      {"'hello'", "-1 to 0", "\"olleh\""},
      {"'hello'", "1 to 5", "IndexOutOfBoundsException: Index 5 is out of bounds. Boundary is defined as [0 to 4]."},
      {"'hello'", "-7 to 2", "IndexOutOfBoundsException: Index -2 is out of bounds. Boundary is defined as [0 to 4]."},
      {"'hello'", "6 to 2", "IndexOutOfBoundsException: Index 6 is out of bounds. Boundary is defined as [0 to 4]."},
      {"'hello'", "2 to -7", "IndexOutOfBoundsException: Index -2 is out of bounds. Boundary is defined as [0 to 4]."},
      {"''", "0 to 0", "IndexOutOfBoundsException: Index 0 is out of bounds. Boundary is defined as [0 to -1]."},
      {"''", "0 to -1", "IndexOutOfBoundsException: Index -1 is out of bounds. Boundary is defined as [0 to -1]."},
  };
  for (const SelectCase& c : cases) EXPECT_EQ(select(*byRange, c.receiver, c.key), c.expected) << c.receiver << c.key;
  // Forward and backward runs are both located at the selector.
  EXPECT_EQ(byRange->select(lit("'hello'"), lit("1 to 3"), ctx()).value()->location(), byRange->location());
  EXPECT_EQ(byRange->select(lit("'hello'"), lit("3 to 1"), ctx()).value()->location(), byRange->location());
  // Unlike an array's slice, a string run's reason is located at the selector.
  EXPECT_EQ(reasonLocation(byRange->select(lit("'hello'"), lit("1 to 5"), ctx())), byRange->location());
}

// The result is again a binary, not a number. Positions follow the string index rules: 1.7 picks
// byte 1, -0.5 picks byte 0, and -4 is reported unchanged.
TEST_F(StringAndBinarySelectorsTest, BinaryIndexAnswersAOneByteBinary) {
  const auto byIndex = makeRef<const BinaryIndexSelectorOperator>(place());
  const struct {
    const char* key;
    const char* expected;
  } cases[] = {
      {"0", "|01|"},
      {"-1", "|ff|"},
      {"2", "|ff|"},
      {"1.7", "|02|"},
      {"-0.5", "|01|"},
      {"3", "IndexOutOfBoundsException: Index 3 is out of bounds. Boundary is defined as [0 to 3]."},
      {"-4", "IndexOutOfBoundsException: Index -4 is out of bounds. Boundary is defined as [0 to 3]."},
  };
  for (const auto& c : cases) EXPECT_EQ(selectBytes(*byIndex, c.key), c.expected) << c.key;
  EXPECT_EQ(outcome(byIndex->select(bytes({}), lit("0"), ctx())),
            "IndexOutOfBoundsException: Index 0 is out of bounds. Boundary is defined as [0 to 0].");
}

// With three bytes, -5 is reported as -5 + 3 = -2. For 5 to 1 the start is the end at fault, so 5
// is what the reason names.
TEST_F(StringAndBinarySelectorsTest, BinaryRangeCopiesTheRunForwardOrBackward) {
  const auto byRange = makeRef<const BinaryRangeSelectorOperator>(place());
  const struct {
    const char* key;
    const char* expected;
  } cases[] = {
      {"0 to 1", "|01 02|"},
      {"1 to 0", "|02 01|"},
      {"0 to -1", "|01 02 ff|"},
      {"-1 to 0", "|ff 02 01|"},
      {"2 to 2", "|ff|"},
      {"1 to 5", "IndexOutOfBoundsException: Index 5 is out of bounds. Boundary is defined as [0 to 2]."},
      {"-5 to 1", "IndexOutOfBoundsException: Index -2 is out of bounds. Boundary is defined as [0 to 2]."},
      {"5 to 1", "IndexOutOfBoundsException: Index 5 is out of bounds. Boundary is defined as [0 to 2]."},
  };
  for (const auto& c : cases) EXPECT_EQ(selectBytes(*byRange, c.key), c.expected) << c.key;
  EXPECT_EQ(outcome(byRange->select(bytes({}), lit("0 to 0"), ctx())),
            "IndexOutOfBoundsException: Index 0 is out of bounds. Boundary is defined as [0 to -1].");
  // The copied run has no location, whereas a string run has the selector's; the reasons of failed
  // ranges, past the end or before the start, are still located at the selector.
  EXPECT_EQ(byRange->select(bytes({1, 2}), lit("0 to 1"), ctx()).value()->location(), parser::UnknownLocation::ref());
  EXPECT_EQ(reasonLocation(byRange->select(bytes({1, 2}), lit("0 to 2"), ctx())), byRange->location());
  EXPECT_EQ(reasonLocation(byRange->select(bytes({1, 2}), lit("-3 to 0"), ctx())), byRange->location());
}

TEST_F(StringAndBinarySelectorsTest, ABinaryMadeWithAsIsIndexedAndSliced) {
  // 'hi!' as Binary: the text's bytes in the fallback charset, 68 69 21.
  const auto as = makeRef<const AsFunctionValue>(place(), false);
  // One converted value serves all the selections below, so selecting from it must not use it up.
  const ValueRef made =
      as->call(lit("'hi!'"), model::Types::typeValue(model::RuntimeTypes::ref(TypeKind::Binary)), ctx());
  const auto byIndex = makeRef<const BinaryIndexSelectorOperator>(place());
  const auto byRange = makeRef<const BinaryRangeSelectorOperator>(place());
  EXPECT_EQ(outcome(byIndex->select(made, lit("-1"), ctx())), "|21|");
  EXPECT_EQ(outcome(byIndex->select(made, lit("0"), ctx())), "|68|");
  EXPECT_EQ(outcome(byIndex->select(made, lit("3"), ctx())),
            "IndexOutOfBoundsException: Index 3 is out of bounds. Boundary is defined as [0 to 3].");
  // On three bytes -1 to 1 becomes 2 to 1, a backward run of two bytes.
  EXPECT_EQ(outcome(byRange->select(made, lit("-1 to 1"), ctx())), "|21 69|");
  EXPECT_EQ(outcome(byRange->select(made, lit("0 to -1"), ctx())), "|68 69 21|");
  EXPECT_EQ(outcome(byRange->select(made, lit("0 to 3"), ctx())),
            "IndexOutOfBoundsException: Index 3 is out of bounds. Boundary is defined as [0 to 2].");
}

// A binary of `size` bytes whose stream says so without holding them.
class SizedOnlyStream final : public core::SeekableStream {
 public:
  explicit SizedOnlyStream(std::int64_t size) : size_(size) {}
  // Answers zero below size_ and does not advance; position_ moves through seek alone. This suits
  // a test that must fail on the reported size before any content matters.
  int read() override { return position_ < size_ ? 0 : -1; }
  void seek(std::int64_t offset) override { position_ = offset; }
  std::int64_t position() override { return position_; }
  std::int64_t size() override { return size_; }
  // The new stream has the same size and its own position, starting at 0.
  Ref<core::SeekableStream> spinOff(model::EvaluationContext&) override { return makeRef<SizedOnlyStream>(size_); }
  void close() override {}
  bool canBeConsumedMultipleTimes() override { return true; }
  bool inMemoryStream() override { return true; }

 private:
  std::int64_t size_;
  std::int64_t position_ = 0;
};

TEST_F(StringAndBinarySelectorsTest, BinaryRangeChecksItsSizeAndGivesItsBufferBack) {
  const auto base = core::PooledDirectMemoryService::apply(*context.settings);
  const auto memory = makeRef<corvane::testing::CountingMemoryService>(base);
  // The counting service is registered in this context, so the selections below pass
  // counted.context; with ctx() their buffers would not reach this counter.
  corvane::testing::TestContext counted({}, {model::UserDefinedServicesProvider::entry<core::MemoryService>(memory)});
  const auto byRange = makeRef<const BinaryRangeSelectorOperator>(place("at 1:1"));
  {
    // The run holds two bytes, its own length and not the four of the source. The enclosing block
    // ends its life, which must bring the count back to zero.
    const ValueRef run = byRange->select(bytes({1, 2, 3, 4}), lit("1 to 2"), *counted.context).value();
    EXPECT_EQ(memory->held, 2);
    EXPECT_EQ(memory->owner, "SeekableStreamSourceReader");
  }
  EXPECT_EQ(memory->held, 0);

  // A run larger than one buffer fails at the selector before anything is taken.
  const ValueRef huge = model::BinaryValues::apply(makeRef<SizedOnlyStream>(std::int64_t{3} << 30), *counted.context);
  try {
    // Excess size is thrown by select itself, while a position out of bounds comes back as a
    // failed selection; hence the try block instead of outcome.
    byRange->select(huge, lit("0 to -1"), *counted.context);
    ADD_FAILURE() << "no failure";
  } catch (const core::SelectionTooLargeException& e) {
    EXPECT_EQ(e.message(), "The selection of 3221225472 bytes exceeds the limit of 2147483647 bytes.");
    EXPECT_EQ(e.location(), byRange->location());
  }
  // Still zero, so the size was checked before a buffer was requested, or nothing was left held on
  // the way out.
  EXPECT_EQ(memory->held, 0);
}

}  // namespace
}  // namespace corvane::selectortest
