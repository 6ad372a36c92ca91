/*
 * Checks the coercers that convert little or nothing: Boolean, Any, Nothing, Null, Type, Schema,
 * SchemaProperty and Function, plus the coerceMaybe they share. Some tests go through a type's
 * coerce and others call the coercer directly, because a type can settle a value itself before its
 * coercer is asked. Results are compared by address where the same object must come back, and by
 * evaluating them where a new value or a view is expected. Refusals are compared as whole
 * messages, so their wording is part of what is tested.
 */
#include <gtest/gtest.h>

#include <new>

#include "core/exception/UnsupportedTypeCoercionException.h"
#include "core/exception/ValueContentExceptions.h"
#include "model/types/FunctionType.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/TypeCoercers.h"
#include "model/values/FunctionValue.h"
#include "model/values/TypeValue.h"
#include "model/values/coercion/SimpleCoercers.h"
#include "model/values/wrappers/DelegateValues.h"
#include "CoercionFixture.h"
#include "model/types/Types.h"
#include "model/values/NameValue.h"
#include "parser/exception/CorvRuntimeException.h"

namespace corvane::model {
namespace {

using testing::CoercionTest;

// A function value without parameters that serves for its identity alone: the function test
// compares addresses and does not call it, so the null results below are filler.
class Constant final : public BaseFunctionValue {
 public:
  parser::LocationRef location() const override { return parser::UnknownLocation::ref(); }
  std::int32_t maxParams() const override { return 0; }
  std::int32_t minParams() const override { return 0; }
  const std::vector<FunctionParameter>& parameters() const override {
    // The method returns a reference, so the empty list has to outlive the call; a function-local
    // static does.
    static const std::vector<FunctionParameter> none;
    return none;
  }
  ValueRef doCall(const Arguments&, EvaluationContext&) const override { return NullValue::instance(); }
  ValueRef doCallInline(const Arguments&, EvaluationContext&) const override { return NullValue::instance(); }
};

// The supplier hands back the very object it was given, so a coercer that unwraps any number of
// layers can be checked by address. Capturing the reference by copy keeps the value alive as long
// as the wrapper.
ValueRef lazy(ValueRef value) {
  return makeRef<const LazyValue>([value] { return value; }, LocationProvider());
}

class SimpleCoercersTest : public CoercionTest {
 protected:
  const Type& boolean = BooleanType::instance();
};

TEST_F(SimpleCoercersTest, TheTypeHandsOnlyForeignValuesToItsCoercer) {
  const ValueRef yes = BooleanValue::apply(true);
  // A value that already has the type comes back as the same object, not as an equal one.
  EXPECT_EQ(boolean.coerce(yes, ctx()).get(), yes.get());
  const ValueRef coerced = boolean.coerce(str("TRUE"), ctx());
  EXPECT_TRUE(coerced->evaluate(ctx()).as<bool>());
  // A type with a schema views an accepted value with its schema; nothing is converted.
  const ValueRef viewed = typed(boolean, {{"mode", "x"}})->coerce(yes, ctx());
  EXPECT_TRUE(viewed->evaluate(ctx()).as<bool>());
  ASSERT_TRUE(viewed->schema(ctx()));
  EXPECT_EQ(viewed->schema(ctx())->mode(ctx()), u"x");
}

TEST_F(SimpleCoercersTest, BooleansFromTextsKeysAndNames) {
  struct Case {
    ValueRef value;
    bool expected;
  };
  // Letter case does not matter, and a key or a name is read like a string of the same text.
  for (const Case& c : {Case{str("true"), true}, Case{str("TRUE"), true}, Case{str("False"), false},
                        Case{key("false"), false}, Case{makeRef<const NameValue>(QualifiedName("tRuE")), true}}) {
    EXPECT_EQ(boolean.coerce(c.value, ctx())->evaluate(ctx()).as<bool>(), c.expected) << c.value->toString();
  }
  // The whole text has to match: a leading blank is not trimmed, an empty text does not count as
  // false, and a longer word that starts with true is refused.
  for (const char* bad : {" true", "yes", "", "truee"}) {
    EXPECT_THROW(boolean.coerce(str(bad), ctx()), core::InvalidBooleanException) << bad;
  }
  EXPECT_EQ(failure([&] { boolean.coerce(str("yes"), ctx()); }), "Cannot coerce String (yes) to Boolean");
  EXPECT_EQ(failure([&] { boolean.coerce(num(1), ctx()); }), "Cannot coerce Number (1) to Boolean");
  testing::QuietMessages quiet;
  // The same refusal as above, now without the value. The quiet object stays in force until the
  // test ends, so checks that expect the value in parentheses must come before it.
  EXPECT_EQ(failure([&] { boolean.coerce(num(1), ctx()); }), "Cannot coerce Number to Boolean");
}

TEST_F(SimpleCoercersTest, BooleanLiteralTypesRefuseTheOtherValue) {
  const auto trueType = makeRef<const BooleanType>(true);
  EXPECT_TRUE(trueType->coerce(str("true"), ctx())->evaluate(ctx()).as<bool>());
  // The text is readable as a Boolean and is still refused, with the exception reserved for
  // literal targets.
  EXPECT_THROW(trueType->coerce(str("false"), ctx()), core::UnsupportedTypeCoercionToLiteralException);
  // Being a Boolean is not enough for a literal type, so even a ready value is checked. The
  // message names the literal as the target and ends in a period, unlike the plain refusals.
  EXPECT_EQ(failure([&] { trueType->coerce(BooleanValue::apply(false), ctx()); }), "Cannot coerce Boolean (false) to true.");
  EXPECT_EQ(failure([&] { trueType->coerce(num(1), ctx()); }), "Cannot coerce Number (1) to true.");
}

TEST_F(SimpleCoercersTest, TheResultTakesTheCallersPlaceAndTheTargetSchema) {
  const ValueRef place = str("somewhere");
  const SchemaRef s = schema({{"mode", "m"}});
  // Calling the coercer itself lets the test hand over schema and location as arguments; the
  // location comes from a value other than the source.
  const ValueRef coerced = TypeCoercers::coercerFor(CoercerKind::Boolean, boolean, ctx())->coerce(str("true"), s, *place, ctx());
  EXPECT_EQ(coerced->schema(ctx()).get(), s.get());
  EXPECT_EQ(coerced->location().get(), place->location().get());
}

TEST_F(SimpleCoercersTest, AnyNothingAndNull) {
  const ValueRef value = num(3);
  // Without a schema there is nothing to add and the source itself comes back. With one, as below,
  // the result is a view that carries the schema and still holds 3.
  EXPECT_EQ(AnyValueCoercer::instance()->coerce(value, nullptr, *value, ctx()).get(), value.get());
  const SchemaRef s = schema({{"unit", "x"}});
  const ValueRef viewed = AnyValueCoercer::instance()->coerce(value, s, *value, ctx());
  EXPECT_EQ(viewed->schema(ctx())->unit(ctx()), u"x");
  EXPECT_EQ(numberOf(viewed), Number(3));

  // Nothing refuses even null.
  EXPECT_EQ(failure([&] { NothingType::instance().coerce(null(), ctx()); }), "Cannot coerce Null (null) to Nothing");
  // The schema passed in is printed as part of the target, and the Null coercer below does the
  // same.
  EXPECT_EQ(failure([&] { NothingValueCoercer::instance()->coerce(value, s, *value, ctx()); }),
            "Cannot coerce Number (3) to Nothing { unit: x }");
  EXPECT_FALSE(NothingType::instance().coerceMaybe(value, ctx()));

  // An accepted null still takes the schema: the result evaluates to absent content and carries
  // the same schema object.
  const ValueRef nullWithSchema = NullValueCoercer::instance()->coerce(null(), s, *value, ctx());
  EXPECT_TRUE(nullWithSchema->evaluate(ctx()).isAbsent());
  EXPECT_EQ(nullWithSchema->schema(ctx()).get(), s.get());
  EXPECT_EQ(failure([&] { NullValueCoercer::instance()->coerce(value, s, *value, ctx()); }),
            "Cannot coerce Number (3) to Null { unit: x }");
  EXPECT_FALSE(NullType::instance().coerceMaybe(str("a"), ctx()));
}

TEST_F(SimpleCoercersTest, TypesSchemasAndSchemaProperties) {
  const ValueRef typeValue = Types::typeValue(NumberType::instance().self());
  const SchemaRef s = schema({{"format", "#"}});
  const ValueRef coerced = TypeCoercer::instance()->coerce(typeValue, s, *typeValue, ctx());
  EXPECT_EQ(coerced->evaluate(ctx()).as<TypeRef>().get(), &NumberType::instance());
  EXPECT_EQ(coerced->schema(ctx()).get(), s.get());
  // Here the schema stays out of the target's name, although the same s was passed.
  EXPECT_EQ(failure([&] { TypeCoercer::instance()->coerce(num(1), s, *typeValue, ctx()); }),
            "Cannot coerce Number (1) to Type");

  // Every value has a schema to give, also one without any.
  const ValueRef bare = SchemaCoercer::instance()->coerce(num(1), s, *typeValue, ctx());
  EXPECT_TRUE(bare->evaluate(ctx()).as<SchemaRef>()->properties(ctx()).empty());
  // The content is an empty schema rather than a null one, and s goes on the result instead of
  // being mixed into that content.
  EXPECT_EQ(bare->schema(ctx()).get(), s.get());
  // Now s belongs to the source, so it becomes the content of the result.
  const ValueRef withOwn = SchemaCoercer::instance()->coerce(NumberValue::apply(Number(1), {}, s), nullptr, *typeValue, ctx());
  EXPECT_EQ(withOwn->evaluate(ctx()).as<SchemaRef>().get(), s.get());

  const ValueRef property = makeRef<const SchemaPropertyValue>(SchemaProperty(str("a"), num(1)));
  EXPECT_EQ(SchemaPropertyCoercer::instance()->coerce(property, nullptr, *property, ctx()).get(), property.get());
  EXPECT_EQ(failure([&] { SchemaPropertyCoercer::instance()->coerce(num(1), nullptr, *property, ctx()); }),
            "Cannot coerce Number (1) to SchemaProperty");
}

TEST_F(SimpleCoercersTest, FunctionsAreFoundInsideWrappers) {
  const ValueRef function = makeRef<const Constant>();
  const ValueCoercerRef& coercer = FunctionValueCoercer::instance();
  EXPECT_EQ(coercer->coerce(function, nullptr, *function, ctx()).get(), function.get());
  // Both lazy layers are peeled off, so the caller receives the function and not a wrapper around
  // it.
  EXPECT_EQ(coercer->coerce(lazy(lazy(function)), nullptr, *function, ctx()).get(), function.get());
  // The refusal names the innermost value reached.
  EXPECT_EQ(failure([&] { coercer->coerce(lazy(lazy(num(4))), nullptr, *function, ctx()); }),
            "Cannot coerce Number (4) to Function");
  EXPECT_EQ(FunctionType::instance().coerce(lazy(function), ctx()).get(), function.get());
}

// A coercer whose conversion fails with a given error.
class Failing final : public ValueCoercer {
 public:
  explicit Failing(std::function<void()> raise) : raise_(std::move(raise)) {}
  ValueRef coerce(const ValueRef&, const SchemaRef&, const parser::LocationCapable&, EvaluationContext&) const override {
    // Expected to throw; the null below is reached only if the given function returns normally.
    raise_();
    return nullptr;
  }

 private:
  std::function<void()> raise_;
};

TEST_F(SimpleCoercersTest, CoerceMaybeAnswersAbsentForRuntimeErrorsOnly) {
  const ValueRef value = num(1);
  // Failing does not define coerceMaybe, so the inherited one runs and the test covers its error
  // handling rather than one coercer's.
  auto maybe = [&](std::function<void()> raise) {
    return makeRef<const Failing>(std::move(raise))->coerceMaybe(value, nullptr, *value, ctx());
  };
  EXPECT_FALSE(maybe([&] { throw core::InvalidNumberException(parser::UnknownLocation::ref(), "x"); }));
  EXPECT_FALSE(maybe([] { throw parser::CorvRuntimeException("other runtime error", parser::UnknownLocation::ref()); }));
  // Running out of memory, or out of time as below, says nothing about whether the value converts.
  // Both must pass through, since an absent answer would hide them.
  EXPECT_THROW(maybe([] { throw std::bad_alloc(); }), std::bad_alloc);
  EXPECT_THROW(maybe([] { throw core::ExecutionTimeOutException(parser::UnknownLocation::ref(), 2, 1); }),
               core::ExecutionTimeOutException);
  // A real coercer closes the test: a filled optional on success, an empty one for text it
  // refuses.
  const std::optional<ValueRef> converted = BooleanType::instance().coerceMaybe(str("true"), ctx());
  ASSERT_TRUE(converted);
  EXPECT_TRUE((*converted)->evaluate(ctx()).as<bool>());
  EXPECT_FALSE(BooleanType::instance().coerceMaybe(str("maybe"), ctx()));
}

}  // namespace
}  // namespace corvane::model
