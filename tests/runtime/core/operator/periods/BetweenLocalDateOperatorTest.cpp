/*
 * Runs the between operator on pairs of local dates and compares the printed period, then checks
 * which location its results carry. The end date is the first argument and the start date the
 * second, so an end before its start gives negative parts. Results are checked both from the
 * shared instance and from a copy bound to a place.
 */
#include "runtime/core/operator/periods/BetweenLocalDateOperator.h"

#include "model/values/NativeValueManager.h"
#include "runtime/core/operator/OperatorTesting.h"

namespace corvane::testing {
namespace {

class BetweenLocalDateOperatorTest : public OperatorTest {};

TEST_F(BetweenLocalDateOperatorTest, CountsFromTheStartDateToTheEndDate) {
  // Whole months come first, then the days left over. From 2021-01-30 one month lands on
  // 2021-02-28, and one more day reaches 2021-03-01: P1M1D. With the dates swapped the answer is
  // P-1M-2D, so the two directions are not mirror images.
  const struct {
    const char* end;
    const char* start;
    const char* expected;
  } cases[] = {
      {"2010-12-12", "2010-12-10", "|P2D|"},
      {"2011-12-11", "2010-11-10", "|P1Y1M1D|"},
      {"2020-02-29", "2020-03-30", "|P-1M-1D|"},
      {"2020-01-01", "2020-01-01", "|P0D|"},
      {"2020-01-01", "2019-01-01", "|P1Y|"},
      {"2019-01-01", "2020-01-01", "|P-1Y|"},
      {"2021-03-01", "2021-01-30", "|P1M1D|"},
      {"2021-01-30", "2021-03-01", "|P-1M-2D|"},
      {"2021-02-28", "2020-02-29", "|P11M30D|"},
      {"2020-02-29", "2021-02-28", "|P-11M-28D|"},
      {"2024-02-29", "2023-02-28", "|P1Y1D|"},
      {"2020-03-31", "2020-02-29", "|P1M2D|"},
      {"2021-03-01", "2021-02-28", "|P1D|"},
  };
  const auto& between = *runtime::BetweenLocalDateOperator::instance();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.end) + " " + c.start);
    EXPECT_EQ(text(between.call(date(c.end), date(c.start), ctx())), c.expected);
  }
}

TEST_F(BetweenLocalDateOperatorTest, ResultsReportTheBuiltInsPlace) {
  const auto& shared = *runtime::BetweenLocalDateOperator::instance();
  EXPECT_TRUE(isUnknown(shared.call(date("2020-01-02"), date("2020-01-01"), ctx())->location()));
  // Binding yields a copy that carries the place; the shared instance must still report an unknown
  // location afterwards.
  const model::FunctionValueRef bound = core::LocatedCopyCapable::bindAt(runtime::BetweenLocalDateOperator::instance(), at);
  const model::ValueRef result = bound->call(date("2020-01-02"), date("2020-01-01"), ctx());
  EXPECT_EQ(result->location().get(), at.get());
  EXPECT_EQ(result->schema(ctx()), nullptr);
  EXPECT_TRUE(isUnknown(shared.location()));
  EXPECT_EQ(model::NativeFunctionUtils::getFunctionName(shared), "BetweenLocalDateOperator");
}

}  // namespace
}  // namespace corvane::testing
