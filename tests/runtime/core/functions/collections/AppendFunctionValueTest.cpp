/*
 * Exercises the built-in append functions: joins of arrays, binaries, strings and objects, then
 * the combinations of dates, times and time zones, and last the lookup of such a function by name.
 * A test takes the shared function object from instance(), calls it with two operands and the
 * fixture's context, and checks the rendered text, the identity of the result or the
 * representation behind it. Several joins leave their operands unread, so counters and
 * representation checks come before the rendering that reads the items. The temporal tests run
 * through tables whose rows pair a function with its operands and expected text.
 */
#include <gtest/gtest.h>

#include "model/structure/AppendedCharSequence.h"
#include "model/structure/SliceCharSequence.h"
#include "model/values/BinaryValue.h"
#include "model/values/NativeValueManager.h"
#include "model/values/TemporalValues.h"
#include "platform/time/Clock.h"
#include "runtime/core/SystemNativeValueProvider.h"
#include "runtime/core/functions/collections/AppendFunctionValue.h"
#include "runtime/core/functions/collections/CollectionTest.h"

namespace corvane::runtime {
namespace {

using platform::LocalDate;
using platform::LocalDateTime;
using platform::LocalTime;
using platform::ZoneId;
using platform::ZoneOffset;

class AppendTest : public CollectionTest {
 protected:
  // The temporal helpers build model values straight from their parts, so a case depends neither
  // on parsing text nor on the host's time zone.
  ValueRef date(int y, int m, int d) { return makeRef<const model::LocalDateValue>(LocalDate::of(y, m, d)); }
  ValueRef localTime(int h, int m, int s = 0, int nano = 0) {
    return makeRef<const model::LocalTimeValue>(LocalTime::of(h, m, s, nano));
  }
  ValueRef time(int h, int m, int s, int offsetHours, int offsetMinutes = 0) {
    return makeRef<const model::TimeValue>(platform::OffsetTime(
        LocalTime::of(h, m, s), ZoneOffset::ofHoursMinutesSeconds(offsetHours, offsetMinutes, 0)));
  }
  ValueRef localDateTime(int y, int mo, int d, int h, int mi, int s = 0) {
    return makeRef<const model::LocalDateTimeValue>(LocalDateTime::of(y, mo, d, h, mi, s, 0));
  }
  ValueRef zone(const char* id) { return makeRef<const model::TimeZoneValue>(ZoneId::of(std::string_view(id))); }
  // Renders with toString instead of the fixture's text(), which lets the zone tables list their
  // expected results as bare date and time strings.
  std::string appended(const core::BaseBinaryFunctionValue& f, const ValueRef& a, const ValueRef& b) {
    return f.call(a, b, ctx())->toString();
  }
};

TEST_F(AppendTest, ArraysJoinAndAnEmptyOperandIsAnsweredItself) {
  const auto& append = *ArrayAppendArrayFunctionValue::instance();
  EXPECT_EQ(text(append.call(array({num(0), num(1), num(2)}), array({str("a"), str("b"), str("c")}), ctx())),
            R"([0, 1, 2, "a", "b", "c"])");
  // Just the two outer arrays are joined: [3, 4] and {a: 6} arrive as single elements and keep
  // their nesting.
  EXPECT_EQ(text(append.call(array({num(0), boolean(true)}), array({num(2), array({num(3), num(4)}), object({{"a", num(6)}})}),
                             ctx())),
            "[0, true, 2, [3, 4], {a: 6}]");

  // The counter is shared with the streamed operand and has to be checked before anything renders
  // that operand, since rendering draws its item.
  auto drawn = std::make_shared<int>(0);
  const ValueRef right = streamed({num(1)}, drawn);
  // Comparing pointers shows that the operand itself comes back; equal text would also be met by a
  // copy or a wrapper.
  EXPECT_EQ(append.call(array({}), right, ctx()).get(), right.get()) << "an empty left array gives the right one";
  EXPECT_EQ(*drawn, 0) << "the right array is not even tested for emptiness";
  const ValueRef left = array({num(1)});
  EXPECT_EQ(append.call(left, array({}), ctx()).get(), left.get());
  // With both sides empty the right operand is the answer, because an empty left side settles the
  // result before the right one is looked at.
  const ValueRef emptyRight = array({});
  EXPECT_EQ(append.call(array({}), emptyRight, ctx()).get(), emptyRight.get());

  // The laziness check must precede text(), which reads the whole sequence. Neither side is empty
  // here, so a joined sequence is built instead of an operand being handed back.
  const ValueRef joined = append.call(array({num(1)}), streamed({num(2), num(3)}), ctx());
  EXPECT_FALSE(joined->evaluate(ctx()).as<model::ArraySeqRef>()->materialized());
  EXPECT_EQ(text(joined), "[1, 2, 3]");
}

TEST_F(AppendTest, BinariesJoinIntoOneStreamWithoutBase) {
  const auto bytes = [](std::vector<std::uint8_t> b) {
    return model::BinaryValues::apply(std::make_shared<const std::vector<std::uint8_t>>(std::move(b)));
  };
  // The bytes of the left operand come first, and the result carries no schema. Two empty operands
  // still give a readable binary of zero bytes.
  const ValueRef joined = BinaryAppendBinaryFunctionValue::instance()->call(bytes({0xCA, 0xFE}), bytes({0xAB, 0xCD}), ctx());
  EXPECT_EQ(model::BinaryValues::getBytes(*joined, false, ctx()), (std::vector<std::uint8_t>{0xCA, 0xFE, 0xAB, 0xCD}));
  EXPECT_EQ(joined->schema(ctx()), nullptr);
  const ValueRef empty = BinaryAppendBinaryFunctionValue::instance()->call(bytes({}), bytes({}), ctx());
  EXPECT_TRUE(model::BinaryValues::getBytes(*empty, false, ctx()).empty());
}

TEST_F(AppendTest, ShortStringsAppendInPlaceWhileTheLeftEndsItsBuffer) {
  const auto& append = *StringAppendStringFunctionValue::instance();
  EXPECT_EQ(text(append.call(str("abc"), str("def"), ctx())), "\"abcdef\"");
  EXPECT_EQ(text(append.call(str(""), str(""), ctx())), "\"\"");
  // t ends its buffer, so "c" can be written right behind it. When "d" is appended to the same t,
  // that place is taken, and the second result has to start elsewhere; writing over it would
  // change the text of the first result.
  const ValueRef t = append.call(str("a"), str("b"), ctx());
  EXPECT_EQ(text(append.call(t, str("c"), ctx())), "\"abc\"");
  EXPECT_EQ(text(append.call(t, str("d"), ctx())), "\"abd\"") << "the buffer grew past t: a new one starts";
  EXPECT_EQ(text(t), "\"ab\"");
  EXPECT_EQ(text(append.call(str("x"), append.call(str("y"), str("z"), ctx()), ctx())), "\"xyz\"");

  // 100 000 appends from the left: each writes its unit after the last, a full buffer moves to
  // one of twice the size, so the work is linear in the number of appends (counted, not timed).
  ValueRef accumulated = str("s");
  // Address of the buffer seen last. A different address after an append means that the text
  // moved, so buffersSeen counts buffers and not appends.
  const char16_t* units = nullptr;
  int buffersSeen = 0;
  for (int i = 0; i < 100000; ++i) {
    accumulated = append.call(accumulated, str("x"), ctx());
    // The cast is to a reference, so a result with any other representation throws std::bad_cast
    // and fails the test at that append.
    const auto& joined = dynamic_cast<const model::AppendedCharSequence&>(*accumulated->evaluate(ctx()).asText());
    if (joined.units().data() != units) {
      units = joined.units().data();
      ++buffersSeen;
    }
  }
  // Doubling from a single unit, a buffer holds 100001 units after 17 steps (131072), which makes
  // 18 buffers; 20 leaves a little room, while growth by a fixed small amount would exceed it at
  // once.
  EXPECT_LE(buffersSeen, 20) << "buffers double";
  const model::TextRef last = accumulated->evaluate(ctx()).asText();
  EXPECT_EQ(last->length(), 100001);
  EXPECT_EQ(last->text(), u"s" + std::u16string(100000, u'x'));

  // A text kept and extended twice, past its buffer's first room: two results, the text unchanged.
  const ValueRef kept = accumulated;
  const ValueRef first = append.call(kept, str("1"), ctx());
  const ValueRef second = append.call(kept, str("2"), ctx());
  EXPECT_EQ(first->evaluate(ctx()).asText()->text(), last->text() + u"1");
  EXPECT_EQ(second->evaluate(ctx()).asText()->text(), last->text() + u"2");
  // A text has its own length, apart from how far its buffer has been filled, so the units written
  // behind kept do not become part of it.
  EXPECT_EQ(kept->evaluate(ctx()).asText()->length(), 100001);
}

TEST_F(AppendTest, LongRightOperandsJoinAsSlicesSharingOnePartsBuffer) {
  const auto& append = *StringAppendStringFunctionValue::instance();
  // One unit more than kCopiedUnits, the shortest right operand that is expected to be joined as a
  // slice. At a length that is copied, the cast in the loop would throw on the first join.
  const std::string piece(model::AppendedCharSequence::kCopiedUnits + 1, 'p');
  ValueRef accumulated = str("s");
  const model::SlicePartsBuffer* buffer = nullptr;
  int buffersSeen = 0;
  for (int i = 0; i < 1000; ++i) {
    accumulated = append.call(accumulated, str(piece.c_str()), ctx());
    const auto& slice = dynamic_cast<const model::SliceCharSequence&>(*accumulated->evaluate(ctx()).asText());
    if (slice.buffer().get() != buffer) {
      buffer = slice.buffer().get();
      ++buffersSeen;
    }
  }
  const auto& last = dynamic_cast<const model::SliceCharSequence&>(*accumulated->evaluate(ctx()).asText());
  EXPECT_EQ(buffersSeen, 1);
  // The parts are the initial "s" and the 1000 pieces. They are all reached through one buffer
  // object, so a join adds a part and does not copy the list of earlier ones.
  EXPECT_EQ(last.partCount(), 1001);
  EXPECT_EQ(last.length(), 1 + 1000 * static_cast<std::int32_t>(piece.size()));
}

TEST_F(AppendTest, StringAppendKeepsNoCoercedChoiceForLocalTemporals) {
  const auto& append = *StringAppendStringFunctionValue::instance();
  const auto t = [](TypeKind kind) { return model::RuntimeTypes::ref(kind); };
  // One local temporal on either side is enough for a refusal, whatever the other type is. Time,
  // DateTime and TimeZone do not cause one, as the accepted pairs further down show.
  EXPECT_FALSE(append.allowUseCachedOnCoerce(t(TypeKind::LocalDate), t(TypeKind::String)));
  EXPECT_FALSE(append.allowUseCachedOnCoerce(t(TypeKind::String), t(TypeKind::LocalTime)));
  EXPECT_FALSE(append.allowUseCachedOnCoerce(t(TypeKind::LocalDateTime), t(TypeKind::LocalDateTime)));
  EXPECT_TRUE(append.allowUseCachedOnCoerce(t(TypeKind::String), t(TypeKind::String)));
  EXPECT_TRUE(append.allowUseCachedOnCoerce(t(TypeKind::Number), t(TypeKind::String)));
  EXPECT_TRUE(append.allowUseCachedOnCoerce(t(TypeKind::Time), t(TypeKind::DateTime)));
  EXPECT_TRUE(append.allowUseCachedOnCoerce(t(TypeKind::TimeZone), t(TypeKind::String)));
}

TEST_F(AppendTest, ObjectsLinkTheirMembersAndReadNothing) {
  const auto& append = *ObjectAppendObjectFunctionValue::instance();
  EXPECT_EQ(text(append.call(object({{"aa", num(1)}, {"bb", num(2)}}), object({{"cc", num(3)}}), ctx())),
            "{aa: 1, bb: 2, cc: 3}");
  // Equal keys are not merged: both members stay, those of the left object first.
  EXPECT_EQ(text(append.call(object({{"a", num(1)}}), object({{"a", num(2)}}), ctx())), "{a: 1, a: 2}");
  EXPECT_EQ(text(append.call(object({}), object({}), ctx())), "{}");
  EXPECT_EQ(text(append.call(object({}), object({{"a", num(1)}}), ctx())), "{a: 1}");

  auto drawn = std::make_shared<int>(0);
  // Yields x: 1 and y: 2, then ends. The index is raised before the key is chosen, so the first
  // draw sees 1 and gives "x"; drawn counts the members handed out, not the final empty answer.
  auto members = model::makeFunctionIterator<model::KeyValuePair>(
      [drawn, i = 0]() mutable -> std::optional<model::KeyValuePair> {
        if (i == 2) return std::nullopt;
        ++*drawn;
        ++i;
        return model::KeyValuePair(key(i == 1 ? "x" : "y"), num(i));
      });
  const ValueRef streamedLeft = makeRef<const model::IteratorObjectValue>(std::move(members));
  const ValueRef joined = append.call(streamedLeft, object({{"z", num(9)}}), ctx());
  // Still 0 after the call: the join does not even probe the left object for emptiness. The check
  // has to stand before text(), which draws both members.
  EXPECT_EQ(*drawn, 0);
  EXPECT_EQ(text(joined), "{x: 1, y: 2, z: 9}");
}

TEST_F(AppendTest, DatesJoinTimesInEitherOrder) {
  struct Case {
    // A reference into the shared instance, not a copy, so the function object has to outlive the
    // table.
    const core::BaseBinaryFunctionValue& function;
    ValueRef left, right;
    const char* expected;
  };
  // The mirrored functions must give the same text for swapped operands. The rows also fix the
  // format: nanoseconds appear when they are not zero, zero seconds are still written, and an
  // offset of zero is written as Z.
  const Case cases[] = {
      {*LocalDateAppendLocalTimeFunctionValue::instance(), date(2021, 3, 14), localTime(9, 26, 53), "2021-03-14T09:26:53"},
      {*LocalTimeAppendLocalDateFunctionValue::instance(), localTime(9, 26, 53), date(2021, 3, 14), "2021-03-14T09:26:53"},
      {*LocalDateAppendLocalTimeFunctionValue::instance(), date(2021, 3, 14), localTime(9, 26, 53, 123456789),
       "2021-03-14T09:26:53.123456789"},
      {*LocalDateAppendTimeFunctionValue::instance(), date(2021, 3, 14), time(9, 26, 53, -3), "2021-03-14T09:26:53-03:00"},
      {*TimeAppendLocalDateFunctionValue::instance(), time(9, 26, 53, -3), date(2021, 3, 14), "2021-03-14T09:26:53-03:00"},
      {*LocalDateAppendTimeFunctionValue::instance(), date(2021, 3, 14), time(1, 15, 0, 5, 30), "2021-03-14T01:15:00+05:30"},
      {*LocalDateAppendTimeFunctionValue::instance(), date(2021, 3, 14), time(1, 15, 0, 0), "2021-03-14T01:15:00Z"},
  };
  for (const Case& c : cases) {
    const ValueRef result = c.function.call(c.left, c.right, ctx());
    EXPECT_EQ(result->toString(), c.expected);
    EXPECT_TRUE(unknownPlace(result->location()));
  }
}

TEST_F(AppendTest, ZonesAttachAtTheStartOfDayAcrossGapsAndOverlaps) {
  struct Case {
    const core::BaseBinaryFunctionValue& function;
    ValueRef left, right;
    const char* expected;
  };
  // A date starts at midnight, while a local time becomes a time with an offset and no date. In
  // Paris, 02:30 on 2021-03-28 is skipped and moves on by the hour of the gap to 03:30+02:00; on
  // 2021-10-31 it occurs twice, and the earlier offset, +02:00, is taken.
  const Case cases[] = {
      {*LocalDateAppendTimeZoneFunctionValue::instance(), date(2017, 10, 1), zone("-03:00"), "2017-10-01T00:00:00-03:00"},
      {*TimeZoneAppendLocalDateFunctionValue::instance(), zone("-03:00"), date(2017, 10, 1), "2017-10-01T00:00:00-03:00"},
      {*LocalDateTimeAppendTimeZoneFunctionValue::instance(), localDateTime(2003, 10, 1, 23, 57, 59), zone("-03:00"),
       "2003-10-01T23:57:59-03:00"},
      {*TimeZoneAppendLocalDateTimeFunctionValue::instance(), zone("-03:00"), localDateTime(2003, 10, 1, 23, 57, 59),
       "2003-10-01T23:57:59-03:00"},
      {*LocalTimeAppendTimeZoneFunctionValue::instance(), localTime(23, 57), zone("-03:00"), "23:57:00-03:00"},
      {*TimeZoneValueAppendLocalTimeFunctionValue::instance(), zone("-03:00"), localTime(23, 57), "23:57:00-03:00"},
      // Midnight falls into the gap (00:00 to 01:00): the first valid time, the later offset.
      {*LocalDateAppendTimeZoneFunctionValue::instance(), date(2018, 11, 4), zone("America/Sao_Paulo"),
       "2018-11-04T01:00:00-02:00"},
      {*LocalDateTimeAppendTimeZoneFunctionValue::instance(), localDateTime(2021, 3, 28, 2, 30), zone("Europe/Paris"),
       "2021-03-28T03:30:00+02:00"},
      {*LocalDateTimeAppendTimeZoneFunctionValue::instance(), localDateTime(2021, 10, 31, 2, 30), zone("Europe/Paris"),
       "2021-10-31T02:30:00+02:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(appended(c.function, c.left, c.right), c.expected);
  // The rendered text shows the offset alone, so a result reduced to a fixed -02:00 would pass the
  // table. The region is therefore checked on the value itself.
  const ValueRef inRegion = LocalDateAppendTimeZoneFunctionValue::instance()->call(date(2018, 11, 4), zone("America/Sao_Paulo"), ctx());
  EXPECT_EQ(inRegion->evaluate(ctx()).as<platform::ZonedDateTime>().zone().id(), "America/Sao_Paulo");
}

TEST_F(AppendTest, ALocalTimeTakesTheRegionsOffsetAtThePresentInstant) {
  // 06:30Z on 2021-03-14 is 01:30 in New York (-05:00, half an hour before daylight saving
  // starts). The host's local clock time of this clock, 20:30 in +14:00, read as New York's
  // would already be past the change and give -04:00.
  const platform::FixedClock clock(platform::Instant::ofEpochSecond(1615703400), ZoneId::of(std::string_view("+14:00")));
  // Declared after clock and so destroyed before it: the replacement never outlasts the clock it
  // was given.
  const platform::ScopedClock scoped(clock);
  // The time operand plays no part in the choice of offset: 10:00 on that day already lies after
  // the change to -04:00, yet the result carries the -05:00 in force at the clock's instant.
  EXPECT_EQ(appended(*LocalTimeAppendTimeZoneFunctionValue::instance(), localTime(10, 0), zone("America/New_York")),
            "10:00:00-05:00");
}

TEST_F(AppendTest, TheRegistryServesTheSharedBuiltInUnderItsClassName) {
  const SystemNativeValueProvider registry;
  // Name and object are checked in both directions: the name finds the very object that instance()
  // returns, and that object reports the same name.
  const model::FunctionValueRef append = registry.lookup("ArrayAppendArrayFunctionValue");
  EXPECT_EQ(append.get(), ArrayAppendArrayFunctionValue::instance().get());
  EXPECT_EQ(model::NativeFunctionUtils::getFunctionName(*append), "ArrayAppendArrayFunctionValue");
}

}  // namespace
}  // namespace corvane::runtime
