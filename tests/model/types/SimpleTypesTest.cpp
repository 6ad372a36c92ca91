/*
 * Checks the rules that the plain, literal and schema-carrying types share: lookup by kind,
 * acceptance, weight, equality, schemas and coercion. Most tests walk a table or the list of kinds
 * and compare the answer with an expected value or with the general rule worked out beside it.
 * Identity matters as much as equality, so many checks compare addresses to show that a shared
 * instance or the very same value came back. The registry is shared state: the test that replaces
 * its entries has to put each one back before it goes on, since the other tests look their types
 * up there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "TypeTestSupport.h"
#include "core/exception/UnsupportedTypeCoercionException.h"
#include "model/structure/CharSequence.h"
#include "model/structure/SliceCharSequence.h"
#include "model/types/ArrayType.h"
#include "model/types/ExtendedType.h"
#include "model/types/FunctionType.h"
#include "model/types/ReferenceType.h"
#include "model/types/UnionType.h"
#include "model/values/StringValue.h"
#include "model/values/TypeValue.h"
#include "model/values/wrappers/DelegateValues.h"
#include "parser/exception/CorvRuntimeException.h"

namespace corvane::model {
namespace {

using testing::TypeProbe;
using testing::TypeBuilders;

// The loops below cover just what is listed here, so a new kind has to be added by hand to be
// tested.
constexpr TypeKind kValueKinds[] = {
    TypeKind::Null,       TypeKind::Boolean,   TypeKind::String,       TypeKind::Number,
    TypeKind::Array,      TypeKind::Object,    TypeKind::Binary,       TypeKind::Range,
    TypeKind::Key,        TypeKind::Name,      TypeKind::KeyValuePair, TypeKind::NameValuePair,
    TypeKind::Attributes, TypeKind::Namespace, TypeKind::DateTime,     TypeKind::LocalDateTime,
    TypeKind::LocalDate,  TypeKind::LocalTime, TypeKind::Time,         TypeKind::TimeZone,
    TypeKind::Period,     TypeKind::Type,      TypeKind::Schema,       TypeKind::SchemaProperty,
    TypeKind::Regex,      TypeKind::Uri,       TypeKind::Function};

// Does not derive from TypeBuilders, so string() and number() are called with their class name
// here.
class SimpleTypesTest : public testing::ValueTest {
 protected:
  // Properties keep the order given and duplicate names are passed on, which the case about a
  // later duplicate relies on.
  static SchemaRef schemaOf(std::vector<std::pair<const char*, ValueRef>> properties) {
    std::vector<SchemaProperty> list;
    for (auto& [name, value] : properties) list.emplace_back(str(name), value);
    return SchemaNames::apply(std::move(list));
  }
};

// For each kind the steps are: remember the installed type, replace it, remove it, restore it. The
// order matters, because the type saved at the start is what the last step puts back.
TEST_F(SimpleTypesTest, TheRegistryAnswersWhatWasLastInstalledForEachKind) {
  for (TypeKind kind : kValueKinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    const TypeRef installed = RuntimeTypes::ref(kind);
    ASSERT_TRUE(RuntimeTypes::isInstalled(kind));
    EXPECT_EQ(&RuntimeTypes::get(kind), installed.get());
    // Replaced, the kind answers the new type and no other kind changes; removed, it refuses.
    const TypeRef replacement = makeRef<const StringType>(std::u16string(u"k"));
    // An installed type is immortal: it stays reachable here once the original is back.
    static auto* const replaced = new std::vector<TypeRef>();
    // The vector is created once and never deleted, so it still holds the replacement after the
    // local reference is gone.
    replaced->push_back(replacement);
    // A string type is installed whatever the kind: the registry does not require the type to fit
    // the kind it is stored under.
    RuntimeTypes::install(kind, replacement);
    EXPECT_EQ(&RuntimeTypes::get(kind), replacement.get());
    for (TypeKind other : kValueKinds) {
      if (other != kind) {
        EXPECT_NE(&RuntimeTypes::get(other), replacement.get());
      }
    }
    // Installing null clears the entry.
    RuntimeTypes::install(kind, nullptr);
    EXPECT_FALSE(RuntimeTypes::isInstalled(kind));
    // Written out instead of EXPECT_THROW because the message is checked too, and it names the
    // kind by its number.
    try {
      (void)RuntimeTypes::get(kind);
      // Reached when get returns although nothing is installed.
      ADD_FAILURE() << "no error";
    } catch (const std::logic_error& error) {
      EXPECT_EQ(std::string(error.what()), "Runtime type " + std::to_string(static_cast<int>(kind)) + " is not installed");
    }
    // The checks since the replacement use EXPECT, which carries on after a failure. An ASSERT
    // would return early and leave the kind replaced or empty for later tests.
    RuntimeTypes::install(kind, installed);
    EXPECT_EQ(&RuntimeTypes::get(kind), installed.get());
  }
}

// The 27 kinds give 729 combinations. One throws, 27 are accepted (26 equal kinds, and a key for
// the name type), and the rest are refused, all without reading content.
TEST_F(SimpleTypesTest, PlainTypesTestTheKindWithoutEvaluating) {
  // Every plain type against a value of every kind whose content cannot be read: only Null reads
  // it, and only for a value of a nullable type; a name type also takes keys.
  for (TypeKind typeKind : kValueKinds) {
    const Type& type = RuntimeTypes::get(typeKind);
    for (TypeKind valueKind : kValueKinds) {
      const ValueRef probe = TypeProbe::of(valueKind);
      const std::string what = type.name() + " <- " + probe->valueType(ctx())->name();
      // Taken out first, since this combination reads the probe and the plain accepts call further
      // down would throw out of the loop.
      if (typeKind == TypeKind::Null && valueKind == TypeKind::Null) {
        EXPECT_THROW(type.accepts(*probe, ctx()), std::logic_error) << what;
        continue;
      }
      // The exception runs one way: a name type takes a key, but a key type does not take a name.
      const bool expected = typeKind == valueKind || (typeKind == TypeKind::Name && valueKind == TypeKind::Key);
      EXPECT_EQ(type.accepts(*probe, ctx()), expected) << what;
    }
    // Any and Nothing answer for every kind without evaluating, or the probe would throw.
    EXPECT_TRUE(AnyType::instance().accepts(*TypeProbe::of(typeKind), ctx()));
    EXPECT_FALSE(NothingType::instance().accepts(*TypeProbe::of(typeKind), ctx()));
  }
  // A value whose type carries metadata is tested by its base type.
  const TypeRef extendedDateTime = RuntimeTypes::get(TypeKind::DateTime).withSchema(schemaOf({{"format", str("y")}}));
  EXPECT_TRUE(RuntimeTypes::get(TypeKind::DateTime).accepts(*makeRef<const TypeProbe>(extendedDateTime), ctx()));
  // The real values: null is Null, a streamed text is String without being read.
  EXPECT_TRUE(NullType::instance().accepts(*null(), ctx()));
  EXPECT_TRUE(NullType::instance().accepts(*makeRef<const DefaultNullValue>(nullptr), ctx()));
  // Nothing refuses even null, while Any accepts it.
  EXPECT_FALSE(NothingType::instance().accepts(*null(), ctx()));
  EXPECT_TRUE(AnyType::instance().accepts(*null(), ctx()));
}

TEST_F(SimpleTypesTest, NamesNullabilityAndWeights) {
  struct Row {
    // A reference, so a row must name a type that outlives the table; the shared instances do.
    const Type& type;
    const char* name;
    bool nullable;
    std::int32_t weight;
  };
  // A lower weight means a more specific type: DateTime at 9940 comes before LocalDateTime at 9950
  // and Time at 9960. Of the rows, Any and Null alone are nullable. The name need not match the
  // kind, as LocalDate is called "Date".
  const Row rows[] = {
      {AnyType::instance(), "Any", true, 10000},
      {NothingType::instance(), "Nothing", false, 10000},
      {RuntimeTypes::get(TypeKind::Null), "Null", true, 9990},
      {RuntimeTypes::get(TypeKind::Binary), "Binary", false, 9990},
      {RuntimeTypes::get(TypeKind::Function), "Function", false, 9990},
      {RuntimeTypes::get(TypeKind::String), "String", false, 9980},
      {RuntimeTypes::get(TypeKind::Boolean), "Boolean", false, 9970},
      {RuntimeTypes::get(TypeKind::Number), "Number", false, 9970},
      {RuntimeTypes::get(TypeKind::Array), "Array", false, 9970},
      {RuntimeTypes::get(TypeKind::Attributes), "Attributes", false, 9970},
      {RuntimeTypes::get(TypeKind::Key), "Key", false, 9970},
      {RuntimeTypes::get(TypeKind::KeyValuePair), "KeyValuePair", false, 9970},
      {RuntimeTypes::get(TypeKind::Name), "Name", false, 9970},
      {RuntimeTypes::get(TypeKind::NameValuePair), "NameValuePair", false, 9970},
      {RuntimeTypes::get(TypeKind::Namespace), "Namespace", false, 9970},
      {RuntimeTypes::get(TypeKind::LocalDate), "Date", false, 9970},
      {RuntimeTypes::get(TypeKind::LocalTime), "LocalTime", false, 9970},
      {RuntimeTypes::get(TypeKind::Period), "Period", false, 9970},
      {RuntimeTypes::get(TypeKind::Regex), "Regex", false, 9970},
      {RuntimeTypes::get(TypeKind::Schema), "Schema", false, 9970},
      {RuntimeTypes::get(TypeKind::SchemaProperty), "SchemaProperty", false, 9970},
      {RuntimeTypes::get(TypeKind::TimeZone), "TimeZone", false, 9970},
      {RuntimeTypes::get(TypeKind::Type), "Type", false, 9970},
      {RuntimeTypes::get(TypeKind::Uri), "Uri", false, 9970},
      {RuntimeTypes::get(TypeKind::Object), "Object", false, 9960},
      {RuntimeTypes::get(TypeKind::Range), "Range", false, 9960},
      {RuntimeTypes::get(TypeKind::Time), "Time", false, 9960},
      {RuntimeTypes::get(TypeKind::LocalDateTime), "LocalDateTime", false, 9950},
      {RuntimeTypes::get(TypeKind::DateTime), "DateTime", false, 9940},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.type.name(), row.name);
    EXPECT_EQ(row.type.isNullable(ctx()), row.nullable) << row.name;
    EXPECT_EQ(row.type.weight(ctx()), row.weight) << row.name;
    EXPECT_FALSE(row.type.isStructuralType(ctx())) << row.name;
    // A plain type has no schema at all, which is not the same as an empty one.
    EXPECT_EQ(row.type.schema(ctx()), nullptr) << row.name;
    // Compared by address: a plain type is its own base type.
    EXPECT_EQ(row.type.baseType(ctx()).get(), &row.type) << row.name;
  }
  // The pair types print as pairs; literal forms keep the plain names and weights; unions and
  // intersections weigh 9990.
  EXPECT_EQ(RuntimeTypes::get(TypeKind::KeyValuePair).toString(), "(Key: Any)");
  EXPECT_EQ(RuntimeTypes::get(TypeKind::NameValuePair).toString(), "(Name: Any)");
  EXPECT_EQ(RuntimeTypes::get(TypeKind::Key).toString(), "Key");
  EXPECT_EQ(makeRef<const StringType>(std::u16string(u"abc"))->name(), "String");
  // The literal "abc" weighs the same as String, so weight alone cannot rank it first.
  EXPECT_EQ(makeRef<const StringType>(std::u16string(u"abc"))->weight(ctx()), 9980);
  // A union weighs 9990 even with a single member, so it ranks behind that member's 9980.
  EXPECT_EQ(UnionType::of({TypeBuilders::string()})->weight(ctx()), 9990);
  EXPECT_EQ(IntersectionType::of({TypeBuilders::string()})->weight(ctx()), 9990);
}

TEST_F(SimpleTypesTest, WeightsOrderOverloadsFromTheMostSpecific) {
  const TypeRef string = TypeBuilders::string();
  // Each added schema takes 10 off the weight: String goes from 9980 to 9970 here and to 9960 for
  // the type extended twice.
  const TypeRef formattedString = string->withSchema(schemaOf({{"format", str("x")}}));
  const TypeRef twiceExtended = formattedString->withSchema(schemaOf({{"unit", str("s")}}));
  // The reference weighs what its target weighs, so N gets Number's 9970.
  const auto numberReference = makeRef<const ReferenceType>("N", [] { return TypeBuilders::number(); });
  // The starting order decides the ties: the twice extended String stands before Object, and the
  // reference before the String extended once.
  std::vector<TypeRef> overloads = {AnyType::instance().self(),
                                    UnionType::of({string, TypeBuilders::number()}),
                                    string,
                                    numberReference,
                                    twiceExtended,
                                    RuntimeTypes::ref(TypeKind::Object),
                                    RuntimeTypes::ref(TypeKind::LocalDateTime),
                                    formattedString,
                                    RuntimeTypes::ref(TypeKind::DateTime)};
  // The sort has to be stable, because std::sort may swap entries of equal weight and the expected
  // list would no longer hold.
  std::stable_sort(overloads.begin(), overloads.end(),
                   [this](const TypeRef& a, const TypeRef& b) { return a->weight(ctx()) < b->weight(ctx()); });
  std::vector<std::string> order;
  // toString leaves the schema out, so three entries read "String" and the weight tells them
  // apart.
  for (const TypeRef& type : overloads) order.push_back(type->toString() + ":" + std::to_string(type->weight(ctx())));
  // Equal weights keep their order: String extended twice (20 below String) before Object, the
  // reference (its target's weight) before String extended once.
  EXPECT_EQ(order,
            (std::vector<std::string>{"DateTime:9940", "LocalDateTime:9950", "String:9960", "Object:9960", "N:9970",
                                      "String:9970", "String:9980", "String | Number:9990", "Any:10000"}));
}

// A literal type checks the kind first and the content second. A value of another kind is refused
// without being read or converted, so "3" is not the number 3.
TEST_F(SimpleTypesTest, LiteralTypesAcceptOnlyTheirLiteral) {
  const auto abc = makeRef<const StringType>(std::u16string(u"abc"));
  const auto yes = makeRef<const BooleanType>(true);
  const auto three = makeRef<const NumberType>(Number(3));
  // The same three characters, held in two joined pieces, must match as one string would.
  const ValueRef sliced = makeRef<const CharSequenceValue>(
      SliceCharSequence::concat(StringCharSequence::make(u"ab"), StringCharSequence::make(u"c")));
  struct Case {
    // Refers to the local types above, which live as long as the table does.
    const Type& type;
    ValueRef value;
    bool expected;
  };
  // Numbers compare by value, so 3.00 matches the literal 3. The probes would throw if read, so
  // their rows also prove that the kind is checked first.
  const Case cases[] = {
      {*abc, str("abc"), true},
      {*abc, sliced, true},
      {*abc, str("abd"), false},
      {*abc, TypeProbe::of(TypeKind::Number), false},
      {*abc, null(), false},
      {*yes, boolean(true), true},
      {*yes, boolean(false), false},
      {*yes, str("true"), false},
      {*three, num(3), true},
      {*three, dec("3.00"), true},
      {*three, num(4), false},
      {*three, str("3"), false},
      {*three, TypeProbe::of(TypeKind::String), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.type.accepts(*c.value, ctx()), c.expected) << c.value->toString();
  // The plain types accept every literal's values; a literal form reads the value.
  EXPECT_TRUE(StringType::instance().accepts(*str("abd"), ctx()));
  // Here the kind fits, so the text has to be compared and the probe throws.
  EXPECT_THROW(abc->accepts(*TypeProbe::of(TypeKind::String), ctx()), std::logic_error);
  // A literal form is its own base type and prints as the plain type.
  EXPECT_EQ(abc->baseType(ctx()).get(), abc.get());
  EXPECT_EQ(abc->toString(), "String");
  // Texts are quoted and numbers are not; a plain type has no literal and gives nullopt.
  EXPECT_EQ(abc->literalParameterText(), "\"abc\"");
  EXPECT_EQ(three->literalParameterText(), "3");
  EXPECT_EQ(StringType::instance().literalParameterText(), std::nullopt);
}

TEST_F(SimpleTypesTest, PlainNumberAnswersAsTheBaseTypeRule) {
  // Plain number values take a shortcut; every value must get the answer of the general rule (the
  // value's base type is a Number type, then the literal if any).
  const auto three = makeRef<const NumberType>(Number(3));
  // A mix of integers, a decimal, a lazily computed number, a number type with a schema and values
  // that are no numbers, so that a shortcut for some of them shows any difference from the rule.
  const ValueRef values[] = {
      num(3),
      dec("2.50"),
      num(-9007199254740993),
      LazyValue::apply([] { return num(3); }, LocationProvider()),
      makeRef<const TypeProbe>(NumberType::instance().withSchema(schemaOf({{"format", str("#")}}))),
      TypeProbe::of(TypeKind::Number),
      str("3"),
      boolean(true),
      null(),
  };
  for (const ValueRef& value : values) {
    // The expected answer is worked out from the rule itself: take the base type of the value and
    // see whether it is a Number type. A value type carrying a schema still counts, because its
    // base type is what is tested.
    const bool numeric = dynamic_cast<const NumberType*>(baseTypeOf(*value, ctx()).get()) != nullptr;
    EXPECT_EQ(NumberType::instance().accepts(*value, ctx()), numeric) << value->valueType(ctx())->name();
    // Probes are left out because both sides of the next check read the content. For 2.50 both
    // sides are false, for 3 both are true.
    if (numeric && !dynamic_cast<const TypeProbe*>(value.get())) {
      EXPECT_EQ(three->accepts(*value, ctx()), value->evaluate(ctx()).asNumber() == Number(3)) << value->toString();
    }
  }
}

TEST_F(SimpleTypesTest, LiteralEqualityAndSchemas) {
  const auto a1 = makeRef<const StringType>(std::u16string(u"a"));
  const auto a2 = makeRef<const StringType>(std::u16string(u"a"));
  EXPECT_TRUE(a1->equalsTo(*a2, ctx()));
  // Two separate objects, so the equality above comes from the literal and not from identity.
  EXPECT_NE(a1.get(), a2.get());
  const auto yes = makeRef<const BooleanType>(true);
  // A literal form is not equal to its plain type, although that type accepts its values.
  EXPECT_FALSE(BooleanType::instance().equalsTo(*yes, ctx()));
  EXPECT_FALSE(yes->equalsTo(*makeRef<const BooleanType>(false), ctx()));
  EXPECT_TRUE(yes->equalsTo(*makeRef<const BooleanType>(true), ctx()));
  // 3 and 3.0 are the same literal, since numbers compare by value.
  EXPECT_TRUE(makeRef<const NumberType>(Number(3))->equalsTo(
      *makeRef<const NumberType>(Number::parse(std::string_view("3.0"))), ctx()));
  EXPECT_TRUE(StringType::instance().equalsTo(StringType::instance(), ctx()));

  const SchemaRef schema = schemaOf({{"format", str("#")}});
  const TypeRef formatted = StringType::instance().withSchema(schema);
  EXPECT_FALSE(StringType::instance().equalsTo(*formatted, ctx()));
  // Checked both ways round, since a type with a schema may answer through other code than a plain
  // one.
  EXPECT_FALSE(formatted->equalsTo(StringType::instance(), ctx()));
  // A null schema adds nothing, so the same instance comes back instead of an extended type.
  EXPECT_EQ(StringType::instance().withSchema(nullptr).get(), &StringType::instance());
  EXPECT_EQ(formatted->name(), "String");
  EXPECT_EQ(StringType::instance().schema(ctx()), nullptr);
  EXPECT_EQ(formatted->toStringWithSchema(ctx()), "String { format: # }");
  // An empty schema leaves no trace in the text, though it still counts as a schema in the
  // comparison below.
  EXPECT_EQ(StringType::instance().withSchema(SchemaNames::EMPTY_SCHEMA())->toStringWithSchema(ctx()), "String");
  // No schema and an empty schema are different schemas.
  EXPECT_FALSE(
      StringType::instance().compareSchema(*StringType::instance().withSchema(SchemaNames::EMPTY_SCHEMA()), ctx()));
}

// Every property of the type's schema must be in the value's schema with an equal value. Order and
// extra properties do not matter, and a type without a schema, or with an empty one, asks for
// nothing.
TEST_F(SimpleTypesTest, SchemaAcceptance) {
  const Type& plain = StringType::instance();
  const SchemaRef wanted = schemaOf({{"format", str("#")}, {"unit", num(1)}});
  struct Case {
    const char* what;
    SchemaRef typeSchema;
    SchemaRef valueSchema;
    bool expected;
  };
  // In the last row format is first "0" and then "#". The later one counts, so the wanted "#" is
  // found and the value passes.
  const Case cases[] = {
      {"type without schema", nullptr, schemaOf({{"x", num(1)}}), true},
      {"empty type schema, value without", SchemaNames::EMPTY_SCHEMA(), nullptr, true},
      {"type schema, value without", wanted, nullptr, false},
      {"equal properties and extras", wanted, schemaOf({{"unit", num(1)}, {"format", str("#")}, {"x", num(2)}}), true},
      {"one name missing", wanted, schemaOf({{"format", str("#")}}), false},
      {"a different value", wanted, schemaOf({{"format", str("#")}, {"unit", num(2)}}), false},
      {"the later duplicate decides", wanted, schemaOf({{"format", str("0")}, {"unit", num(1)}, {"format", str("#")}}),
       true},
  };
  for (const Case& c : cases) {
    // For the first row the schema is null, so this is the plain type itself.
    const TypeRef type = plain.withSchema(c.typeSchema);
    EXPECT_EQ(type->acceptsSchema(c.valueSchema, ctx()), c.expected) << c.what;
    // An extended type asks its base type first, then the value's schema.
    EXPECT_EQ(type->accepts(*StringValue::fromUtf8("t", {}, c.valueSchema), ctx()), c.expected) << c.what;
  }
  EXPECT_FALSE(plain.withSchema(wanted)->accepts(*num(1), ctx()));
}

// coerce tries the cheapest answer first: the same object if nothing has to change, a view if just
// the schema differs, and a conversion by the coercer otherwise.
TEST_F(SimpleTypesTest, CoercionContract) {
  const Type& string = StringType::instance();
  // The very type, no schema on either side: the same object.
  const ValueRef text = str("x");
  EXPECT_EQ(string.coerce(text, ctx()).get(), text.get());
  // A value with a schema coerced to its plain type loses the schema; coerceMaybe keeps it.
  const ValueRef marked = StringValue::fromUtf8("x", {}, schemaOf({{"format", str("#")}}));
  const ValueRef dropped = string.coerce(marked, ctx());
  EXPECT_NE(dropped.get(), marked.get());
  // The result is a different value whose type is the shared plain instance, so no trace of the
  // schema is left.
  EXPECT_EQ(dropped->schema(ctx()), nullptr);
  EXPECT_EQ(dropped->valueType(ctx()).get(), &string);
  // The value already fits String, so coerceMaybe hands back the same object with its schema.
  EXPECT_EQ(string.coerceMaybe(marked, ctx())->get(), marked.get());
  // Accepted by the base type of a type with a schema: viewed with the target's schema.
  const SchemaRef target = schemaOf({{"unit", str("ms")}});
  const ValueRef viewed = string.withSchema(target)->coerce(text, ctx());
  // The view takes over the target's schema while its content still reads as the original text.
  EXPECT_EQ(viewed->schema(ctx()), target);
  EXPECT_EQ(viewed->evaluate(ctx()).asText()->text(), u"x");
  // A literal form accepts its literal's value unchanged.
  const auto abc = makeRef<const StringType>(std::u16string(u"abc"));
  const ValueRef abcText = str("abc");
  EXPECT_EQ(abc->coerce(abcText, ctx()).get(), abcText.get());
  // Other values go to the coercer; a family without a coercer refuses with the coercion error.
  const Type& range = RuntimeTypes::get(TypeKind::Range);
  try {
    range.coerce(text, ctx());
    ADD_FAILURE() << "coerced";
  } catch (const core::UnsupportedTypeCoercionException& e) {
    // The error carries both types, compared by address with the shared instances.
    EXPECT_EQ(e.targetType().get(), &range);
    EXPECT_EQ(e.sourceType().get(), &string);
  }
  // The failure that coerce reports by throwing comes back as an empty optional here.
  EXPECT_EQ(range.coerceMaybe(text, ctx()), std::nullopt);
  // A number has another kind, so this goes through the coercer, which turns 5 into the text "5".
  EXPECT_EQ(string.coerce(num(5), ctx())->evaluate(ctx()).asText()->text(), u"5");
}

// The second argument is a null value in each call, so the answers rest on the content alone.
TEST_F(SimpleTypesTest, TypeOfContent) {
  // Content built without a value counts as null.
  EXPECT_EQ(Type::typeOf(Content(), *null()).get(), &NullType::instance());
  // Content that holds a type has the type Type, not the type it holds.
  EXPECT_EQ(Type::typeOf(Content(TypeBuilders::string()), *null()).get(), &RuntimeTypes::get(TypeKind::Type));
  EXPECT_EQ(Type::typeOf(str("x")->evaluate(ctx()), *null()).get(), &StringType::instance());
  EXPECT_EQ(Type::typeOf(key("k")->evaluate(ctx()), *null()).get(), &KeyType::instance());
  // An empty array is enough, since the kind of the content decides and not its elements; the same
  // goes for the empty object below.
  EXPECT_EQ(Type::typeOf(array({})->evaluate(ctx()), *null()).get(), &ArrayType::instance());
  EXPECT_EQ(Type::typeOf(object({})->evaluate(ctx()), *null()).get(), &ObjectType::instance());
}

}  // namespace
}  // namespace corvane::model
