// The non-throwing try of the coercers: a refused try makes no error and no allocation, and it
// answers absent exactly where coerce raises a coercion error.

#include <gtest/gtest.h>

#include <functional>

#include "CoercionFixture.h"
#include "support/counting/CountingHooks.h"
#include "core/exception/UnsupportedTypeCoercionException.h"
#include "core/exception/ValueContentExceptions.h"
#include "model/types/KeyType.h"
#include "model/types/UnionType.h"
#include "model/values/coercion/CompositeCoercers.h"
#include "model/values/coercion/NumberCoercer.h"

namespace corvane::model {
namespace {

// Adds a check that a refused try costs nothing, measured with the allocation and throw counters
// of CountingScope.
class TryCoercionTest : public testing::CoercionTest {
 protected:
  // The try of the type on the value, repeated, counted: no allocation, no throw, and absent.
  void expectQuietRefusal(const std::function<std::optional<ValueRef>()>& attempt, const char* what) {
    // This first call runs outside the counted scope, so one-time setup is not charged to the
    // hundred calls that follow.
    EXPECT_FALSE(attempt()) << what;  // warms up what is made once
    // Results are gathered in plain locals and asserted after the scope closes, so nothing the
    // assertions allocate can enter the counts.
    bool anyPresent = false;
    std::size_t allocated = 0, thrown = 0;
    {
      testing::CountingScope counted;
      // The |= on bool does not short-circuit, so the attempt runs a hundred times even after one
      // returns a value. A cost that shows up on just some of the calls still makes the total
      // nonzero.
      for (int i = 0; i < 100; ++i) anyPresent |= attempt().has_value();
      allocated = counted.allocations();
      thrown = counted.throws();
    }
    EXPECT_FALSE(anyPresent) << what;
    EXPECT_EQ(allocated, 0u) << what;
    EXPECT_EQ(thrown, 0u) << what;
  }
};

// Control for the zero counts expected elsewhere: if the hooks were not active, those tests would
// pass without proving anything, but this one would fail.
TEST_F(TryCoercionTest, TheCountersSeeAThrowAndItsAllocations) {
  std::size_t thrown = 0, allocated = 0;
  {
    testing::CountingScope counted;
    try {
      throw std::runtime_error("counted");
    } catch (const std::exception&) {
    }
    // Read after the handler has finished but while the scope is still open, so the whole throw
    // and catch is covered.
    thrown = counted.throws();
    allocated = counted.allocations();
  }
  EXPECT_EQ(thrown, 1u);
  // A lower bound, since how many allocations a throw makes depends on the standard library.
  EXPECT_GE(allocated, 1u);
}

TEST_F(TryCoercionTest, ARefusedTryAllocatesAndThrowsNothing) {
  struct Case {
    TypeKind target;
    ValueRef value;
    const char* what;
  };
  // The values are built here, before any counting starts, so making them does not count against
  // the coercers.
  const Case cases[] = {
      {TypeKind::Number, str("forty-two"), "non-numeric text to Number"},
      {TypeKind::Number, str("1.2.3"), "two points to Number"},
      {TypeKind::Number, str("1e"), "no exponent digits to Number"},
      {TypeKind::Number, str("\u0661"), "Arabic-Indic digit to Number"},
      {TypeKind::Number, str(""), "empty text to Number"},
      {TypeKind::Number, boolean(true), "Boolean to Number"},
      {TypeKind::Number, object({}), "Object to Number"},
      {TypeKind::Boolean, str("maybe"), "text to Boolean"},
      {TypeKind::Boolean, num(1), "Number to Boolean"},
      {TypeKind::String, array({}), "Array to String"},
      {TypeKind::Null, num(1), "Number to Null"},
      {TypeKind::DateTime, boolean(true), "Boolean to DateTime"},
      {TypeKind::LocalDate, num(1), "Number to Date"},
      {TypeKind::LocalDate, str("2024-02-30"), "impossible date text to Date"},
      {TypeKind::DateTime, str("later"), "text to DateTime"},
      {TypeKind::LocalTime, str("noon"), "text to LocalTime"},
      {TypeKind::Period, str("soon"), "text to Period"},
      {TypeKind::TimeZone, num(1), "Number to TimeZone"},
      {TypeKind::Period, num(1), "Number to Period"},
      {TypeKind::Binary, boolean(true), "Boolean to Binary"},
      {TypeKind::Range, num(1), "Number to Range"},
      {TypeKind::Regex, num(1), "Number to Regex"},
      {TypeKind::Uri, num(1), "Number to Uri"},
      {TypeKind::Name, num(1), "Number to Name"},
      {TypeKind::Key, object({}), "Object to Key"},
      {TypeKind::KeyValuePair, num(1), "Number to KeyValuePair"},
      {TypeKind::Object, num(1), "Number to Object"},
      {TypeKind::Array, num(1), "Number to Array"},
      {TypeKind::Function, num(1), "Number to Function"},
  };
  for (const Case& c : cases) {
    const Type& type = RuntimeTypes::get(c.target);
    // Wrapping the lambda in std::function happens before expectQuietRefusal opens its scope, so
    // the wrapper cannot add to the count. Both entry points, tryCoerce and coerceMaybe, have to
    // refuse quietly.
    expectQuietRefusal([&] { return type.tryCoerce(c.value, ctx()); }, c.what);
    expectQuietRefusal([&] { return type.coerceMaybe(c.value, ctx()); }, c.what);
  }

  // A literal that differs, and a union whose members all refuse.
  const NumberCoercer five(Number(5));
  // The text 6 reads as a number, so this refusal comes from the mismatch with the literal 5 and
  // not from parsing.
  const ValueRef six = str("6");
  expectQuietRefusal([&] { return five.tryCoerce(six, nullptr, *six, ctx()); }, "6 to the literal 5");
  const UnionValueCoercer booleanOrNumber(TypeMembers::of({RuntimeTypes::get(TypeKind::Boolean).self(), RuntimeTypes::get(TypeKind::Number).self()}));
  const ValueRef members = object({});
  // An object suits neither Boolean nor Number, so the union has to try and drop both members
  // without building an error for either.
  expectQuietRefusal([&] { return booleanOrNumber.tryCoerce(members, nullptr, *members, ctx()); },
                     "Object to Boolean | Number");
}

TEST_F(TryCoercionTest, ADissimilarPairAllocatesAndThrowsNothing) {
  struct Case {
    ValueRef left;
    ValueRef right;
  };
  const Case cases[] = {{boolean(true), num(1)}, {num(1), boolean(true)}, {object({}), num(1)}, {null(), num(0)}};
  for (const Case& c : cases) {
    // Doubles as the warm-up call before the counted loop.
    EXPECT_FALSE(c.left->isSimilarTo(*c.right, ctx()));
    bool anySimilar = false;
    std::size_t allocated = 0, thrown = 0;
    {
      testing::CountingScope counted;
      for (int i = 0; i < 100; ++i) anySimilar |= c.left->isSimilarTo(*c.right, ctx());
      allocated = counted.allocations();
      thrown = counted.throws();
    }
    EXPECT_FALSE(anySimilar);
    EXPECT_EQ(allocated, 0u);
    EXPECT_EQ(thrown, 0u);
  }
  // Similarity still coerces either way.
  EXPECT_TRUE(num(1)->isSimilarTo(*str("1"), ctx()));
  // The same pair as above with the sides swapped: the text is read as a number whichever side it
  // stands on.
  EXPECT_TRUE(str("1")->isSimilarTo(*num(1), ctx()));
  // An unreadable text makes the pair dissimilar instead of raising, unlike compareTo, which
  // throws for the same two values in the last test.
  EXPECT_FALSE(num(1)->isSimilarTo(*str("one"), ctx()));
  EXPECT_TRUE(boolean(true)->isSimilarTo(*str("TRUE"), ctx()));
}

// The try answers absent exactly where coerce raises a coercion error, and otherwise what coerce
// answers or raises.
TEST_F(TryCoercionTest, TheTryAgreesWithCoerce) {
  struct Case {
    TypeRef target;
    ValueRef value;
  };
  const TypeRef number = RuntimeTypes::get(TypeKind::Number).self();
  const TypeRef literalFive = makeRef<const NumberType>(Number(5));
  const TypeRef literalAbc = makeRef<const StringType>(std::u16string(u"abc"));
  const TypeRef union_ = makeRef<const UnionType>(TypeMembers::of({RuntimeTypes::get(TypeKind::Boolean).self(), number}));
  // Accepted and refused inputs are mixed on purpose for each kind of target. With the literal 5,
  // for example, "5" must give a value on both routes, while "6" and true must be absent from the
  // try.
  const Case cases[] = {
      {number, str("42")},
      {number, str("1.5")},
      {number, str("abc")},
      {number, str("")},
      {number, key("7")},
      {number, key("x")},
      {number, boolean(true)},
      {typed(NumberType::instance(), {{"format", "#"}}), str("12abc")},
      {typed(NumberType::instance(), {{"format", "#"}}), str("abc")},  // not a coercion error
      {typed(NumberType::instance(), {{"unit", "weeks"}}), dateTime("2024-01-01T00:00:00Z")},
      {literalFive, str("5")},
      {literalFive, str("6")},
      {literalFive, boolean(true)},
      {literalAbc, str("abc")},
      {literalAbc, num(1)},
      {RuntimeTypes::get(TypeKind::Boolean).self(), str("False")},
      {RuntimeTypes::get(TypeKind::Boolean).self(), str(" true")},
      {RuntimeTypes::get(TypeKind::String).self(), num(2)},
      {RuntimeTypes::get(TypeKind::String).self(), object({})},
      {RuntimeTypes::get(TypeKind::LocalDate).self(), str("2024-03-15")},
      {RuntimeTypes::get(TypeKind::LocalDate).self(), str("2024-02-30")},
      {typed(RuntimeTypes::get(TypeKind::LocalDate), {{"format", "dd/MM/uuuu"}}), str("15/03/2024")},
      {typed(RuntimeTypes::get(TypeKind::LocalDate), {{"format", "dd/MM/uuuu"}}), str("2024-03-15")},
      {RuntimeTypes::get(TypeKind::DateTime).self(), str("2024-03-15T10:15:30Z")},
      {RuntimeTypes::get(TypeKind::DateTime).self(), str("later")},
      {RuntimeTypes::get(TypeKind::Period).self(), str("P1D")},
      {RuntimeTypes::get(TypeKind::Period).self(), str("soon")},
      {RuntimeTypes::get(TypeKind::TimeZone).self(), str("Z")},
      {RuntimeTypes::get(TypeKind::TimeZone).self(), str("Mars/Olympus")},
      {RuntimeTypes::get(TypeKind::Key).self(), num(3)},
      {RuntimeTypes::get(TypeKind::Uri).self(), str("http://a/b")},
      {RuntimeTypes::get(TypeKind::Array).self(), str("x")},
      {union_, str("true")},
      {union_, str("12")},
      {union_, str("neither")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target->toStringWithSchema(ctx()) + " <- " + c.value->toString());
    std::optional<ValueRef> coerced;
    std::string coerceError;
    // Kept apart from coerceError, which stays empty for a coercion error. The comparison of the
    // two error strings below then demands that tryCoerce throws nothing in that case.
    bool coercionError = false;
    try {
      coerced = c.target->coerce(c.value, ctx());
    } catch (const core::UnsupportedTypeCoercionException&) {
      coercionError = true;
    } catch (const std::exception& e) {
      // The exception is caught by reference, so typeid gives the class actually thrown and not
      // std::exception.
      coerceError = typeid(e).name();
    }
    std::optional<ValueRef> tried;
    std::string tryError;
    try {
      tried = c.target->tryCoerce(c.value, ctx());
    } catch (const std::exception& e) {
      tryError = typeid(e).name();
    }
    // Any error other than a coercion error must escape tryCoerce too, with the same dynamic type.
    EXPECT_EQ(tryError, coerceError);
    EXPECT_EQ(tried.has_value(), coerced.has_value());
    // A failed EXPECT does not stop the test, so this guard keeps an empty optional from being
    // dereferenced after a mismatch.
    if (tried && coerced) {
      EXPECT_TRUE((*tried)->equals(**coerced, ctx()));
    }
    if (coercionError) {
      EXPECT_FALSE(tried);
    }
    // coerceMaybe answers absent for every runtime error.
    EXPECT_EQ(c.target->coerceMaybe(c.value, ctx()).has_value(), coerced.has_value());
  }
}

TEST_F(TryCoercionTest, ComparingANumberWithAnUnreadableTextStillRaises) {
  // Shows that the text is compared as a number: 2 is below 10, giving -1, whereas in text order
  // "2" would come after "10".
  EXPECT_EQ(num(2)->compareTo(*str("10"), ctx()), Number(-1));
  // Ordering has no absent answer to fall back on, so a text that is no number surfaces as an
  // exception.
  EXPECT_EQ(failure<core::InvalidNumberException>([&] { num(1)->compareTo(*str("one"), ctx()); }),
            "Cannot coerce String (one) to Number");
  EXPECT_EQ(failure<core::UnsupportedTypeCoercionException>([&] { num(1)->compareTo(*boolean(true), ctx()); }),
            "Cannot coerce Boolean (true) to Number");
}

}  // namespace
}  // namespace corvane::model
