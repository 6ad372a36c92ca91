/*
 * Exercises the nodes that build types and schemas, from unions, object types and literal types
 * down to the single properties of a schema. The fixture's helpers assemble small node trees, run
 * them and unwrap the result to a type or to name=value text that a test can compare. Slots are
 * created in the fixture's variables and filled by hand on a run's stack. Further contexts from
 * newRun show what is kept across runs and what belongs to one run.
 */
#include "interpreted/node/structure/TypeNodes.h"

#include <gtest/gtest.h>

#include "interpreted/node/NodeTesting.h"
#include "interpreted/node/structure/schema/SchemaNodes.h"
#include "model/structure/Schema.h"
#include "model/types/ArrayType.h"
#include "model/types/ExtendedType.h"
#include "model/types/KeyType.h"
#include "model/types/ObjectType.h"
#include "model/types/SimpleTypes.h"
#include "model/types/UnionType.h"

namespace corvane::interpreted {
namespace {

using nodetesting::NodeTest;

class TypeAndSchemaNodesTest : public NodeTest {
 public:
  // The two schemas end up in different places: schema becomes part of the type itself and is read
  // from the type, while typeSchema belongs to the value that holds the type and is read from that
  // value.
  const TypeNode& type(model::TypeKind kind, const SchemaNode* schema = nullptr, const SchemaNode* typeSchema = nullptr) {
    return make<TypeNode>(model::RuntimeTypes::ref(kind), schema, typeSchema);
  }
  const SchemaPropertyNode& property(const char* name, const ValueNode& value, const ValueNode* condition = nullptr) {
    return make<SchemaPropertyNode>(text(name), value, condition);
  }
  const SchemaNode& schema(std::vector<const SchemaPropertyNode*> properties) {
    return make<SchemaNode>(std::move(properties), SchemaNodeOrigin::Explicit);
  }
  model::TypeRef typeOf(const ValueNode& node) { return exec(node)->evaluate(run()).as<model::TypeRef>(); }
  // name=value of each property, in order.
  std::string propertiesOf(const model::SchemaRef& schema) {
    std::string text;
    // A repeated name is printed once for each occurrence, and each pair ends with a blank, so the
    // expected strings end with one too.
    for (const model::SchemaProperty& p : schema->properties(run())) {
      text += core::toUtf8(p.name()->evaluate(run()).as<model::TextRef>()->toString()) + "=" + show(p.value()) + " ";
    }
    return text;
  }
};

TEST_F(TypeAndSchemaNodesTest, CompoundTypesKeepTheirMembersAndNames) {
  const auto& unionNode =
      make<UnionTypeNode>(std::vector<const ValueNode*>{&type(model::TypeKind::String), &type(model::TypeKind::Number)},
                          nullptr, nullptr);
  EXPECT_EQ(typeOf(unionNode)->name(), "String | Number");
  const auto& nested = make<UnionTypeNode>(std::vector<const ValueNode*>{&unionNode, &type(model::TypeKind::Null)},
                                           nullptr, nullptr);
  const model::TypeRef outer = typeOf(nested);
  // The name reads as three alternatives although the outer union has two members, the inner union
  // and Null. The name alone therefore can't show the nesting.
  EXPECT_EQ(outer->name(), "String | Number | Null");
  EXPECT_EQ(dynamic_cast<const model::UnionType&>(*outer).members().size(), 2u);  // not flattened
  const auto& both = make<IntersectionTypeNode>(
      std::vector<const ValueNode*>{&type(model::TypeKind::Object), &type(model::TypeKind::Object)}, nullptr, nullptr);
  EXPECT_EQ(typeOf(both)->name(), "Object & Object");

  const auto& property = make<RKeyValuePairTypeNode>(
      make<RKeyTypeNode>(make<RNameTypeNode>(u"a", nullptr, nullptr), std::vector<const RNameValuePairTypeNode*>{}, nullptr),
      type(model::TypeKind::String), true, true);
  const model::TypeRef pair = typeOf(property);
  EXPECT_TRUE(dynamic_cast<const model::KeyValuePairType&>(*pair).optional());
  EXPECT_TRUE(dynamic_cast<const model::KeyValuePairType&>(*pair).repeated());
  // The final false closes the object type, which its text shows by starting with {| .
  const auto& closed = make<RObjectTypeNode>(std::vector<const RKeyValuePairTypeNode*>{&property}, nullptr, nullptr, false);
  const model::TypeRef closedType = typeOf(closed);
  EXPECT_FALSE(dynamic_cast<const model::ObjectType&>(*closedType).open());
  EXPECT_EQ(closedType->toString().substr(0, 2), "{|");

  const auto& array = make<ArrayTypeNode>(type(model::TypeKind::Number), nullptr, nullptr);
  EXPECT_NE(dynamic_cast<const model::ArrayType*>(typeOf(array).get()), nullptr);
  EXPECT_EQ(typeOf(make<TypeParameterNode>(type(model::TypeKind::Number)))->name(), "Number");
}

TEST_F(TypeAndSchemaNodesTest, ASchemaExtendsTheTypeAndATypeSchemaResolvesOnceInItsFrame) {
  const NameSlot format = variables.createVariable("format");
  // Without a schema the node gives out the shared runtime type itself, so the pointers are
  // compared and not just the names.
  EXPECT_EQ(typeOf(type(model::TypeKind::String)).get(), &model::RuntimeTypes::get(model::TypeKind::String));
  const auto& withSchema = type(model::TypeKind::String, &schema({&property("format", read(format))}));
  run().executionStack().setVariable(format.slot, str("x"));
  const model::TypeRef extended = typeOf(withSchema);
  EXPECT_NE(dynamic_cast<const model::ExtendedType*>(extended.get()), nullptr);
  // The extended type keeps the name String; only its class tells it from the plain one.
  EXPECT_EQ(extended->name(), "String");

  int runs = 0;
  bool fail = true;
  // Counts its runs and throws while fail is set, which lets the test tell a delayed, a failed and
  // a kept evaluation apart.
  auto& flaky = unit.lambda([&](ExecutionContext& ctx) -> model::ValueRef {
    ++runs;
    if (fail) throw std::runtime_error("not yet");
    return ctx.executionStack().getVariable(format.slot);
  });
  const auto& metadata = type(model::TypeKind::Number, nullptr, &schema({&property("unit", flaky)}));
  model::ValueRef value;
  // The value is built in frame f, where format holds cm, while the outer frame holds x. The
  // schema is first read after f has been left, so reading the slot from the active frame at that
  // point would not give cm.
  run().runInNewFrame(unit.constant(null()), std::string("f"), [&] {
    run().executionStack().setVariable(format.slot, str("cm"));
    value = exec(metadata);
    return 0;
  });
  EXPECT_EQ(runs, 0);  // nothing until the metadata is asked
  EXPECT_THROW(value->schema(run()), std::runtime_error);
  fail = false;
  EXPECT_EQ(propertiesOf(value->schema(run())), "unit=\"cm\" ");  // the frame of the scope that built it
  EXPECT_EQ(propertiesOf(value->schema(*newRun())), "unit=\"cm\" ");
  // One run failed and one succeeded. The failure was not kept, so the second attempt ran the node
  // again; the success was kept, so the read from another run added nothing.
  EXPECT_EQ(runs, 2);
}

TEST_F(TypeAndSchemaNodesTest, ALiteralTypeKeepsOnlyConstantTypes) {
  const auto& constant = make<RLiteralTypeNode>(make<ArrayTypeNode>(type(model::TypeKind::Number), nullptr, nullptr));
  EXPECT_TRUE(constant.isConstant());
  // Identity is the point here: a constant literal yields the same value object on each execution,
  // and the next line shows that another run gets it as well.
  EXPECT_EQ(exec(constant).get(), exec(constant).get());
  EXPECT_EQ(constant.execute(*newRun()).get(), exec(constant).get());

  // A schema read from a run is that run's: never kept for the next.
  const NameSlot format = variables.createVariable("format");
  const auto& perRun = make<RLiteralTypeNode>(type(model::TypeKind::String, &schema({&property("format", read(format))})));
  EXPECT_FALSE(perRun.isConstant());
  // Two fresh runs put different values in the same slot and execute the same node. Had the first
  // result been kept, the second pass would still read dd instead of MM.
  for (const char* each : {"dd", "MM"}) {
    Ref<ExecutionContext> own = newRun();
    own->executionStack().setVariable(format.slot, str(each));
    const model::TypeRef t = perRun.execute(*own)->evaluate(*own).as<model::TypeRef>();
    EXPECT_EQ(propertiesOf(t->schema(*own)), std::string("format=\"") + each + "\" ");
  }
  // So is a type schema bound to a run's frame, and a namespace read from a slot.
  EXPECT_FALSE(make<RLiteralTypeNode>(type(model::TypeKind::String, nullptr, &schema({}))).isConstant());
  EXPECT_FALSE(make<RNameTypeNode>(u"a", &text("ns"), nullptr).isConstant());
  // A literal around a node that is constant but yields null, not a type, does not count as
  // constant either.
  EXPECT_FALSE(make<RLiteralTypeNode>(unit.constant(null())).isConstant());
}

TEST_F(TypeAndSchemaNodesTest, TheNativeTypeTable) {
  // Names map to shared instances, so pointers are compared. Date stands for the kind LocalDate. A
  // null entry means that the name is not in the table: Trait is absent, and string is not found
  // because case counts.
  const std::pair<const char*, const model::Type*> cases[] = {
      {"String", &model::RuntimeTypes::get(model::TypeKind::String)},
      {"Date", &model::RuntimeTypes::get(model::TypeKind::LocalDate)},
      {"Array", &model::ArrayType::instance()},
      {"Nothing", &model::NothingType::instance()},
      {"Function", &model::RuntimeTypes::get(model::TypeKind::Function)},
      {"Trait", nullptr},
      {"string", nullptr},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(nativeType(name).get(), expected);
  }
}

TEST_F(TypeAndSchemaNodesTest, SchemasKeepTheirPresentPropertiesInOrder) {
  int skipped = 0;
  // The first a has no condition and stays, b is dropped on false, c is dropped on null, and the
  // second a stays on true. Equal names are not merged, so the result is a=1 a=4.
  const SchemaNode& node = schema({&property("a", number(1)), &property("b", counted(num(2), skipped), &truth(false)),
                                   &property("c", number(3), &make<NullNode>()), &property("a", number(4), &truth(true))});
  EXPECT_EQ(propertiesOf(exec(node)->evaluate(run()).as<model::SchemaRef>()), "a=1 a=4 ");
  // The value of a dropped property is not evaluated, so the counter around b stays at zero.
  EXPECT_EQ(skipped, 0);
  const model::SchemaRef empty = exec(schema({&property("x", number(1), &truth(false))}))->evaluate(run()).as<model::SchemaRef>();
  // When all properties fall away the result is still a schema, with an empty list, and not null.
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->properties(run()).empty());

  auto log = std::make_shared<fixtures::EventLog>();
  ExecutionContext::Parameters parameters;
  parameters.evaluationContext = context.context.get();
  parameters.notifications = NotificationManager::apply({std::make_shared<fixtures::RecordingListener>("L", log)});
  Ref<ExecutionContext> listened = ExecutionContext::create(std::move(parameters));
  schema({&property("kept", number(1)), &property("dropped", number(2), &truth(false))}).execute(*listened);
  // Conditions are settled for the whole list before a property is built: the Boolean of the
  // second property is logged ahead of the first property's node. The dropped property leaves no
  // SchemaPropertyNode event of its own.
  EXPECT_EQ(log->take(), (std::vector<std::string>{"L pre SchemaNode", "L pre BooleanNode", "L post BooleanNode",
                                                   "L pre SchemaPropertyNode", "L pre StringNode", "L post StringNode",
                                                   "L pre NumberNode", "L post NumberNode", "L post SchemaPropertyNode",
                                                   "L post SchemaNode"}));
}

}  // namespace
}  // namespace corvane::interpreted
