/*
 * Calls the remove, contains, find, size, emptiness and range functions directly and compares the
 * text of what they answer with tables of expected results. Read-once arrays that count the items
 * drawn from them show how much input a function consumes, and when: removal and find wait until
 * their result is read, while contains and the emptiness check stop as soon as the answer is
 * known. The last test checks that a function bound to a place reports that place in its results
 * and leaves the shared instance unchanged.
 */
#include <gtest/gtest.h>

#include "model/values/BinaryValue.h"
#include "model/values/RangeValue.h"
#include "model/values/TypeValue.h"
#include "runtime/core/functions/collections/CollectionTest.h"
#include "runtime/core/functions/collections/ContainsFunctionValue.h"
#include "runtime/core/functions/collections/FindFunctionValue.h"
#include "runtime/core/functions/collections/RemoveFunctionValue.h"
#include "runtime/core/functions/collections/SizeOfFunctionValue.h"

namespace corvane::runtime {
namespace {

class SearchTest : public CollectionTest {
 protected:
  static ValueRef regex(const char16_t* pattern) { return model::RegexValue::apply(pattern); }
  // Takes UTF-16 text directly, so that a case can spell out a surrogate pair or a combining mark.
  static ValueRef text16(const char16_t* t) { return model::StringValue::apply(t); }
};

TEST_F(SearchTest, ArrayRemovalDropsEverySimilarItemAsTheResultIsRead) {
  const auto& remove = *ArrayRemoveFunctionValue::instance();
  struct Case {
    ValueRef source, toRemove;
    const char* expected;
  };
  // Items are matched by similarity, not strict equality: removing 1 also drops "1", and {a: "1"}
  // drops {a: 1}. Each match goes, not just the first, so 0, 1, 1, 2 without 1 and 2 leaves only
  // 0.
  const Case cases[] = {
      {array({num(0), num(1), num(1), num(2)}), array({num(1), num(2)}), "[0]"},
      {array({num(1), str("1"), num(2)}), array({num(1)}), "[2]"},
      {array({num(1), num(2)}), array({}), "[1, 2]"},
      {array({}), array({num(1)}), "[]"},
      {array({array({num(1)}), object({{"a", num(1)}}), num(3)}), array({array({num(1)}), object({{"a", str("1")}})}), "[3]"},
      {array({boolean(true), null()}), array({str("x")}), "[true, null]"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(remove.call(c.source, c.toRemove, ctx())), c.expected);

  // An empty removal list still gives a new array; nothing is compared before reading.
  const ValueRef source = array({num(1)});
  EXPECT_NE(remove.call(source, array({}), ctx()).get(), source.get());
  auto drawn = std::make_shared<int>(0);
  const ValueRef lazy = remove.call(streamed({num(1), num(5), num(1)}, drawn), array({num(1)}), ctx());
  // The call itself must not touch the source. Its items are drawn only when the result is turned
  // into text on the next line.
  EXPECT_EQ(*drawn, 0);
  EXPECT_EQ(text(lazy), "[5]");
}

TEST_F(SearchTest, ObjectRemovalComparesKeysThenValues) {
  const auto& remove = *ObjectRemoveFunctionValue::instance();
  struct Case {
    ValueRef source, toRemove;
    const char* expected;
  };
  // A pair is dropped only if both its key and its value match, so {a: 3} removes nothing from {a:
  // 1, b: 2}. Values are matched by similarity, as 1 and "1" show, and with a repeated key each
  // pair is judged by itself: a: 1, a: 2, a: 1 without a: 1 leaves a: 2.
  const Case cases[] = {
      {object({{"a", num(1)}, {"b", num(2)}}), object({{"a", num(1)}}), "{b: 2}"},
      {object({{"a", num(1)}, {"b", num(2)}}), object({{"a", num(3)}}), "{a: 1, b: 2}"},
      {object({{"a", num(1)}, {"b", num(2)}}), object({{"c", num(1)}}), "{a: 1, b: 2}"},
      {object({{"a", num(1)}, {"a", num(2)}, {"a", num(1)}}), object({{"a", num(1)}}), "{a: 2}"},
      {object({{"a", num(1)}}), object({{"a", str("1")}}), "{}"},
      {object({}), object({{"a", num(1)}}), "{}"},
      {object({{"a", num(1)}}), object({}), "{a: 1}"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(remove.call(c.source, c.toRemove, ctx())), c.expected);
}

TEST_F(SearchTest, ContainsMatchesByEqualityAndStopsAtTheFirstMatch) {
  const auto& contains = *ArrayContainsFunctionValue::instance();
  EXPECT_EQ(text(contains.call(array({num(1), num(2), num(3), num(4)}), num(2), ctx())), "true");
  EXPECT_EQ(text(contains.call(array({num(1), num(2), num(3), num(4)}), num(5), ctx())), "false");
  EXPECT_EQ(text(contains.call(array({}), null(), ctx())), "false");
  // Here 1 and "1" differ, whereas the removal functions treat them as a match.
  EXPECT_EQ(text(contains.call(array({str("1")}), num(1), ctx())), "false") << "== does not coerce";
  EXPECT_EQ(text(contains.call(array({array({num(1)})}), array({num(1)}), ctx())), "true");
  auto drawn = std::make_shared<int>(0);
  EXPECT_EQ(text(contains.call(streamed({num(7), num(8), num(9)}, drawn), num(8), ctx())), "true");
  // The match is the second of three items, so the third must stay unread.
  EXPECT_EQ(*drawn, 2);

  struct TextCase {
    const core::BaseBinaryFunctionValue& function;
    ValueRef text, searched;
    bool expected;
  };
  const auto& inText = *StringStringContainsFunctionValue::instance();
  const auto& byRegex = *StringRegexContainsFunctionValue::instance();
  // Plain text matches by case and as one unbroken piece, so "bd" is not found in "abcd". A regex
  // may match anywhere in the text, but ^ stands only for the start of the whole text: ^b does not
  // match after the line break in "a\nb".
  const TextCase cases[] = {
      {inText, str("abc"), str("b"), true},       {inText, str("abc"), str("B"), false},
      {inText, str("abcd"), str("bd"), false},    {inText, str(""), str(""), true},
      {inText, str(""), str("a"), false},         {inText, str("ab"), str("abc"), false},
      {byRegex, str("abcdef"), regex(u"[e-g]"), true}, {byRegex, str("abc"), regex(u"^b"), false},
      {byRegex, str("abc"), regex(u"c$"), true},  {byRegex, str(""), regex(u"x*"), true},
      {byRegex, str("a\nb"), regex(u"^b"), false},
  };
  for (const TextCase& c : cases) EXPECT_EQ(c.function.call(c.text, c.searched, ctx())->evaluate(ctx()).asBoolean(), c.expected);
}

TEST_F(SearchTest, FindListsPositions) {
  struct Case {
    const core::BaseBinaryFunctionValue& function;
    ValueRef in, what;
    const char* expected;
  };
  const auto& inArray = *ArrayFindFunctionValue::instance();
  const auto& byRegex = *StringFindRegexFunctionValue::instance();
  const auto& byText = *StringFindStringFunctionValue::instance();
  // Positions count from 0 in UTF-16 units, so the letter after U+1D400 is at 2. Text matches do
  // not overlap: "aa" is found in "aaaa" at 0 and 2. A regex match gives a list with its start
  // followed by the start of each group, or -1 for a group that took no part, as in [5, -1] for
  // the last "a" of "banana". An empty text is found before each character but not at the end,
  // while an empty regex match counts at the end too, giving 3 in "abc".
  const Case cases[] = {
      {inArray, array({num(1), num(2), num(1)}), num(1), "[0, 2]"},
      {inArray, array({num(1), num(2)}), num(7), "[]"},
      {inArray, array({}), num(7), "[]"},
      {byText, str("aabccdbce"), str("a"), "[0, 1]"},
      {byText, str("abc"), str("d"), "[]"},
      {byText, str(""), str("a"), "[]"},
      {byText, str("aaaa"), str("aa"), "[0, 2]"},
      {byText, str("abab"), str("ab"), "[0, 2]"},
      {byText, str("abc"), str(""), "[0, 1, 2]"},
      {byText, str(""), str(""), "[]"},
      {byText, text16(u"\U0001D400a"), str("a"), "[2]"},
      {byRegex, str("banana"), regex(u"an"), "[[1], [3]]"},
      {byRegex, str("banana"), regex(u"a(n)?"), "[[1, 2], [3, 4], [5, -1]]"},
      {byRegex, str("ab"), regex(u"(a)|(b)"), "[[0, 0, -1], [1, -1, 1]]"},
      {byRegex, str("I heart bread"), regex(u"\\w*ea\\w*(\\b)"), "[[2, 7], [8, 13]]"},
      {byRegex, str("abc"), regex(u"x*"), "[[0], [1], [2], [3]]"},
      {byRegex, str(""), regex(u"x*"), "[[0]]"},
      {byRegex, str("abc"), regex(u"(?:b)"), "[[1]]"},
      {byRegex, str("abc"), regex(u"z"), "[]"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(c.function.call(c.in, c.what, ctx())), c.expected) << c.expected;
}

TEST_F(SearchTest, FindReadsOnlyAsFarAsItsResultIsRead) {
  auto drawn = std::make_shared<int>(0);
  const ValueRef found = ArrayFindFunctionValue::instance()->call(streamed({num(1), num(2), num(1), num(1)}, drawn), num(1), ctx());
  EXPECT_EQ(*drawn, 0);
  const model::ArraySeqRef seq = found->evaluate(ctx()).as<model::ArraySeqRef>();
  EXPECT_EQ(number(seq->apply(0, ctx())), 0);
  // Asking for one position reads only up to the match that answers it. The first match is the
  // first item; the second is the third item, so the count goes from 1 to 3 and the fourth item
  // stays unread.
  EXPECT_EQ(*drawn, 1);
  EXPECT_EQ(number(seq->apply(1, ctx())), 2);
  EXPECT_EQ(*drawn, 3);

  StringFindIterator occurrences(u"aaaa", u"a");
  // The iterator must work when next is called without hasNext before it. Once nothing is left,
  // next throws instead of returning a value.
  EXPECT_EQ(number(occurrences.next()), 0);
  EXPECT_EQ(number(occurrences.next()), 1);
  StringFindIterator none(u"abc", u"x");
  EXPECT_FALSE(none.hasNext());
  EXPECT_THROW(none.next(), model::NoSuchElementError);
}

TEST_F(SearchTest, SizesAndEmptinessCountInSixtyFourBits) {
  const auto bytes = [](std::size_t n) {
    return model::BinaryValues::apply(std::make_shared<const std::vector<std::uint8_t>>(n, std::uint8_t{1}));
  };
  struct Case {
    const core::BaseUnaryFunctionValue& function;
    ValueRef value;
    const char* expected;
  };
  // Only the outer level counts, so two nested arrays give 2, and pairs with a repeated key count
  // separately. Strings are measured in UTF-16 units: one character outside the basic plane gives
  // 2, as does e with a combining accent. An array holding just null and a string holding just a
  // space are not empty.
  const Case cases[] = {
      {*ArraySizeOfFunctionValue::instance(), array({}), "0"},
      {*ArraySizeOfFunctionValue::instance(), array({array({num(1), num(2), num(3)}), array({num(4)})}), "2"},
      {*BinarySizeOfFunctionValue::instance(), bytes(3), "3"},
      {*ObjectSizeOfFunctionValue::instance(), object({{"a", num(1)}, {"a", num(2)}}), "2"},
      {*StringSizeOfFunctionValue::instance(), str("hello world"), "11"},
      {*StringSizeOfFunctionValue::instance(), text16(u"\U0001D400"), "2"},
      {*StringSizeOfFunctionValue::instance(), text16(u"e\u0301"), "2"},
      {*EmptyArrayFunctionValue::instance(), array({null()}), "false"},
      {*EmptyArrayFunctionValue::instance(), array({}), "true"},
      {*EmptyBinaryFunctionValue::instance(), bytes(0), "true"},
      {*EmptyObjectFunctionValue::instance(), object({{"a", null()}}), "false"},
      {*EmptyStringFunctionValue::instance(), str(" "), "false"},
      {*EmptyStringFunctionValue::instance(), str(""), "true"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(c.function.call(c.value, ctx())), c.expected) << c.expected;

  auto drawn = std::make_shared<int>(0);
  EXPECT_EQ(text(EmptyArrayFunctionValue::instance()->call(streamed({num(1), num(2), num(3)}, drawn), ctx())), "false");
  // One item is enough to know that the array is not empty; taking its size needs all of them.
  EXPECT_EQ(*drawn, 1);
  EXPECT_EQ(text(ArraySizeOfFunctionValue::instance()->call(streamed({num(1), num(2), num(3)}), ctx())), "3");
}

TEST_F(SearchTest, RangesKeepTheirBoundsAndStepTowardTheEnd) {
  struct Case {
    ValueRef from, to;
    const char* walk;
  };
  // The step is 1 toward the end, downwards when the start is the larger bound, and the walk never
  // passes the end. From 1.5 to 3 it stops at 2.5, as 3.5 would be too far, and from 0 to -0.5 it
  // gives only 0.
  const Case cases[] = {
      {num(1), num(3), "[1, 2, 3]"},   {num(3), num(1), "[3, 2, 1]"},   {num(2), num(2), "[2]"},
      {num(-1), num(-3), "[-1, -2, -3]"}, {dec("1.5"), num(3), "[1.5, 2.5]"}, {num(0), dec("-0.5"), "[0]"},
  };
  for (const Case& c : cases) {
    const ValueRef range = ToRangeFunctionValue::instance()->call(c.from, c.to, ctx());
    EXPECT_EQ(text(model::ArrayValues::of(model::ArraySeqs::ofRange(range->evaluate(ctx()).as<model::RangeRef>(), ctx()))),
              c.walk);
  }
  // This end is larger than a 64-bit integer can hold and must be kept digit for digit. The range
  // is not walked here, only its bound is read.
  const ValueRef huge = ToRangeFunctionValue::instance()->call(num(1), dec("10000000000000000000000"), ctx());
  EXPECT_EQ(huge->evaluate(ctx()).as<model::RangeRef>()->end().toString(), "10000000000000000000000");
}

TEST_F(SearchTest, LocatedResultsReportTheBindingsPlaceNotTheSharedInstances) {
  const auto place = parser::SimpleLocation::make("here");
  // Binding yields a separate copy that carries the place. If it wrote the place into the shared
  // instance instead, the final check would no longer find an unknown location there.
  const FunctionValueRef bound = core::LocatedCopyCapable::bindAt(ArraySizeOfFunctionValue::instance(), place);
  EXPECT_NE(bound.get(), ArraySizeOfFunctionValue::instance().get());
  const auto& sizeOf = dynamic_cast<const core::BaseUnaryFunctionValue&>(*bound);
  EXPECT_EQ(sizeOf.call(array({}), ctx())->location()->locationString(), "here");
  EXPECT_TRUE(unknownPlace(ArraySizeOfFunctionValue::instance()->call(array({}), ctx())->location()));
}

}  // namespace
}  // namespace corvane::runtime
