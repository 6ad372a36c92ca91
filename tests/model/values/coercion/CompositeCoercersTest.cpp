/*
 * Checks how coercion to a union and to an intersection uses the member types. A union offers the
 * value to its members in order and keeps the first result, while an intersection feeds the result
 * of one member to the next and stops at the first failure. Most cases go through the type's own
 * coerce; the coercers are built directly where a test needs a hand-made member list, such as one
 * with a counting member or an empty one. Failure texts are checked both with the value shown and
 * without it.
 */
#include <gtest/gtest.h>

#include "CoercionFixture.h"
#include "core/exception/UnsupportedTypeCoercionException.h"
#include "model/types/Types.h"
#include "model/types/UnionType.h"
#include "model/values/TypeValue.h"
#include "model/values/coercion/CompositeCoercers.h"

namespace corvane::model {
namespace {

// A member that counts how often it is evaluated; it stands for the Number type.
class CountingMember final : public Value {
 public:
  Content evaluate(EvaluationContext&) const override {
    // Counted on each call with nothing cached, so a union that evaluated this member twice would
    // show 2.
    ++evaluations;
    return NumberType::instance().self();
  }
  TypeRef valueType(EvaluationContext&) const override { return RuntimeTypes::ref(TypeKind::Type); }
  Number compareTo(const Value&, EvaluationContext&) const override { return Number(0); }
  parser::LocationRef location() const override { return parser::UnknownLocation::ref(); }
  // Mutable because evaluate is const and the tests hold the member through a pointer to const.
  mutable int evaluations = 0;
};

class CompositeCoercersTest : public testing::CoercionTest {
 protected:
  static TypeRef boolean() { return BooleanType::instance().self(); }
  static TypeRef numberType() { return NumberType::instance().self(); }
  static TypeRef string() { return StringType::instance().self(); }
};

TEST_F(CompositeCoercersTest, TheFirstMemberThatConvertsWins) {
  const auto booleanOrNumber = UnionType::of({boolean(), numberType()});
  const ValueRef yes = booleanOrNumber->coerce(str("true"), ctx());
  EXPECT_TRUE(yes->evaluate(ctx()).as<bool>());
  // Boolean refuses "12", so the result can come only from the second member.
  const ValueRef twelve = booleanOrNumber->coerce(str("12"), ctx());
  EXPECT_EQ(numberOf(twelve), Number(12));
  // Accepted by a member: returned as it is, no coercer runs.
  const ValueRef text = str("12");
  // The pointers are compared, not the contents: Number comes first and could convert "12", yet
  // the very same text value must come back because String already accepts it.
  EXPECT_EQ(UnionType::of({numberType(), string()})->coerce(text, ctx()).get(), text.get());
}

TEST_F(CompositeCoercersTest, MembersUseTheirOwnSchemasAndAnyFailureIsSkipped) {
  // An invalid number pattern is not a coercion error; the member is skipped all the same.
  const ValueRef badPattern = makeRef<const DefaultTypeValue>(
      numberType(), LocationProvider(), DefaultSchemaProvider::fixed(schema({{"format", "#,"}})));
  // The percent pattern reads "50%" as 0.5, a result that shows this member's own schema was used.
  const ValueRef percent = makeRef<const DefaultTypeValue>(
      numberType(), LocationProvider(), DefaultSchemaProvider::fixed(schema({{"format", "#%"}})));
  const auto uni = makeRef<const UnionType>(TypeMembers{{badPattern, percent}, {"Number", "Number"}});
  const ValueRef half = uni->coerce(str("50%"), ctx());
  EXPECT_EQ(numberOf(half), Number::parse(std::string_view("0.5")));
  // The coercer evaluates no member after the first success.
  const auto counting = makeRef<const CountingMember>();
  const UnionValueCoercer lazy(TypeMembers{{Types::typeValue(boolean()), counting}, {"Boolean", "Number"}});
  const ValueRef place = str("");
  EXPECT_FALSE(lazy.coerce(str("false"), nullptr, *place, ctx())->evaluate(ctx()).as<bool>());
  // "false" is settled by Boolean, so the second member must still be untouched here; the next
  // coercion evaluates it, which is why this check comes first.
  EXPECT_EQ(counting->evaluations, 0);
  EXPECT_EQ(numberOf(lazy.coerce(str("12"), nullptr, *place, ctx())), Number(12));
  EXPECT_EQ(counting->evaluations, 1);
}

TEST_F(CompositeCoercersTest, AFailedUnionNamesItsMembersAndSchemaOnly) {
  const auto booleanOrNumber = UnionType::of({boolean(), numberType()});
  // The helper gives an empty text when nothing is raised, so comparing the message also proves
  // that the coercion failed.
  EXPECT_EQ(failure([&] { booleanOrNumber->coerce(array({}), ctx()); }), "Cannot coerce Array ([]) to Boolean | Number");
  const TypeRef withSchema = booleanOrNumber->withSchema(schema({{"unit", "u"}}));
  EXPECT_EQ(failure([&] { withSchema->coerce(str("x"), ctx()); }),
            "Cannot coerce String (\"x\") to Boolean | Number { unit: u }");
  // In force until the end of the test, so the expectations that show the value have to stand
  // above it.
  testing::QuietMessages quiet;
  EXPECT_EQ(failure([&] { booleanOrNumber->coerce(str("x"), ctx()); }), "Cannot coerce String to Boolean | Number");
  EXPECT_FALSE(booleanOrNumber->coerceMaybe(str("x"), ctx()));
}

TEST_F(CompositeCoercersTest, IntersectionsChainTheirMembers) {
  // 1 becomes the text "1", which the Number member reads back.
  const ValueRef chained = IntersectionType::of({string(), numberType()})->coerce(num(1), ctx());
  EXPECT_EQ(numberOf(chained), Number(1));
  const ValueRef value = num(5);
  // With no members there is nothing to chain, and the value itself comes back, not a copy.
  EXPECT_EQ(IntersectionValueCoercer(TypeMembers{}).coerce(value, nullptr, *value, ctx()).get(), value.get());
  // The first member that fails raises its own error; later members are not tried.
  EXPECT_EQ(failure<core::UnsupportedTypeCoercionException>(
                [&] { IntersectionType::of({boolean(), string()})->coerce(num(1), ctx()); }),
            "Cannot coerce Number (1) to Boolean");
}

}  // namespace
}  // namespace corvane::model
