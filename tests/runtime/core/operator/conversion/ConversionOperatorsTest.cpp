/*
 * Checks the operators that convert a value to a type or change the schema attached to it. The as
 * operator may return the value itself, rewrap it with the target's schema or coerce it. Metadata
 * injection replaces the schema with the members of an object, while metadata addition lays a new
 * schema over the one the value has. The fixture builds schemas from ordered pairs and prints them
 * back, so that order and duplicate names can be compared.
 */
#include "runtime/core/operator/conversion/ConversionOperators.h"

#include "model/structure/Schema.h"
#include "model/values/wrappers/DelegateValues.h"
#include "runtime/core/operator/OperatorTesting.h"

namespace corvane::testing {
namespace {

class ConversionOperatorsTest : public OperatorTest {
 protected:
  // A list of pairs, not a map, keeps the order of the properties and lets a name occur twice,
  // which the tests below rely on.
  static model::SchemaRef schemaOf(std::vector<std::pair<const char*, model::ValueRef>> properties) {
    std::vector<model::SchemaProperty> list;
    for (auto& [name, value] : properties) list.emplace_back(str(name), value);
    return makeRef<const model::DefaultSchema>(std::move(list));
  }
  static model::ValueRef typeWith(model::TypeKind kind, const model::SchemaRef& schema) {
    return model::Types::typeValue(model::RuntimeTypes::get(kind).withSchema(schema));
  }
  // name=value pairs of the schema, in order.
  std::string propertiesOf(const model::ValueRef& value) {
    std::string out;
    const model::SchemaRef schema = value->schema(ctx());
    // "none" marks a value without a schema, while a schema that has no properties prints as an
    // empty text. The injection test depends on this difference.
    if (!schema) return "none";
    for (const model::SchemaProperty& p : schema->properties(ctx())) {
      if (!out.empty()) out += ", ";
      out += core::toUtf8(p.nameText(ctx())) + "=" + text(p.value());
    }
    return out;
  }
};

TEST_F(ConversionOperatorsTest, AsReturnsTheValueItselfWhenItHasTheType) {
  const model::ValueRef abc = str("abc");
  // Comparing pointers proves that no new value was made. Null fits both the Null type and Any.
  EXPECT_EQ(binary(grammar::AsOpId, abc, type(model::TypeKind::String)).get(), abc.get());
  EXPECT_EQ(binary(grammar::AsOpId, null(), type(model::TypeKind::Null)).get(), null().get());
  EXPECT_EQ(binary(grammar::AsOpId, null(), type(model::TypeKind::Any)).get(), null().get());
}

TEST_F(ConversionOperatorsTest, AsAttachesTheTargetsSchemaOrDropsTheValues) {
  const model::ValueRef formatted = model::StringValue::fromUtf8("abc", {}, schemaOf({{"format", str("x")}}));
  // The value already is a String, but it carries a format that the target type lacks. The text
  // stays and the schema is dropped, as it is for the target Any further down.
  const model::ValueRef plain = binary(grammar::AsOpId, formatted, type(model::TypeKind::String));
  EXPECT_EQ(text(plain), "\"abc\"");
  EXPECT_EQ(propertiesOf(plain), "none");
  const model::ValueRef other =
      binary(grammar::AsOpId, formatted, typeWith(model::TypeKind::String, schemaOf({{"format", str("y")}})));
  EXPECT_EQ(propertiesOf(other), "format=\"y\"");
  // Changing the schema yields a value located at the operator, unlike the plain case above, which
  // returns the operand with its own location.
  EXPECT_EQ(other->location().get(), at.get());
  EXPECT_EQ(propertiesOf(binary(grammar::AsOpId, formatted, type(model::TypeKind::Any))), "none");
}

TEST_F(ConversionOperatorsTest, AsConvertsWithTheTargetsCoercer) {
  EXPECT_EQ(binaryText(grammar::AsOpId, num(10), type(model::TypeKind::String)), "\"10\"");
  EXPECT_EQ(binaryText(grammar::AsOpId, str("10"), type(model::TypeKind::Number)), "10");
  // The format in the target's schema steers the coercion, so 10 becomes "10.00", and the same
  // schema then stays attached to the result.
  EXPECT_EQ(binaryText(grammar::AsOpId, num(10),
                       typeWith(model::TypeKind::String, schemaOf({{"format", str("#.00")}}))),
            "\"10.00\" as String {format: \"#.00\"}");
  const std::string refused = binaryFailure(grammar::AsOpId, object({{"a", num(1)}}), type(model::TypeKind::Number));
  EXPECT_EQ(refused.rfind("UnsupportedTypeCoercionException: Cannot coerce Object", 0), 0u) << refused;
  try {
    binary(grammar::AsOpId, object({{"a", num(1)}}), type(model::TypeKind::Number));
  } catch (const parser::LocatableException& e) {
    EXPECT_EQ(e.location().get(), at.get());
  }
}

TEST_F(ConversionOperatorsTest, AsWithoutItsFlagReadsNothing) {
  int taken = 0;
  const model::ValueRef streamed = makeRef<const model::IteratorArrayValue>(
      model::makeFunctionIterator<model::ValueRef>([&taken]() -> std::optional<model::ValueRef> {
        // Counts each pull from the stream. The iterator ends at its first pull, so reading the
        // array to its end costs exactly one.
        ++taken;
        return std::nullopt;
      }));
  EXPECT_EQ(binary(grammar::AsOpId, streamed, type(model::TypeKind::Array)).get(), streamed.get());
  EXPECT_EQ(binary(grammar::AsOpId, streamed, type(model::TypeKind::Any)).get(), streamed.get());
  EXPECT_EQ(taken, 0);
  // With the flag set, the call itself reads the array. The count is checked before text() is
  // used, so the pull cannot come from printing the result.
  const model::ValueRef materialized =
      runtime::AsFunctionValue(at, true).call(streamed, type(model::TypeKind::Array), ctx());
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(text(materialized), "[]");
}

TEST_F(ConversionOperatorsTest, InjectionReplacesTheMetadata) {
  const model::ValueRef formatted = model::StringValue::fromUtf8("abc", {}, schemaOf({{"format", str("x")}}));
  // The old format is gone, since injection does not merge. Both unit members are kept in order,
  // and a lookup by name finds the first of them, "s".
  const model::ValueRef injected = binary(grammar::MetadataInjectorOpId, formatted,
                                          object({{"unit", str("s")}, {"unit", str("ms")}}));
  EXPECT_EQ(propertiesOf(injected), "unit=\"s\", unit=\"ms\"");
  EXPECT_EQ(text(injected->schema(ctx())->valueOf(u"unit", ctx())), "\"s\"");
  EXPECT_EQ(text(injected), "\"abc\" as String {unit: \"s\", unit: \"ms\"}");
  EXPECT_EQ(injected->location().get(), at.get());
  // Injecting an empty object still attaches a schema, one with no properties, so the result is ""
  // and not "none".
  EXPECT_EQ(propertiesOf(binary(grammar::MetadataInjectorOpId, formatted, object({}))), "");
  // Injecting again keeps only the last members.
  const model::ValueRef again = binary(grammar::MetadataInjectorOpId, injected, object({{"b", num(2)}}));
  EXPECT_EQ(propertiesOf(again), "b=2");
}

TEST_F(ConversionOperatorsTest, AdditionLaysTheSchemaOverTheValuesOwn) {
  const model::ValueRef described =
      model::StringValue::fromUtf8("abc", {}, schemaOf({{"format", str("x")}, {"unit", str("s")}}));
  const model::ValueRef added = makeRef<const model::SchemaValue>(schemaOf({{"unit", str("ms")}}));
  const model::ValueRef result = binary(grammar::MetadataAdditionOpId, described, added);
  // The added properties come first and hide the value's own of the same name: unit is now "ms",
  // the old "s" is gone, and format follows because nothing replaced it.
  EXPECT_EQ(propertiesOf(result), "unit=\"ms\", format=\"x\"");
  EXPECT_EQ(text(result->schema(ctx())->valueOf(u"unit", ctx())), "\"ms\"");
  const model::SchemaRef duplicates = schemaOf({{"a", num(1)}, {"a", num(2)}});
  const model::ValueRef bare = binary(grammar::MetadataAdditionOpId, num(1), makeRef<const model::SchemaValue>(duplicates));
  // A value without a schema takes the added one as the same object. Nothing is merged, so its
  // duplicate names survive.
  EXPECT_EQ(bare->schema(ctx()).get(), duplicates.get());
  const model::ValueRef empty =
      binary(grammar::MetadataAdditionOpId, described, makeRef<const model::SchemaValue>(schemaOf({})));
  // Laying an empty schema over the value hides nothing, so its own properties stay in their
  // order.
  EXPECT_EQ(propertiesOf(empty), "format=\"x\", unit=\"s\"");
}

}  // namespace
}  // namespace corvane::testing
