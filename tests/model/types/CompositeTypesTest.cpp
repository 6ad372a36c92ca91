/*
 * Pins down how types built from other types behave: references, extended types, unions,
 * intersections, arrays and functions, along with the schemas layered on them. Values and types
 * come from the shared builders, and most checks ask a type through accepts, equalsTo or coerce
 * with the fixture's context. Counters and resolvers that throw show what is evaluated, how often
 * and in what order, which the results alone would not reveal. Intersections are also run under a
 * second context with an older language level, because their meaning depends on a setting. The
 * normal form and property merging are tested directly as well, as the steps that explain those
 * intersection results.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "TypeTestSupport.h"
#include "core/exception/UnsupportedTypeCoercionException.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/structure/Schema.h"
#include "model/types/ArrayType.h"
#include "model/types/ExtendedType.h"
#include "model/types/FunctionType.h"
#include "model/types/ReferenceType.h"
#include "model/types/UnionType.h"
#include "model/values/FunctionValue.h"
#include "model/values/wrappers/DelegateValues.h"
#include "parser/exception/CorvRuntimeException.h"
#include "parser/location/CorvLocation.h"

namespace corvane::model {
namespace {

using testing::TypeProbe;
using testing::TypeBuilders;

// A function whose parameters are named, some with a default.
class TestFunction final : public BaseFunctionValue {
 public:
  explicit TestFunction(std::vector<FunctionParameter> parameters) : parameters_(std::move(parameters)) {}
  parser::LocationRef location() const override { return parser::UnknownLocation::ref(); }
  std::int32_t maxParams() const override { return static_cast<std::int32_t>(parameters_.size()); }
  // Stays 0 even when parameters are required. The arity cases below refuse a function of three
  // required parameters where two are expected, so that test cannot rest on this number.
  std::int32_t minParams() const override { return 0; }
  // Hands out the member itself, so the reference is valid only while the function lives.
  const std::vector<FunctionParameter>& parameters() const override { return parameters_; }
  // The result is irrelevant: the tests look at parameters, types and identity, and do not call
  // the function.
  ValueRef doCall(const Arguments&, EvaluationContext&) const override { return NullValue::instance(); }
  ValueRef doCallInline(const Arguments&, EvaluationContext&) const override { return NullValue::instance(); }

 private:
  std::vector<FunctionParameter> parameters_;
};

// Inheriting the builders lets the tests write string(), field() or tv() without a qualifier.
class CompositeTypesTest : public testing::ValueTest, protected TypeBuilders {
 protected:
  static SchemaRef schemaOf(const char* name, ValueRef value) {
    return SchemaNames::apply({SchemaProperty(str(name), std::move(value))});
  }
  // Joins the types of one alternative with "&", as in "String&Uri". An alternative without types
  // gives an empty text, which keeps it distinct from a form that has no alternatives at all.
  static std::string names(const Alternative& alternative) {
    std::string text;
    for (const TypeRef& type : alternative) text += (text.empty() ? "" : "&") + type->toString();
    return text;
  }
  // Keeps the order in which the form yields its alternatives, so the expected lists below fix
  // that order too.
  static std::vector<std::string> names(const NormalForm& form) {
    std::vector<std::string> result;
    for (const Alternative& alternative : form.alternatives()) result.push_back(names(alternative));
    return result;
  }
  // A function with the given parameters; "=" marks one with a default.
  static ValueRef function(std::vector<const char*> params) {
    std::vector<FunctionParameter> parameters;
    for (const char* p : params) {
      // Reads the last character, so a parameter name must not be empty. The marker is not cut
      // off: "c=" is also the name the parameter gets. A null default makes the parameter
      // required.
      const bool optional = std::string(p).back() == '=';
      parameters.push_back(FunctionParameter{p, string(), optional ? ValueProvider::constant(str("d")) : nullptr});
    }
    return makeRef<const TestFunction>(std::move(parameters));
  }
  // Builds a function type with n unnamed, required String parameters; the tests vary nothing but
  // the count.
  static Ref<const FunctionType> expecting(int n) {
    std::vector<FunctionParamType> params(n, FunctionParamType{tv(string()), std::nullopt, false});
    return makeRef<const FunctionType>(std::move(params), tv(string()));
  }
};

TEST_F(CompositeTypesTest, ReferencesResolveOnlyWhenNeeded) {
  int calls = 0;
  bool fail = true;
  // The resolver captures both locals by reference, so clearing fail later changes what the same
  // reference meets on its next attempt.
  const auto reference = makeRef<const ReferenceType>("T", [&]() -> TypeRef {
    ++calls;
    if (fail) throw std::runtime_error("not yet");
    return string();
  });
  EXPECT_EQ(reference->name(), "T");
  EXPECT_EQ(reference->toString(), "T");
  // Answers false without resolving, as the counter shows, even though the reference may stand for
  // something structural.
  EXPECT_FALSE(reference->isStructuralType(ctx()));
  EXPECT_EQ(calls, 0);
  // A failing resolver passes its error and is asked again by the next operation.
  EXPECT_THROW(reference->accepts(*str("x"), ctx()), std::runtime_error);
  fail = false;
  EXPECT_TRUE(reference->accepts(*str("x"), ctx()));
  EXPECT_EQ(reference->weight(ctx()), 9980);
  EXPECT_EQ(reference->baseType(ctx()).get(), string().get());
  // One failed and one successful resolution. The weight and the base type came from the target
  // already found, so they added no call.
  EXPECT_EQ(calls, 2);
  // The selector goes in front of the name, separated by a dot.
  EXPECT_EQ(SelectorReferenceType::apply("T", "a", [this](EvaluationContext&) { return string(); })->name(), "a.T");
}

TEST_F(CompositeTypesTest, ReferencesAndUnionsCompareByWhatTheyAre) {
  const auto members = std::vector<TypeRef>{string(), number()};
  const auto one = UnionType::of(members);
  const auto two = UnionType::of(members);
  // The reference returns the second union while it is compared with the first, so equality has to
  // come from the members and not from a shared object. It must hold with the reference on either
  // side.
  const auto reference = makeRef<const ReferenceType>("U", [two] { return two; });
  EXPECT_TRUE(one->equalsTo(*two, ctx()));
  EXPECT_TRUE(reference->equalsTo(*one, ctx()));
  EXPECT_TRUE(one->equalsTo(*reference, ctx()));
  // Member order counts, although both unions accept the same values.
  EXPECT_FALSE(one->equalsTo(*UnionType::of({number(), string()}), ctx()));
  EXPECT_FALSE(one->equalsTo(*two->withSchema(schemaOf("x", num(1))), ctx()));
  // A union does not equal a declared type wrapped around an equal union. The test of extended
  // types below asks from the other side, where a declared String does equal String.
  EXPECT_FALSE(one->equalsTo(*ExtendedType::declared("U", two), ctx()));
}

TEST_F(CompositeTypesTest, SelfContainingResolversFailInsteadOfRecursing) {
  // A resolver that needs its own reference (recursive declared types go through a TypeTable).
  Ref<const ReferenceType> self;
  // The lambda reads self when it runs, not when it is created, so by then the variable already
  // holds the reference being resolved.
  self = makeRef<const ReferenceType>("Self", [&self, this] { return self->referencedType(ctx()); });
  EXPECT_THROW(self->accepts(*str("x"), ctx()), parser::CorvRuntimeException);
  // The second attempt shows that a failed resolution leaves no state behind that would turn the
  // next one into a hang or a different outcome.
  EXPECT_THROW(self->accepts(*str("x"), ctx()), parser::CorvRuntimeException);
  self = nullptr;
}

// type A = B, type B = A, as script references with places: every operation fails at the
// reference where the cycle closes, none waits for a lock it holds.
TEST_F(CompositeTypesTest, TypesThatContainThemselvesFailAtTheirReference) {
  // The two references get different places, so a failure's location tells which of them reported
  // it.
  const parser::LocationRef atA = parser::NoSourceLocation::make(
      parser::NoSourcePosition::make(20, 2, 10), parser::NoSourcePosition::make(21, 2, 11), parser::ResourceIdentifier("t"));
  const parser::LocationRef atB = parser::NoSourceLocation::make(
      parser::NoSourcePosition::make(9, 1, 10), parser::NoSourcePosition::make(10, 1, 11), parser::ResourceIdentifier("t"));
  TypeRef declaredA, declaredB;
  // Captures the variable and not its present value: declaredB is still null when the declaration
  // of A is built, and the cycle exists only because the target is read at resolution.
  const auto reference = [](const char* name, TypeRef& target, const parser::LocationRef& at) {
    return makeRef<const ReferenceType>(name, ReferenceType::Resolver([&target](EvaluationContext&) { return target; }),
                                        ReferenceType::Keep::Nothing, at);
  };
  declaredA = ExtendedType::declared("A", reference("B", declaredB, atB));
  declaredB = ExtendedType::declared("B", reference("A", declaredA, atA));
  // This outer reference has no place of its own, so a reported location must come from one of the
  // two inside the cycle.
  const auto use = reference("A", declaredA, nullptr);
  // Turns an operation into its message and place. Running through without an error gives "no
  // failure" and a null place, which fail the checks below; exceptions of another type pass
  // through and fail the test.
  const auto failureOf = [&](const std::function<void()>& operation) -> std::pair<std::string, parser::LocationRef> {
    try {
      operation();
    } catch (const parser::CorvRuntimeException& e) {
      return {e.message(), e.location()};
    }
    return {"no failure", nullptr};
  };
  // The path runs from use to A, to the reference to B, to B, and then to the reference to A at
  // atA. That last step closes the cycle, so its place is the one expected.
  const auto [schemaText, schemaAt] = failureOf([&] { use->schema(ctx()); });
  EXPECT_EQ(schemaText, "The type `A` refers to itself");
  EXPECT_EQ(schemaAt, atA);
  const auto [acceptsText, acceptsAt] = failureOf([&] { use->accepts(*num(5), ctx()); });
  EXPECT_NE(acceptsText.find("nests deeper than 512 levels"), std::string::npos) << acceptsText;
  // A depth limit ends this operation, and either reference may be the one that reaches it, so
  // both places are allowed.
  EXPECT_TRUE(acceptsAt == atA || acceptsAt == atB);
  const auto [baseText, baseAt] = failureOf([&] { use->baseType(ctx()); });
  EXPECT_NE(baseText.find("nests deeper than 512 levels"), std::string::npos) << baseText;
  EXPECT_TRUE(baseAt == atA || baseAt == atB);
  // From here on the resolvers would return null, so no operation on these types may follow.
  declaredA = nullptr;
  declaredB = nullptr;
}

TEST_F(CompositeTypesTest, ConcurrentResolutionPublishesOneTarget) {
  std::atomic<int> calls{0};
  const TypeRef target = UnionType::of({string(), number()});
  const auto reference = makeRef<const ReferenceType>("R", [&] {
    ++calls;
    return target;
  });
  std::vector<std::thread> threads;
  std::atomic<int> accepted{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      // Each thread has its own context, which leaves the reference as the object whose concurrent
      // use is under test.
      testing::TestContext local;
      for (int i = 0; i < 100; ++i) {
        if (reference->accepts(*num(i), *local.context) && reference->baseType(*local.context) == target) ++accepted;
      }
    });
  }
  // The threads use locals by reference, so they must end before those go out of scope and before
  // the count is read.
  for (auto& thread : threads) thread.join();
  // 8 threads times 100 rounds; one refused value or one differing base type would leave the sum
  // short.
  EXPECT_EQ(accepted, 800);
  // More than one call is allowed, as threads that arrive together may each run the resolver. What
  // matters is the single target they all see.
  EXPECT_GE(calls, 1);
  EXPECT_EQ(reference->referencedType(ctx()).get(), target.get());
}

TEST_F(CompositeTypesTest, ExtendedTypesLayerTheirSchemaOverTheBase) {
  const SchemaRef format = schemaOf("format", str("#"));
  const SchemaRef unit = schemaOf("unit", str("ms"));
  // Neither schema, only the base's (the very object), only the own, both (own first).
  EXPECT_EQ(ExtendedType::declared("S", string())->schema(ctx()), nullptr);
  const TypeRef formatted = string()->withSchema(format);
  EXPECT_EQ(ExtendedType::declared("F", formatted)->schema(ctx()), format);
  EXPECT_EQ(formatted->schema(ctx()), format);
  const TypeRef both = formatted->withSchema(unit);
  const SchemaRef layered = both->schema(ctx());
  ASSERT_NE(dynamic_cast<const CompositeSchema*>(layered.get()), nullptr);
  // Asking twice gives an equal reference, so the layered schema is not built anew for each
  // request.
  EXPECT_EQ(layered, both->schema(ctx()));
  // The schema added last comes first: unit was laid over format.
  EXPECT_EQ(both->toStringWithSchema(ctx()), "String { unit: ms, format: # }");
  // Chains reduce to the innermost type and weigh 10 less per level.
  EXPECT_EQ(both->baseType(ctx()).get(), string().get());
  EXPECT_EQ(both->weight(ctx()), string()->weight(ctx()) - 20);
  // Adding no schema returns the same object, not another layer that would lower the weight by 10.
  EXPECT_EQ(both->withSchema(nullptr).get(), both.get());
  // Two layers equal one layer that carries the combined schema, so equality looks at the base and
  // the effective schema, not at the number of wrappers.
  EXPECT_TRUE(both->equalsTo(*string()->withSchema(layered), ctx()));
  EXPECT_FALSE(both->equalsTo(*string(), ctx()));
  EXPECT_TRUE(ExtendedType::declared("S", string())->equalsTo(*string(), ctx()));
  EXPECT_EQ(ExtendedType::declared("Person", string())->name(), "Person");
  // A declared name does not hide that its base admits null.
  EXPECT_TRUE(ExtendedType::declared("N", NullType::instance().self())->isNullable(ctx()));
  // The coercer of an extended type reaches its base's with the extended schema.
  const ValueRef coerced = both->coerce(num(3), ctx());
  EXPECT_EQ(coerced->evaluate(ctx()).asText()->text(), u"3");
}

TEST_F(CompositeTypesTest, CompositeSchemasAskTheirParentLast) {
  int parentCalls = 0;
  const SchemaRef parent = SchemaNames::apply({SchemaProperty(str("b"), num(20)), SchemaProperty(str("c"), num(30)),
                                               SchemaProperty(str("format"), str("parent"))});
  // The name "a" occurs twice on purpose, and "b" and "format" also exist in the parent, which
  // covers duplicates within a level and across levels.
  const auto composite = makeRef<const CompositeSchema>(
      SchemaNames::apply({SchemaProperty(str("a"), num(1)), SchemaProperty(str("b"), num(2)),
                          SchemaProperty(str("a"), num(3)), SchemaProperty(str("format"), str("local"))}),
      [&] {
        ++parentCalls;
        return parent;
      });
  EXPECT_EQ(composite->valueOf(u"b", ctx())->toString(), "2");
  EXPECT_EQ(composite->format(ctx()), u"local");
  // Names found locally must not trigger the parent's provider.
  EXPECT_EQ(parentCalls, 0);
  EXPECT_EQ(composite->valueOf(u"c", ctx())->toString(), "30");
  std::vector<std::string> merged;
  for (const SchemaProperty& p : composite->properties(ctx()))
    merged.push_back(p.name()->toString() + "=" + p.value()->toString());
  // Local properties come first, then those of the parent. The first of each name wins, so a=3,
  // b=20 and format=parent drop out and four of the seven remain.
  EXPECT_EQ(merged, (std::vector<std::string>{"a=1", "b=2", "format=local", "c=30"}));
  // The same address twice means that the merged list is stored, so a reference to it survives a
  // further call.
  EXPECT_EQ(&composite->properties(ctx()), &composite->properties(ctx()));
  // The lookup of "c" and the merge needed the parent, yet its provider ran once: the result is
  // kept.
  EXPECT_EQ(parentCalls, 1);
  const SchemaRef flat = composite->materialize(ctx());
  EXPECT_TRUE(flat->materialized());
  EXPECT_EQ(flat->properties(ctx()).size(), 4u);
}

TEST_F(CompositeTypesTest, UnionsAcceptWhatOneMemberAccepts) {
  const auto unionType = UnionType::of({string(), number()});
  EXPECT_EQ(unionType->name(), "String | Number");
  EXPECT_EQ(unionType->toString(), "String | Number");
  EXPECT_TRUE(unionType->accepts(*str("x"), ctx()));
  EXPECT_TRUE(unionType->accepts(*num(1), ctx()));
  EXPECT_FALSE(unionType->accepts(*boolean(true), ctx()));
  EXPECT_FALSE(unionType->isNullable(ctx()));
  EXPECT_TRUE(UnionType::of({string(), NullType::instance().self()})->isNullable(ctx()));
  // One nullable member is enough for a union, but not for an intersection, even beside Any.
  EXPECT_FALSE(IntersectionType::of({NullType::instance().self(), AnyType::instance().self()})->isNullable(ctx()));
  const auto structural = makeRef<const ObjectType>(FieldTypes{field(u"a", string())}, true);
  EXPECT_TRUE(UnionType::of({string(), structural})->isStructuralType(ctx()));
  EXPECT_TRUE(IntersectionType::of({structural})->isStructuralType(ctx()));
  // Only members that describe fields count as structural here; the plain Object type does not.
  EXPECT_FALSE(UnionType::of({string(), ObjectType::instance().self()})->isStructuralType(ctx()));
  // The first accepting member ends the test.
  EXPECT_TRUE(
      UnionType::of({string(), makeRef<const ReferenceType>("X", []() -> TypeRef { throw std::logic_error("asked"); })})
          ->accepts(*str("x"), ctx()));
}

TEST_F(CompositeTypesTest, IntersectionsWithTheSettingOffAndOn) {
  // Language level 2.4 switches the setting off, while the fixture's context has it on.
  testing::TestContext before({}, makeRef<CorvLanguageLevelService>(utils::CorvaneVersion(2, 4)));
  EvaluationContext& off = *before.context;
  EvaluationContext& on = ctx();
  // Both columns of the table below rest on these settings, so the test stops if either differs.
  ASSERT_FALSE(off.serviceManager().settingsService()->executionSettings().objectIntersectionAppends());
  ASSERT_TRUE(on.serviceManager().settingsService()->executionSettings().objectIntersectionAppends());

  // The last argument decides whether the type is open: false refuses keys that are not listed,
  // true lets them pass.
  const auto closedA = makeRef<const ObjectType>(FieldTypes{field(u"a", string())}, false);
  const auto closedB = makeRef<const ObjectType>(FieldTypes{field(u"b", number())}, false);
  const auto closedC = makeRef<const ObjectType>(FieldTypes{field(u"c", RuntimeTypes::ref(TypeKind::Boolean))}, false);
  const auto openB = makeRef<const ObjectType>(FieldTypes{field(u"b", number())}, true);
  const ValueRef ab = objectOf({{keyOf(u"a"), str("x")}, {keyOf(u"b"), num(1)}});
  const ValueRef abc = objectOf({{keyOf(u"a"), str("x")}, {keyOf(u"b"), num(1)}, {keyOf(u"c"), boolean(true)}});
  const ValueRef bc = objectOf({{keyOf(u"b"), num(1)}, {keyOf(u"c"), boolean(true)}});
  struct Case {
    const char* what;
    TypeRef type;
    ValueRef value;
    bool whenOff;
    bool whenOn;
  };
  // With the setting off, each member must accept the whole value, so closed {a} refuses {a, b}.
  // With it on, the fields are merged first: {a} & {b} takes {a, b}, but still refuses the extra c
  // unless a member is open. In (A | B) & C, the alternative B & C is the one that takes {b, c}.
  const Case cases[] = {
      {"closed & closed", IntersectionType::of({closedA, closedB}), ab, false, true},
      {"closed & closed, an unclaimed pair", IntersectionType::of({closedA, closedB}), abc, false, false},
      {"closed & open", IntersectionType::of({closedA, openB}), abc, false, true},
      {"(A | B) & C", IntersectionType::of({UnionType::of({closedA, closedB}), closedC}), bc, false, true},
      {"a value of another kind", IntersectionType::of({closedA, closedB}), str("x"), false, false},
      {"not only objects", IntersectionType::of({string(), AnyType::instance().self()}), str("x"), true, true},
      {"no members", IntersectionType::of({}), num(1), true, true},
      {"a member refuses", IntersectionType::of({string(), number()}), str("x"), false, false},
  };
  for (const Case& c : cases) {
    // The same type object is asked under both contexts, so the outcome must follow the context
    // and not something remembered from the previous call.
    EXPECT_EQ(c.type->accepts(*c.value, off), c.whenOff) << c.what;
    EXPECT_EQ(c.type->accepts(*c.value, on), c.whenOn) << c.what;
  }
  // With the setting on, a key on both sides becomes one repeated field of either value type.
  const auto aString = makeRef<const ObjectType>(FieldTypes{field(u"a", string())}, false);
  const auto aNumber = makeRef<const ObjectType>(FieldTypes{field(u"a", number())}, false);
  const TypeRef both = IntersectionType::of({aString, aNumber});
  EXPECT_TRUE(both->accepts(*objectOf({{keyOf(u"a"), num(1)}}), on));
  EXPECT_TRUE(both->accepts(*objectOf({{keyOf(u"a"), num(1)}, {keyOf(u"a"), str("x")}}), on));
  // With the setting off there is no merged field, and the member that wants a String refuses the
  // number.
  EXPECT_FALSE(both->accepts(*objectOf({{keyOf(u"a"), num(1)}}), off));
  EXPECT_EQ(both->name(), "Object & Object");
}

TEST_F(CompositeTypesTest, NormalForms) {
  auto kind = [](TypeKind k) { return RuntimeTypes::ref(k); };
  const TypeRef a = string(), b = number(), c = kind(TypeKind::Boolean), d = kind(TypeKind::Uri);
  EXPECT_EQ(names(Types::normalizeType(*a, ctx())), (std::vector<std::string>{"String"}));
  // Two unions of two members multiply into four alternatives. The first union varies slowest, so
  // both String combinations come before the Number ones.
  const TypeRef product = IntersectionType::of({UnionType::of({a, b}), UnionType::of({c, d})});
  EXPECT_EQ(names(Types::normalizeType(*product, ctx())),
            (std::vector<std::string>{"String&Boolean", "String&Uri", "Number&Boolean", "Number&Uri"}));
  EXPECT_EQ(names(Types::normalizeType(*UnionType::of({IntersectionType::of({a, b}), c}), ctx())),
            (std::vector<std::string>{"String&Number", "Boolean"}));
  // A schema around the union does not turn it into a single alternative; the members inside are
  // still found.
  EXPECT_EQ(names(Types::normalizeType(*UnionType::of({a, b})->withSchema(schemaOf("x", num(1))), ctx())),
            (std::vector<std::string>{"String", "Number"}));
  const auto reference = makeRef<const ReferenceType>("P", [product] { return product; });
  EXPECT_EQ(names(Types::normalizeType(*reference, ctx())).size(), 4u);
  // An intersection of nothing has one alternative without conditions, which fits its accepting a
  // number above. A union of nothing has no alternative, so nothing could satisfy it.
  EXPECT_EQ(names(Types::normalizeType(*IntersectionType::of({}), ctx())), (std::vector<std::string>{""}));
  EXPECT_TRUE(names(Types::normalizeType(*UnionType::of({}), ctx())).empty());
  // The product is produced as it is consumed.
  int seen = 0;
  // The predicate is met at the second of four alternatives. A count of 2 shows that the rest were
  // not visited.
  EXPECT_TRUE(Types::normalizeType(*product, ctx()).anyOf([&](const Alternative&) { return ++seen == 2; }));
  EXPECT_EQ(seen, 2);

  using Lists = std::vector<std::vector<int>>;
  // Drains the combinations into a list, so that their number and order can be compared.
  auto all = [](Lists lists) {
    Lists result;
    for (const auto& combination : Types::combine(std::move(lists))) result.push_back(combination);
    return result;
  };
  EXPECT_EQ(all({{1, 2}, {3}}), (Lists{{1, 3}, {2, 3}}));
  // No lists give one empty combination, while a single empty list among others leaves none. These
  // are the same two edge cases as the empty intersection and the empty union above.
  EXPECT_EQ(all({}), (Lists{{}}));
  EXPECT_EQ(all({{1, 2}, {}}), Lists{});
}

TEST_F(CompositeTypesTest, IntersectedPropertiesMergeByKey) {
  const auto a = field(u"a", string());
  const auto b = field(u"b", number());
  // Keys that occur on one side only pass through as the very same field objects, left side first.
  FieldTypes distinct = Types::intersectProperties({a}, {b}, ctx());
  ASSERT_EQ(distinct.size(), 2u);
  EXPECT_EQ(distinct[0].get(), a.get());
  EXPECT_EQ(distinct[1].get(), b.get());

  const FieldTypes merged = Types::intersectProperties({a}, {field(u"a", number(), true)}, ctx());
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0]->valueType(ctx())->name(), "String | Number");
  // Required on one side and optional on the other gives a required field; it stays optional only
  // when both sides are.
  EXPECT_FALSE(merged[0]->optional());
  EXPECT_TRUE(merged[0]->repeated());
  EXPECT_TRUE(
      Types::intersectProperties({field(u"a", string(), true)}, {field(u"a", number(), true)}, ctx())[0]->optional());
  // A key repeated within one side is merged as well: two on the left and one on the right become
  // one field whose union lists the three types in order.
  const FieldTypes three =
      Types::intersectProperties({a, field(u"a", number())}, {field(u"a", AnyType::instance().self())}, ctx());
  ASSERT_EQ(three.size(), 1u);
  EXPECT_EQ(three[0]->valueType(ctx())->name(), "String | Number | Any");

  // Keys with attributes: the first key's name, every attribute joined, none optional.
  const auto first = field(keyType(name(u"k"), {attribute(u"x", string(), true)}), string());
  const auto second =
      field(keyType(name(u"k"), {attribute(u"x", number()), attribute(u"y", string(), true)}), number());
  const FieldTypes keyed = Types::intersectProperties({first}, {second}, ctx());
  ASSERT_EQ(keyed.size(), 1u);
  const TypeRef mergedKey = keyed[0]->keyType(ctx());
  // The raw pointer looks into mergedKey, which has to stay in a local to keep the key type alive
  // for the checks below.
  const auto* key = dynamic_cast<const KeyType*>(mergedKey.get());
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->nameType()->localName(), u"k");
  ASSERT_EQ(key->attributeTypes().size(), 2u);
  // Attribute x exists in both keys, so its types are united like field values; y comes from the
  // second key alone and keeps its type, though not its optional flag.
  EXPECT_EQ(key->attributeTypes()[0]->attributeValueType()->name(), "String | Number");
  EXPECT_EQ(key->attributeTypes()[1]->attributeValueType()->name(), "String");
  EXPECT_FALSE(key->attributeTypes()[1]->optional());
}

TEST_F(CompositeTypesTest, ValidateStopsAtTheFirstRefusal) {
  EXPECT_TRUE(Types::validate({}, {}, ctx()));
  // Surplus values are ignored: the boolean has no type to meet and does not matter.
  EXPECT_TRUE(Types::validate({string(), number()}, {str("x"), num(1), boolean(true)}, ctx()));
  const auto neverAsked = makeRef<const ReferenceType>("X", []() -> TypeRef { throw std::logic_error("asked"); });
  // The first pair already fails, so the throwing reference must not be resolved. An eager check
  // would end in logic_error instead of false.
  EXPECT_FALSE(Types::validate({number(), neverAsked}, {str("x"), str("y")}, ctx()));
  // Too few values are a refusal, unlike too many.
  EXPECT_FALSE(Types::validate({string(), string()}, {str("x")}, ctx()));
}

TEST_F(CompositeTypesTest, ArrayTypesTestTheKindAndCompareItems) {
  const auto strings = makeRef<const ArrayType>(tv(string()));
  // The items are not tested: an array of numbers passes as an array of String. The item type
  // matters only for equality.
  EXPECT_TRUE(strings->accepts(*array({num(1), num(2)}), ctx()));
  EXPECT_TRUE(strings->accepts(*array({}), ctx()));
  EXPECT_FALSE(strings->accepts(*objectOf({}), ctx()));
  EXPECT_FALSE(strings->accepts(*str("x"), ctx()));
  EXPECT_TRUE(strings->accepts(*TypeProbe::of(TypeKind::Array), ctx()));
  EXPECT_EQ(strings->toString(), "Array");
  EXPECT_TRUE(strings->equalsTo(*makeRef<const ArrayType>(tv(string())), ctx()));
  EXPECT_FALSE(strings->equalsTo(*makeRef<const ArrayType>(tv(number())), ctx()));
  EXPECT_FALSE(strings->equalsTo(*string(), ctx()));
  EXPECT_FALSE(strings->equalsTo(*strings->withSchema(schemaOf("x", num(1))), ctx()));
  // Builds a new object type on each call, so the two arrays compared below share no item type.
  // Having the same fields is not enough to make them equal.
  auto objectsOf = [] {
    return makeRef<const ArrayType>(tv(makeRef<const ObjectType>(FieldTypes{field(u"a", string())}, true)));
  };
  EXPECT_FALSE(objectsOf()->equalsTo(*objectsOf(), ctx()));
}

TEST_F(CompositeTypesTest, FunctionTypesTestArity) {
  struct Case {
    int expected;
    std::vector<const char*> params;
    bool accepted;
  };
  // A function fits when the expected count lies between its required and its total parameters.
  // {"a", "b", "c="} spans 2 to 3 and takes 2; {"a", "b", "c"} needs 3 and refuses it; {"a=", "b"}
  // spans 1 to 2 and takes 1.
  const Case cases[] = {
      {2, {"a", "b"}, true},       {2, {"a", "b", "c="}, true}, {2, {"a"}, false},
      {2, {"a", "b", "c"}, false}, {0, {"a=", "b="}, true},     {1, {"a=", "b"}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(expecting(c.expected)->accepts(*function(c.params), ctx()), c.accepted)
        << c.expected << " " << c.params.size();
  }
  EXPECT_TRUE(FunctionType::instance().accepts(*function({"a", "b", "c"}), ctx()));
  EXPECT_FALSE(FunctionType::instance().accepts(*str("f"), ctx()));
  // The general function type states no parameters, so it also passes as an operand where three
  // are expected.
  EXPECT_TRUE(expecting(3)->accepts(FunctionType::instance(), ctx()));
  // A required parameter after one with a default: callable with one argument (the default fills
  // the head), so one parameter is required.
  const auto minimum = makeRef<const FunctionType>(
      std::vector<FunctionParamType>{{tv(string()), "a", true}, {tv(string()), "b", false}}, nullptr);
  EXPECT_EQ(minimum->minParams(), 1);
  EXPECT_EQ(
      makeRef<const TestFunction>(
          std::vector<FunctionParameter>{{"a", string(), ValueProvider::constant(str("d"))}, {"b", string(), nullptr}})
          ->valueType(ctx())
          ->toString(),
      "Function");
  // The overloads take one and three arguments. Expecting 3 succeeds through the second, while 2
  // matches neither, as the gap between them is not filled.
  const auto overloaded = makeRef<const FunctionType>(
      std::vector<FunctionParamType>{}, nullptr,
      std::vector<TypeRef>{function({"a"})->valueType(ctx()), function({"a", "b", "c"})->valueType(ctx())});
  EXPECT_TRUE(expecting(3)->accepts(*overloaded, ctx()));
  EXPECT_FALSE(expecting(2)->accepts(*overloaded, ctx()));
  // An empty list of overloads differs from having no list: nothing is callable, so even zero
  // arguments are refused.
  EXPECT_FALSE(expecting(0)->accepts(
      *makeRef<const FunctionType>(std::vector<FunctionParamType>{}, nullptr, std::vector<TypeRef>{}), ctx()));

  // Coercion hands the value to the function coercer whatever the arity.
  const ValueRef two = function({"a", "b"});
  // The function takes two arguments and one is expected, yet the same object comes back. Arity is
  // a matter for accepts, not for coerce.
  EXPECT_EQ(expecting(1)->coerce(two, ctx()).get(), two.get());
  // The wrapper that adds a schema is removed, and the function inside it is returned.
  EXPECT_EQ(expecting(1)->coerce(AsValue::apply(two, schemaOf("x", num(1)), {}, ctx()), ctx()).get(), two.get());
  EXPECT_THROW(expecting(1)->coerce(str("f"), ctx()), core::UnsupportedTypeCoercionException);
}

}  // namespace
}  // namespace corvane::model
