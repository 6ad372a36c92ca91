/*
 * Checks plain values and the texts, numbers, ranges, patterns and schemas beneath them, by
 * content and, where sharing matters, by buffer address or object identity. Values are built
 * through their factories and read under the fixture's ctx(), mostly by way of their evaluated
 * text. Order matters inside the text tests: whichever concatenation first extends a text claims
 * the free tail of its buffer, and later ones onto the same text must copy or nest. The
 * growth-in-place test depends just as closely on how many handles hold a value. Failures are
 * checked by exception type, and by message where the message tells which bound or operand was
 * refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "core/exception/UnsupportedTypeCoercionException.h"
#include "model/service/MathService.h"
#include "model/structure/Schema.h"
#include "model/structure/AppendedCharSequence.h"
#include "model/structure/SliceCharSequence.h"
#include "model/values/HandedOverValue.h"
#include "model/values/Pattern.h"
#include "model/values/RangeValue.h"
#include "model/values/TypeValue.h"
#include "platform/math/MathErrors.h"
#include "support/ValueFixtures.h"

namespace corvane::model {
namespace {

class SimpleValuesTest : public testing::ValueTest {};

// Goes through evaluate, so it reads the text a value yields in this context, in UTF-8 to compare
// with plain literals.
std::string textOf(const ValueRef& value, EvaluationContext& ctx) { return value->evaluate(ctx).asText()->toUtf8(); }

TEST_F(SimpleValuesTest, ConcatenationExtendsOneBufferWhileItsLeftTextEndsIt) {
  const ValueRef a = StringValue::concat(*str("x"), *str("y"), ctx());
  // Must come before c: the first extension of a gets the tail right after "xy". Swapping the two
  // would swap the address expectations below.
  const ValueRef b = StringValue::concat(*a, *str("1"), ctx());
  const ValueRef c = StringValue::concat(*a, *str("2"), ctx());
  EXPECT_EQ(textOf(a, ctx()), "xy");
  EXPECT_EQ(textOf(b, ctx()), "xy1");
  EXPECT_EQ(textOf(c, ctx()), "xy2");
  // The cast to a reference throws when the text is of another class, so this also checks that the
  // join made an appended text.
  const auto units = [&](const ValueRef& v) {
    return dynamic_cast<const AppendedCharSequence&>(*v->evaluate(ctx()).asText()).units().data();
  };
  EXPECT_EQ(units(a), units(b));  // b wrote after a's units
  EXPECT_NE(units(a), units(c));  // c found them extended and copied a
  // Read again after both extensions: a keeps its own length of 2, although the buffer it shares
  // with b now goes on with "1".
  EXPECT_EQ(textOf(a, ctx()), "xy");

  // A loop that keeps appending to the newest result writes into few buffers, doubling.
  ValueRef text = str("");
  // 100 rounds of two units give length 200, so index 199 is the last "b".
  for (int i = 0; i < 100; ++i) text = StringValue::concat(*text, *str("ab"), ctx());
  const auto& long_ = dynamic_cast<const AppendedCharSequence&>(*text->evaluate(ctx()).asText());
  EXPECT_EQ(long_.length(), 200);
  EXPECT_EQ(long_.charAt(199), u'b');
  // The hash depends on the units alone: a text grown by appending hashes like the same text made
  // whole.
  EXPECT_EQ(text->hashCode(ctx()), StringValue::apply(long_.text())->hashCode(ctx()));

  // Past the short right operands, texts join as slices over one shared parts buffer.
  const std::string piece(AppendedCharSequence::kCopiedUnits + 1, 'p');
  // The right operand is one unit longer than kCopiedUnits, the shortest that is joined as a part
  // instead of being copied.
  const ValueRef joined = StringValue::concat(*text, *str(piece.c_str()), ctx());
  const ValueRef more = StringValue::concat(*joined, *str(piece.c_str()), ctx());
  const auto& slice = dynamic_cast<const SliceCharSequence&>(*more->evaluate(ctx()).asText());
  // The parts are the 200-unit text and the piece twice. A nested slice would count 2 here, so
  // this shows that the second join extended the first one's parts.
  EXPECT_EQ(slice.partCount(), 3);
  EXPECT_EQ(slice.length(), 200 + 2 * static_cast<std::int32_t>(piece.size()));
}

TEST_F(SimpleValuesTest, OnlyAJoinedTextAloneInItsHolderGrowsInPlace) {
  const auto joined = [] {
    return makeRef<const CharSequenceValue>(AppendedCharSequence::append(StringCharSequence::make(u""), u"ab"));
  };
  {  // Made as a join makes it and held once: it becomes the joined text.
    const Ref<const CharSequenceValue> value = joined();
    // The value itself changes, although it is reached through a const handle, which is why a
    // second holder has to rule this out. The minus sign is written with the digits: "ab" becomes
    // "ab-42".
    EXPECT_TRUE(extendWithDigits(*value, -42));
    EXPECT_EQ(textOf(value, ctx()), "ab-42");
  }
  // Gives the bare text, so that the cases below can pass the value's constructor a place or a
  // flag of their own.
  const auto appended = [] { return AppendedCharSequence::append(StringCharSequence::make(u""), u"ab"); };
  const auto place = LocationProvider::fixed(parser::SimpleLocation::make("here"));
  struct Refused {
    const char* name;
    Ref<const CharSequenceValue> value;
    bool anotherHandle;
  };
  // The vector copies its elements from the initializer list, whose own handles are gone once this
  // statement ends. By the time the loop runs, each value is back to a single handle.
  std::vector<Refused> refused = {
      {"another handle", joined(), true},
      {"a place", makeRef<const CharSequenceValue>(appended(), place), false},
      {"read whole", makeRef<const CharSequenceValue>(appended(), LocationProvider{}, nullptr, true), false},
      {"a slice",
       makeRef<const CharSequenceValue>(
           SliceCharSequence::concat(StringCharSequence::make(u"a"), StringCharSequence::make(u"b"))),
       false},
  };
  // Taken by non-const reference so that the move below empties the entry. A copy would leave a
  // second handle in the vector, and every case would then be refused for that reason alone.
  for (Refused& each : refused) {
    // The only handle unless another is asked for.
    const Ref<const CharSequenceValue> value = std::move(each.value);
    // Kept in a named handle so that the second reference is still alive during the call.
    const Ref<const CharSequenceValue> other = each.anotherHandle ? value : nullptr;
    EXPECT_FALSE(extendWithDigits(*value, 7)) << each.name;
    // A refusal must leave the text alone: every case starts with two units, "ab", and still has
    // two.
    EXPECT_EQ(value->text()->length(), 2) << each.name;
  }
}

// The mark lasts as long as the HandedOverValue object, so the nested blocks decide what is marked
// at each check.
TEST_F(SimpleValuesTest, HandedOverValuesNest) {
  const ValueRef a = str("a");
  const ValueRef b = str("b");
  EXPECT_FALSE(HandedOverValue::is(*a));
  {
    const HandedOverValue outer(a.get());
    EXPECT_TRUE(HandedOverValue::is(*a));
    {
      const HandedOverValue inner(b.get());
      EXPECT_TRUE(HandedOverValue::is(*b));
      // Only the innermost mark counts: while b is handed over, a is not, even though outer is
      // still alive.
      EXPECT_FALSE(HandedOverValue::is(*a));
    }
    // The end of inner brings back the mark that stood before it, rather than clearing it.
    EXPECT_TRUE(HandedOverValue::is(*a));
  }
  EXPECT_FALSE(HandedOverValue::is(*a));
}

TEST_F(SimpleValuesTest, SlicesIndexTheirParts) {
  // Three parts of two units start at 0, 2 and 4, so index 5 falls on the second unit of "ef".
  const TextRef abcdef = SliceCharSequence::concat(SliceCharSequence::concat(StringCharSequence::fromUtf8("ab"),
                                                                             StringCharSequence::fromUtf8("cd")),
                                                   StringCharSequence::fromUtf8("ef"));
  EXPECT_EQ(abcdef->charAt(0), u'a');
  EXPECT_EQ(abcdef->charAt(5), u'f');
  // Index 6 equals the length and is already out of range for a single unit, though it is allowed
  // as a bound of subSequence below.
  EXPECT_THROW(abcdef->charAt(6), CharIndexError);
  EXPECT_THROW(abcdef->charAt(-1), CharIndexError);
  // The end is exclusive and the range crosses both joins: "b" from the first part, "cd" whole,
  // "e" from the last.
  EXPECT_EQ(abcdef->subSequence(1, 5)->toUtf8(), "bcde");
  EXPECT_EQ(abcdef->subSequence(6, 6)->toUtf8(), "");
  EXPECT_EQ(abcdef->subSequence(2, 2)->toUtf8(), "");
  try {
    // The start is valid and the end is past 6, so the message names the end. A negative start has
    // a message of its own, checked next.
    abcdef->subSequence(4, 9);
    ADD_FAILURE();
  } catch (const CharIndexError& e) {
    EXPECT_STREQ(e.what(), "Index out of range: 9");
  }
  try {
    abcdef->subSequence(-1, 2);
    ADD_FAILURE();
  } catch (const CharIndexError& e) {
    EXPECT_STREQ(e.what(), "Start Index out of range: -1");
  }
  EXPECT_EQ(abcdef->hashCode(), StringCharSequence::fromUtf8("abcdef")->hashCode());
  EXPECT_EQ(abcdef->lengthCompare(10), -4);
  // A negative length to compare with answers 1, not the difference, which would be 7; otherwise
  // the result is the difference, 6 - 10 = -4.
  EXPECT_EQ(abcdef->lengthCompare(-1), 1);
}

TEST_F(SimpleValuesTest, NestedSlicesReadAsOneText) {
  // Concatenating onto an older result each time nests a slice.
  TextRef left = SliceCharSequence::concat(StringCharSequence::fromUtf8("a"), StringCharSequence::fromUtf8("b"));
  for (int i = 0; i < 500; ++i) {
    SliceCharSequence::concat(left, StringCharSequence::fromUtf8("x"));  // takes the buffer's tail
    left = SliceCharSequence::concat(left, StringCharSequence::fromUtf8("c"));
  }
  // Two units to start with and one "c" per round make 502. The "x" written by the discarded joins
  // must not show up in left.
  EXPECT_EQ(left->length(), 502);
  EXPECT_EQ(left->text().substr(0, 3), u"abc");
}

TEST_F(SimpleValuesTest, ToStringStringsFollowTheirValue) {
  // The text keeps the decimal's trailing zero, and the type is String although the wrapped value
  // is a number.
  const ValueRef wrapped = makeRef<const ToStringStringValue>(dec("1.50"));
  EXPECT_EQ(textOf(wrapped, ctx()), "1.50");
  EXPECT_TRUE(wrapped->equals(*str("1.50"), ctx()));
  EXPECT_EQ(wrapped->valueType(ctx()).get(), &RuntimeTypes::get(TypeKind::String));
}

TEST_F(SimpleValuesTest, NumberValues) {
  const ValueRef nan = NumberValue::safe(std::nan(""));
  // NaN has no number to give, so the value evaluates to absent and its schema tells what it was.
  EXPECT_TRUE(nan->evaluate(ctx()).isAbsent());
  EXPECT_EQ(nan->schema(ctx()), NumberValue::nanSchema());
  ASSERT_EQ(NumberValue::positiveInfinitySchema()->properties(ctx()).size(), 2u);
  EXPECT_EQ(NumberValue::safe(INFINITY)->schema(ctx())->valueOf(u"inf", ctx())->toString(), "positive");
  EXPECT_EQ(NumberValue::safe(-INFINITY)->schema(ctx())->valueOf(u"inf", ctx())->toString(), "negative");
  // The infinities carry both entries: "inf" with the sign, and "NaN" as "true".
  EXPECT_EQ(NumberValue::safe(-INFINITY)->schema(ctx())->valueOf(u"NaN", ctx())->toString(), "true");
  EXPECT_EQ(NumberValue::safe(100.0)->toString(), "100.0");
  EXPECT_EQ(NumberValue::safe(0.5)->toString(), "0.5");
  // The range is half open: 0 may come up, 1 may not.
  for (int i = 0; i < 100; ++i) {
    const Number r = NumberValue::random()->evaluate(ctx()).asNumber();
    EXPECT_GE(r, Number(0));
    EXPECT_LT(r, Number(1));
  }
  // A schema does not change the type.
  const ValueRef marked = NumberValue::apply(Number(1), {}, SchemaNames::EMPTY_SCHEMA());
  EXPECT_EQ(marked->valueType(ctx()).get(), &RuntimeTypes::get(TypeKind::Number));
}

// The schema stands beside the value's place: asked, it is there; a copy of the place leaves it
// behind and still names the place; a value made from that copy has none of its own.
TEST_F(SimpleValuesTest, ASchemaKeptBesideThePlaceStaysWithItsValue) {
  const auto place = LocationProvider::fixed(parser::SimpleLocation::make("here"));
  const ValueRef marked = NumberValue::apply(Number(1), place, SchemaNames::EMPTY_SCHEMA());
  // The cast is unchecked, so this may be given only values that derive from LocatedValue. The
  // reference points into the value and is good only while that value lives.
  const auto providerOf = [](const ValueRef& value) -> const LocationProvider& {
    return static_cast<const LocatedValue&>(*value).delegate();
  };
  EXPECT_EQ(marked->schema(ctx()), SchemaNames::EMPTY_SCHEMA());
  EXPECT_EQ(marked->location().get(), place.location().get());
  // Has to be a copy: a reference would still be the marked value's own provider, schema included.
  const LocationProvider copied = providerOf(marked);
  EXPECT_EQ(copied.schema(), nullptr);
  EXPECT_EQ(copied.location().get(), place.location().get());
  EXPECT_EQ(NumberValue::apply(Number(2), copied)->schema(ctx()), nullptr);
  // Without a place, the value's place is still unknown.
  EXPECT_TRUE(providerOf(NumberValue::apply(Number(1), {}, SchemaNames::EMPTY_SCHEMA())).isUnknown());
  EXPECT_FALSE(providerOf(marked).isUnknown());
  EXPECT_EQ(NumberValue::apply(Number(1), {})->schema(ctx()), nullptr);
}

TEST_F(SimpleValuesTest, PowersGoThroughTheMathService) {
  EXPECT_EQ(Number(2).pow(Number(10), ctx()), Number(1024));
  // 2 to the 100th does not fit in 64 bits, so the result has to move to a big integer.
  EXPECT_TRUE(Number(2).pow(Number(100), ctx()).isBigInt());
  const Number half = Number::parse(std::string_view("0.5"));
  EXPECT_EQ(Number(4).pow(half, ctx()).toString(), "2.0");
  EXPECT_EQ(Number::parse(std::string_view("1.5")).pow(Number(2), ctx()).toString(), "2.25");
  EXPECT_EQ(Number(4).pow(Number::parse(std::string_view("-0.5")), ctx()).toString(), "0.5");
  try {
    Number(2).pow(Number(100000000), ctx());
    ADD_FAILURE();
  } catch (const platform::ArithmeticError& e) {
    EXPECT_STREQ(e.what(), "Unable to resolve the pow of 2 ^ 100000000");
  }
  // Without a math context a negative whole exponent is refused; the same power under decimal128
  // below gives 0.5.
  EXPECT_THROW(Number(2).pow(Number(-1), ctx()), platform::ArithmeticError);
  // Results beyond the size limit fail before they are computed.
  EXPECT_THROW(Number(10).pow(Number(99999999), ctx()), platform::ArithmeticError);
  // Under a context.
  EXPECT_EQ(DefaultMathService::instance()->pow(Number(2), Number(-1), platform::MathContext::decimal128()).toString(), "0.5");
}

TEST_F(SimpleValuesTest, RangesRunInclusively) {
  // Drains the iterator into text, so the expected lists also fix how the numbers are written.
  auto run = [](const RangeRef& range) {
    std::vector<std::string> out;
    IteratorRef<Number> it = range->toIterator();
    while (it->hasNext()) out.push_back(it->next().toString());
    return out;
  };
  EXPECT_EQ(run(CVRange::inclusiveRange(Number(1), Number(4))), (std::vector<std::string>{"1", "2", "3", "4"}));
  // The bounds choose the direction: an end below the start gives a step of -1, and equal bounds
  // give the one number.
  EXPECT_EQ(run(CVRange::inclusiveRange(Number(0), Number(-2))), (std::vector<std::string>{"0", "-1", "-2"}));
  EXPECT_EQ(run(CVRange::inclusiveRange(Number(5), Number(5))), (std::vector<std::string>{"5"}));
  // Steps are counted from the start, and the end appears only if a step lands on it: after 1.5
  // comes 2.5, which is past 2.
  EXPECT_EQ(run(CVRange::inclusiveRange(Number::parse(std::string_view("0.5")), Number(2))),
            (std::vector<std::string>{"0.5", "1.5"}));
  EXPECT_EQ(run(CVRange::inclusiveRange(Number(2), Number::parse(std::string_view("0.5")))),
            (std::vector<std::string>{"2", "1"}));
  EXPECT_EQ(CVRange::inclusiveRange(Number(-2), Number(2))->toString(), "CVRange(-2,2,1)");
  EXPECT_EQ(CVRange::inclusiveRange(Number(3), Number(1))->toString(), "CVRange(3,1,-1)");
  const ValueRef range = makeRef<const RangeValue>(CVRange::inclusiveRange(Number(1), Number(3)));
  EXPECT_EQ(range->materialize(ctx()), range);
}

TEST_F(SimpleValuesTest, Patterns) {
  const ValueRef numberType = makeRef<const DefaultTypeValue>(RuntimeTypes::ref(TypeKind::Number));
  EXPECT_TRUE(TypePattern(numberType).matches(num(1), ctx()));
  EXPECT_FALSE(TypePattern(numberType).matches(str("1"), ctx()));
  // The number and the text "1" match through coercion, while an object is simply no match and
  // does not throw.
  EXPECT_TRUE(LiteralPattern(num(1)).matches(str("1"), ctx()));
  EXPECT_FALSE(LiteralPattern(num(1)).matches(object({}), ctx()));
  const ValueRef aPlus = RegexValue::apply(u"a+");
  EXPECT_TRUE(RegexPattern(aPlus).matches(str("aaa"), ctx()));
  // The expression has to match the whole text; finding "aaa" inside "baaa" is not enough.
  EXPECT_FALSE(RegexPattern(aPlus).matches(str("baaa"), ctx()));
  EXPECT_TRUE(RegexPattern(RegexValue::apply(u"1+")).matches(num(11), ctx()));
  // A number is read as text first, but an array has no such reading, so this pattern throws where
  // the others answer false.
  EXPECT_THROW(RegexPattern(aPlus).matches(array({}), ctx()), core::UnsupportedTypeCoercionException);
  EXPECT_TRUE(ArrayPattern::instance().matches(array({num(1)}), ctx()));
  // ArrayPattern and ObjectPattern want at least one element; the empty ones have patterns of
  // their own, and an empty string is no empty array.
  EXPECT_FALSE(ArrayPattern::instance().matches(array({}), ctx()));
  EXPECT_TRUE(EmptyArrayPattern::instance().matches(array({}), ctx()));
  EXPECT_FALSE(EmptyArrayPattern::instance().matches(str(""), ctx()));
  EXPECT_TRUE(ObjectPattern::instance().matches(object({{"a", num(1)}}), ctx()));
  EXPECT_TRUE(EmptyObjectPattern::instance().matches(object({}), ctx()));
  EXPECT_FALSE(ObjectPattern::instance().matches(object({}), ctx()));
}

TEST_F(SimpleValuesTest, SchemaProvidersResolveOnce) {
  int resolutions = 0;
  class Counting final : public TypeSchemaResolver {
   public:
    explicit Counting(int& n) : n_(&n) {}
    SchemaRef resolve(EvaluationContext&) const override {
      ++*n_;
      return SchemaNames::EMPTY_SCHEMA();
    }

   private:
    // A pointer, so that the const resolve can still count. The caller's int must outlive the
    // resolver.
    int* n_;
  };
  const ValueRef typed = makeRef<const DefaultTypeValue>(RuntimeTypes::ref(TypeKind::String), LocationProvider(),
                                                         makeRef<const DefaultSchemaProvider>(makeRef<const Counting>(resolutions)));
  EXPECT_EQ(typed->schema(ctx()), SchemaNames::EMPTY_SCHEMA());
  // The second request has to be answered from the first one's result, which leaves the count at
  // 1.
  EXPECT_EQ(typed->schema(ctx()), SchemaNames::EMPTY_SCHEMA());
  EXPECT_EQ(resolutions, 1);
  EXPECT_EQ(makeRef<const DefaultTypeValue>(RuntimeTypes::ref(TypeKind::String))->schema(ctx()), nullptr);
}

}  // namespace
}  // namespace corvane::model
