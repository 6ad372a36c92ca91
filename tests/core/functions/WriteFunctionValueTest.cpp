/*
 * Checks how values are rendered as short texts for messages, and the shape of the write function
 * itself. The rendering tests use numbers that count their evaluations, because what was not read
 * matters as much as the text: a limit stops the reading early, and a read-once array is shown as
 * dots without being consumed. A failure while rendering becomes a log message and a placeholder,
 * not an exception.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "core/functions/WriteFunctionValue.h"
#include "model/structure/ArraySeq.h"
#include "model/values/StringValue.h"
#include "support/CapturedLog.h"
#include "support/ValueFixtures.h"

namespace corvane::core {
namespace {

using model::RuntimeTypes;
using model::TypeKind;

// A number that counts how often it is evaluated, and can be made to fail.
class CountedNumber final : public model::Value {
 public:
  CountedNumber(std::int64_t n, std::atomic<int>& evaluations, bool fails = false)
      : n_(n), evaluations_(&evaluations), fails_(fails) {}
  model::Content evaluate(EvaluationContext&) const override {
    // Counted before the failure is thrown, so a failing evaluation is counted too.
    evaluations_->fetch_add(1);
    if (fails_) throw std::runtime_error("the source broke");
    return model::Number(n_);
  }
  TypeRef valueType(EvaluationContext&) const override { return RuntimeTypes::ref(TypeKind::Number); }
  model::Number compareTo(const model::Value&, EvaluationContext&) const override { return model::Number(0); }
  parser::LocationRef location() const override { return parser::UnknownLocation::ref(); }

 private:
  std::int64_t n_;
  std::atomic<int>* evaluations_;
  bool fails_;
};

class WriteFunctionValueTest : public testing::ValueTest {
 protected:
  // The numbers made here share the fixture's one counter by pointer, so they must not outlive the
  // fixture.
  ValueRef counted(std::int64_t n, bool fails = false) { return makeRef<const CountedNumber>(n, evaluations, fails); }
  std::atomic<int> evaluations{0};
};

TEST_F(WriteFunctionValueTest, TheLimitedFormReadsOnlyWhatItShows) {
  std::vector<ValueRef> items;
  for (int i = 0; i < 10000; ++i) items.push_back(counted(1000 + i));
  const ValueRef large = array(std::move(items));
  const std::string text = WriteFunctionValue::toCvString(*large, 80, ctx());
  // The dots count towards the limit: the bracket, twelve items of six characters with their
  // separators and the final 1012 make 1 + 72 + 4 = 77, and three dots bring it to 80.
  EXPECT_EQ(text, "[1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012...");
  EXPECT_EQ(text.size(), 80u);
  // Thirteen numbers are shown; the bound leaves room for a little reading ahead but not for a
  // walk through 10000 items.
  EXPECT_LT(evaluations.load(), 20);

  // Long texts and deep nesting inside objects stop at the limit as well.
  const ValueRef longText = model::StringValue::apply(std::u16string(1 << 20, u'x'));
  const ValueRef nested = object({{"first", object({{"text", longText}})}, {"then", counted(1)}});
  // The opening up to the quote takes 16 characters; 11 of the text's 1048576 and three dots make
  // 30.
  EXPECT_EQ(WriteFunctionValue::toCvString(*nested, 30, ctx()), "{first: {text: \"xxxxxxxxxxx...");
  // Short values come out whole, on one line.
  EXPECT_EQ(WriteFunctionValue::toCvString(*object({{"a", array({num(1), str("b\"")})}, {"c d", null()}}), 80, ctx()),
            "{a: [1, \"b\\\"\"],\"c d\": null}");
  EXPECT_EQ(WriteFunctionValue::toCvString(*array({num(1), num(2)}), 6, ctx()), "[1, 2]");
  // In full this would be [1, 2, 3], nine characters, so three are kept before the dots. The array
  // above fits its limit of 6 exactly and is not cut.
  EXPECT_EQ(WriteFunctionValue::toCvString(*array({num(1), num(2), num(3)}), 6, ctx()), "[1,...");
  EXPECT_THROW(WriteFunctionValue::toCvString(*num(1), 3, ctx()), std::invalid_argument);
}

TEST_F(WriteFunctionValueTest, AReadOnceValueIsNeverReadForAMessage) {
  const ValueRef source = array({counted(1), counted(2)});
  // Evaluating the source array yields its sequence without evaluating the numbers in it; the zero
  // count below depends on that.
  const ValueRef once =
      makeRef<const model::IteratorArrayValue>(source->evaluate(ctx()).as<model::ArraySeqRef>()->toIterator());
  EXPECT_EQ(WriteFunctionValue::toCvString(*once, 80, ctx()), "[...]");
  EXPECT_EQ(WriteFunctionValue::toCvString(*array({once}), false, ctx()), "[[...]]");
  EXPECT_EQ(evaluations.load(), 0);
  // The value is still whole for the run.
  EXPECT_EQ(once->evaluate(ctx()).as<model::ArraySeqRef>()->toArray()->size(), 2u);
}

TEST_F(WriteFunctionValueTest, AFailingRenderingIsLoggedAndReplaced) {
  testing::CapturedLog log;
  // The 1 that precedes the failing item is dropped as well: the placeholder stands for the whole
  // array, not for its unread rest.
  EXPECT_EQ(WriteFunctionValue::toCvString(*array({num(1), counted(2, true)}), 80, ctx()), "[...]");
  EXPECT_EQ(WriteFunctionValue::toCvString(*object({{"a", counted(2, true)}}), false, ctx()), "{...}");
  const auto lines = log.messages();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("Unexpected error while evaluating `WriteFunctionValue.toCvString( Array {class:'", 0), 0u)
      << lines[0];
  EXPECT_NE(lines[0].find("the source broke"), std::string::npos);
}

TEST_F(WriteFunctionValueTest, WriteHasItsShapeAndStaysWhereItWasMade) {
  const WriteFunctionValue& write = *WriteFunctionValue::instance();
  ASSERT_EQ(write.parameters().size(), 3u);
  EXPECT_EQ(write.parameters()[0].name, "first");
  EXPECT_EQ(write.parameters()[1].defaultValue->value(ctx())->toString(), "application/cv");
  EXPECT_TRUE(
      write.parameters()[2].defaultValue->value(ctx())->evaluate(ctx()).as<model::ObjectSeqRef>()->isEmpty(ctx()));
  // Two of the three parameters have defaults, so one argument is enough.
  EXPECT_EQ(write.minParams(), 1);
  EXPECT_EQ(write.maxParams(), 3);
  EXPECT_EQ(write.parameterTypes()[0].get(), &RuntimeTypes::get(TypeKind::Any));

  // A binding gets its own located copy; the shared instance never moves.
  const parser::LocationRef bound = parser::SimpleLocation::make("fun write");
  const FunctionValueRef copy = LocatedCopyCapable::bindAt(WriteFunctionValue::instance(), bound);
  EXPECT_NE(copy.get(), &write);
  EXPECT_EQ(copy->location(), bound);
  EXPECT_EQ(write.location(), parser::UnknownLocation::ref());
}

}  // namespace
}  // namespace corvane::core
