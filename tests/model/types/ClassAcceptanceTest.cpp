/*
 * Crosses a table of types with a table of values and checks that the quick answer a type gives
 * for a value's class, acceptsClass, does not contradict the full test, accepts. The quick answer
 * is an optional: when it is empty, the class alone does not decide and the value itself has to be
 * tested. The first pass compares both answers wherever the quick one exists. The second pass
 * demands that it exists for common operand classes, because the first would also be content with
 * a type that answered nothing.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TypeTestSupport.h"
#include "model/structure/AppendedCharSequence.h"
#include "model/structure/Schema.h"
#include "model/structure/SliceCharSequence.h"
#include "model/types/ArrayType.h"
#include "model/types/ExtendedType.h"
#include "model/types/ObjectType.h"
#include "model/types/UnionType.h"
#include "model/values/CVRange.h"
#include "model/values/RangeValue.h"
#include "model/values/TemporalValues.h"
#include "model/values/TypeValue.h"

namespace corvane::model {
namespace {

using testing::TypeBuilders;

class ClassAcceptanceTest : public testing::ValueTest {
 protected:
  static SchemaRef schemaOf(const char* name, ValueRef value) {
    return SchemaNames::apply({SchemaProperty(str(name), std::move(value))});
  }
  // Wraps the given text structure as it is, so the slice and the appended text meet the types
  // inside a CharSequenceValue, next to the texts built by str.
  static ValueRef text(TextRef t) { return makeRef<const CharSequenceValue>(std::move(t)); }
};

// Every parameter type of the ++ overloads and their neighbours, against operands of every kind:
// where a type answers for the operand's class, it answers what accepts answers for the operand.
TEST_F(ClassAcceptanceTest, AClassAnswerIsWhatAcceptsAnswersForEveryValueOfTheClass) {
  // The name is more than a trace label: the second pass picks its types by comparing these
  // strings, so renaming an entry there silently drops it from that check.
  struct NamedType {
    const char* name;
    TypeRef type;
  };
  const TypeRef string = RuntimeTypes::ref(TypeKind::String);
  const std::vector<NamedType> types = {
      {"Any", TypeBuilders::any()},
      {"Nothing", NothingType::instance().self()},
      {"String", string},
      {"Number", RuntimeTypes::ref(TypeKind::Number)},
      {"Boolean", RuntimeTypes::ref(TypeKind::Boolean)},
      {"Array", RuntimeTypes::ref(TypeKind::Array)},
      {"Array<String>", makeRef<const ArrayType>(TypeBuilders::tv(string))},
      {"Object", RuntimeTypes::ref(TypeKind::Object)},
      {"{}", makeRef<const ObjectType>(FieldTypes{}, true)},
      {"{||}", makeRef<const ObjectType>(FieldTypes{}, false)},
      {"{a: String}", makeRef<const ObjectType>(FieldTypes{TypeBuilders::field(u"a", string)}, true)},
      {"Date", RuntimeTypes::ref(TypeKind::LocalDate)},
      {"LocalTime", RuntimeTypes::ref(TypeKind::LocalTime)},
      {"Time", RuntimeTypes::ref(TypeKind::Time)},
      {"TimeZone", RuntimeTypes::ref(TypeKind::TimeZone)},
      {"LocalDateTime", RuntimeTypes::ref(TypeKind::LocalDateTime)},
      {"Range", RuntimeTypes::ref(TypeKind::Range)},
      {"\"a\"", makeRef<const StringType>(std::u16string(u"a"))},
      {"1", makeRef<const NumberType>(Number(1))},
      {"true", makeRef<const BooleanType>(true)},
      {"String {format}", string->withSchema(schemaOf("format", str("x")))},
      {"String | Number", UnionType::of({string, RuntimeTypes::ref(TypeKind::Number)})},
      {"Null", RuntimeTypes::ref(TypeKind::Null)},
  };
  struct NamedValue {
    const char* name;
    ValueRef value;
  };
  TextRef appended = AppendedCharSequence::append(StringCharSequence::make(u"ab"), StringCharSequence::make(u"c"));
  // A null result would otherwise be wrapped in the table below, so the test ends here instead.
  ASSERT_TRUE(appended);
  // Several entries share a kind but differ in content, such as the objects with a text, with a
  // number and with no field. If a type accepts one and refuses another of the same class, either
  // fixed answer for that class fails in one of the pairs.
  const std::vector<NamedValue> values = {
      {"text", str("a")},
      {"empty text", str("")},
      {"text with a schema", makeRef<const StringValue>(StringCharSequence::make(u"a"), LocationProvider(),
                                                        schemaOf("format", str("x")))},
      {"slice", text(SliceCharSequence::concat(StringCharSequence::make(u"a"), StringCharSequence::make(u"b")))},
      {"appended text", text(appended)},
      {"whole number", num(1)},
      {"decimal", dec("1.5")},
      {"number with a schema", makeRef<const NumberValue>(Number(5), LocationProvider(), schemaOf("format", str("#.00")))},
      {"boolean", boolean(true)},
      {"null", null()},
      {"array", array({num(1)})},
      {"empty array", array({})},
      {"object", object({{"a", str("x")}})},
      {"object with a number", object({{"a", num(1)}})},
      {"empty object", object({})},
      {"key", key("k")},
      {"date", makeRef<const LocalDateValue>(platform::LocalDate::of(2020, 1, 1))},
      {"local time", makeRef<const LocalTimeValue>(platform::LocalTime::of(10, 0, 0, 0))},
      {"zone", makeRef<const TimeZoneValue>(platform::ZoneId::of(std::string_view("Z")))},
      {"range", makeRef<const RangeValue>(CVRange::inclusiveRange(Number(1), Number(3)))},
      {"type", TypeBuilders::tv(string)},
  };
  for (const NamedType& t : types) {
    for (const NamedValue& v : values) {
      SCOPED_TRACE(std::string(t.name) + " and " + v.name);
      const std::optional<bool> byClass = t.type->acceptsClass(v.value->valueKind());
      // An empty optional is a valid outcome for a pair and is skipped; the full test is then the
      // sole source of the answer.
      if (byClass) {
        EXPECT_EQ(*byClass, t.type->accepts(*v.value, ctx()));
      }
    }
  }

  // The classes the operands of text and number joins have are answered without the values.
  for (const ValueRef& v : {str("a"), text(appended), num(1), dec("1.5"), boolean(false), array({})}) {
    for (const NamedType& t : types) {
      const std::string name = t.name;
      if (name == "Any" || name == "String" || name == "Number" || name == "Date" || name == "LocalTime" ||
          name == "Time" || name == "TimeZone" || name == "LocalDateTime" || name == "Array" || name == "Object") {
        // Presence is enough here, since the first pass has already compared the answers for these
        // classes with accepts.
        EXPECT_TRUE(t.type->acceptsClass(v->valueKind()).has_value()) << name;
      }
    }
  }
  // A value of kind Other tells String nothing, so it must leave the decision to accepts, while
  // Any can still say yes without seeing the value.
  EXPECT_FALSE(string->acceptsClass(ValueKind::Other).has_value());
  EXPECT_EQ(TypeBuilders::any()->acceptsClass(ValueKind::Other), std::optional<bool>(true));
}

}  // namespace
}  // namespace corvane::model
