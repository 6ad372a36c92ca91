/*
 * Runs the ==, !=, ~= and is operators on hand-built operands and checks the Boolean that comes
 * back. The fixture sends each operand pair through binary(), evaluates the result in the test's
 * context and hands the answer to table-driven checks. Rows of the == table are also run through
 * !=, so one expected answer serves both operators. Further checks compare the location a result
 * reports, and show that the type test takes a schema into account.
 */
#include "runtime/core/operator/equality/EqualityOperators.h"

#include "model/structure/QualifiedName.h"
#include "model/types/ExtendedType.h"
#include "model/structure/Schema.h"
#include "runtime/core/operator/OperatorTesting.h"

namespace corvane::testing {
namespace {

class EqualityOperatorsTest : public OperatorTest {
 protected:
  // The operator returns a value, not a bool, so it is evaluated in the test's context before the
  // Boolean is read out.
  bool truth(const model::ValueRef& v) { return v->evaluate(ctx()).as<bool>(); }
  bool eq(const model::ValueRef& a, const model::ValueRef& b) { return truth(binary(grammar::EqOpId, a, b)); }
  bool ne(const model::ValueRef& a, const model::ValueRef& b) { return truth(binary(grammar::NotEqOpId, a, b)); }
  bool similar(const model::ValueRef& a, const model::ValueRef& b) { return truth(binary(grammar::SimilarOpId, a, b)); }

  // A key in the namespace ns0 (the URI is not empty).
  static model::ValueRef nsKey(const char* name, const char* prefix = "ns0") {
    return makeRef<const model::MaterializedKeyValue>(
        model::QualifiedName(std::string_view(name), model::Namespace(core::toUtf16(prefix), u"http://ns0")));
  }
  // Takes whole key values instead of plain names, so a member's key can carry a namespace.
  // Members keep the order given, which matters because equality compares objects in order.
  static model::ValueRef objectOf(std::vector<std::pair<model::ValueRef, model::ValueRef>> members) {
    std::vector<model::KeyValuePair> pairs;
    for (auto& [k, v] : members) pairs.emplace_back(k, v);
    return model::ObjectValues::of(std::move(pairs));
  }
};

// One row of the == and ~= tables. The answer holds for left against right in that order and need
// not hold swapped: {a: 1} == {ns0#a: 1} is true, {ns0#a: 1} == {a: 1} is false.
struct EqualityCase {
  const char* name;
  model::ValueRef left;
  model::ValueRef right;
  bool equal;
};

TEST_F(EqualityOperatorsTest, EqualsAsksTheLeftOperandAndNotEqualsNegatesIt) {
  // Numbers compare by value, so 1 equals 1.0, but nothing is converted: 1 and '1' differ. Arrays
  // and objects need the same length and order. A left key without a namespace accepts a
  // namespaced right key, not the reverse. Date-times compare by instant: 11:00+01:00 is 10:00Z.
  const EqualityCase cases[] = {
      {"1 == 1.0", num(1), dec("1.0"), true},
      {"1.0 == 1.00", dec("1.0"), dec("1.00"), true},
      {"1 == '1'", num(1), str("1"), false},
      {"'1' == 1", str("1"), num(1), false},
      {"null == null", null(), null(), true},
      {"null == ''", null(), str(""), false},
      {"'' == null", str(""), null(), false},
      {"0 == null", num(0), null(), false},
      {"[] == null", array({}), null(), false},
      {"{} == null", object({}), null(), false},
      {"[1, 2] == [1, 2]", array({num(1), num(2)}), array({num(1), num(2)}), true},
      {"[1, 2] == [2, 1]", array({num(1), num(2)}), array({num(2), num(1)}), false},
      {"[1, 2] == [1, 2, 3]", array({num(1), num(2)}), array({num(1), num(2), num(3)}), false},
      {"[] == []", array({}), array({}), true},
      {"{a: 1, b: 2} == {a: 1, b: 2}", object({{"a", num(1)}, {"b", num(2)}}), object({{"a", num(1)}, {"b", num(2)}}),
       true},
      {"{a: 1, b: 2} == {b: 2, a: 1}", object({{"a", num(1)}, {"b", num(2)}}), object({{"b", num(2)}, {"a", num(1)}}),
       false},
      {"{a: 1} == {a: 1, a: 1}", object({{"a", num(1)}}), object({{"a", num(1)}, {"a", num(1)}}), false},
      {"{a: 1} == {ns0#a: 1}", object({{"a", num(1)}}), objectOf({{nsKey("a"), num(1)}}), true},
      {"{ns0#a: 1} == {a: 1}", objectOf({{nsKey("a"), num(1)}}), object({{"a", num(1)}}), false},
      {"same instant", dateTime("2020-01-01T10:00:00Z"), dateTime("2020-01-01T11:00:00+01:00"), true},
      {"LocalDateTime == DateTime", localDateTime("2020-01-01T10:00:00"), dateTime("2020-01-01T10:00:00Z"), false},
      {"DateTime == LocalDateTime", dateTime("2020-01-01T10:00:00Z"), localDateTime("2020-01-01T10:00:00"), false},
  };
  for (const EqualityCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(eq(c.left, c.right), c.equal);
    // Running != on the same row proves it is the exact negation, also for the key rows whose
    // answer depends on operand order.
    EXPECT_EQ(ne(c.left, c.right), !c.equal);
  }
}

TEST_F(EqualityOperatorsTest, NotEqualsResultsReportNoLocation) {
  const model::ValueRef equal = binary(grammar::EqOpId, num(1), num(1));
  // Compares pointers, so the result must carry the very location object the operator was made
  // with.
  EXPECT_EQ(equal->location().get(), at.get());
  const model::ValueRef unequal = binary(grammar::NotEqOpId, num(1), num(1));
  EXPECT_TRUE(isUnknown(unequal->location()));
}

TEST_F(EqualityOperatorsTest, SimilarityConvertsEitherWay) {
  // Conversion may go either way, and text that is no number, such as 'abc', yields false instead
  // of a failure. It also reaches into arrays and objects, where length and member order still
  // count.
  const EqualityCase cases[] = {
      {"1 ~= '1'", num(1), str("1"), true},
      {"'1' ~= 1", str("1"), num(1), true},
      {"'1.0' ~= 1", str("1.0"), num(1), true},
      {"'abc' ~= 1", str("abc"), num(1), false},
      {"null ~= null", null(), null(), true},
      {"[1, 2] ~= ['1', '2']", array({num(1), num(2)}), array({str("1"), str("2")}), true},
      {"[1, 2] ~= ['1']", array({num(1), num(2)}), array({str("1")}), false},
      {"[1, 2] ~= [2, 1]", array({num(1), num(2)}), array({num(2), num(1)}), false},
      {"{a: 1} ~= {a: '1'}", object({{"a", num(1)}}), object({{"a", str("1")}}), true},
      {"{a: 1, b: 2} ~= {b: 2, a: 1}", object({{"a", num(1)}, {"b", num(2)}}), object({{"b", num(2)}, {"a", num(1)}}),
       false},
      {"same instant", dateTime("2020-01-01T10:00:00Z"), dateTime("2020-01-01T11:00:00+01:00"), true},
  };
  for (const EqualityCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(similar(c.left, c.right), c.equal);
  }
  // Unlike !=, similarity keeps the operator's location.
  EXPECT_EQ(binary(grammar::SimilarOpId, num(1), str("1"))->location().get(), at.get());
}

TEST_F(EqualityOperatorsTest, IsAsksTheTypeWithoutConverting) {
  EXPECT_TRUE(truth(binary(grammar::IsOpId, num(1), type(model::TypeKind::Number))));
  EXPECT_TRUE(truth(binary(grammar::IsOpId, null(), type(model::TypeKind::Null))));
  // The text "1" would convert to a number under ~=, yet its type is String, so the answer is
  // false.
  EXPECT_FALSE(truth(binary(grammar::IsOpId, str("1"), type(model::TypeKind::Number))));
  EXPECT_TRUE(truth(binary(grammar::IsOpId, null(), type(model::TypeKind::Any))));
  EXPECT_TRUE(truth(binary(grammar::IsOpId, str("abc"), type(model::TypeKind::String))));
  const model::SchemaRef format = makeRef<const model::DefaultSchema>(
      std::vector<model::SchemaProperty>{model::SchemaProperty(str("format"), str("x"))});
  const model::ValueRef withFormat =
      model::Types::typeValue(model::RuntimeTypes::get(model::TypeKind::String).withSchema(format));
  // The plain String type accepts "abc" above. Adding a schema with format "x" to that type turns
  // the answer to false, so the kind alone does not decide.
  EXPECT_FALSE(truth(binary(grammar::IsOpId, str("abc"), withFormat)));
}

}  // namespace
}  // namespace corvane::testing
