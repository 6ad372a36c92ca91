#include "interpreted/node/types/TypeReferenceNodes.h"

#include "interpreted/node/ExpressionFixtures.h"
#include "interpreted/node/types/TypeSelectorReferenceNode.h"
#include "model/structure/Schema.h"
#include "model/types/ArrayType.h"
#include "model/types/KeyType.h"
#include "model/types/ObjectType.h"
#include "model/types/ReferenceType.h"
#include "model/types/Types.h"
#include "model/types/UnionType.h"
#include "model/values/TypeValue.h"
#include "core/Utf.h"
#include "parser/exception/CorvRuntimeException.h"
#include "runtime/exception/ScriptExceptions.h"

namespace corvane::interpreted {
namespace {

using fixtures::failureText;
using model::TypeRef;
using model::ValueRef;

class TypeReferenceNodesTest : public fixtures::ExpressionTest {
 public:
  static TypeRef string() { return model::RuntimeTypes::ref(model::TypeKind::String); }
  static TypeRef number() { return model::RuntimeTypes::ref(model::TypeKind::Number); }
  static ValueRef typeValue(TypeRef type, model::SchemaRef metadata = nullptr) {
    return makeRef<const model::DefaultTypeValue>(std::move(type), model::LocationProvider(),
                                                  metadata ? model::DefaultSchemaProvider::fixed(metadata) : nullptr);
  }
  static model::SchemaRef schema(std::vector<std::pair<const char*, const char*>> properties) {
    std::vector<model::SchemaProperty> list;
    for (auto& [name, value] : properties) list.emplace_back(str(name), str(value));
    return makeRef<const model::DefaultSchema>(std::move(list));
  }
  // A schema node that counts its executions.
  const ValueNode& schemaNode(model::SchemaRef content, int* executions = nullptr) {
    return unit.lambda([content, executions](ExecutionContext&) -> ValueRef {
      if (executions) ++*executions;
      return makeRef<const model::SchemaValue>(content);
    }, "SchemaNode");
  }
  std::string property(const model::SchemaRef& schema, const char16_t* name) {
    const ValueRef value = schema ? schema->valueOf(name, ctx()) : nullptr;
    return value ? text(value) : "none";
  }
  static TypeRef typeOf(const ValueRef& value, model::EvaluationContext& ctx) {
    return value->evaluate(ctx).as<TypeRef>();
  }
  static TypeRef referenced(const TypeRef& type, model::EvaluationContext& ctx) {
    return dynamic_cast<const model::ReferenceType&>(*type).referencedType(ctx);
  }
  // {name: type, ...}, closed; a name "ns#x" is x in the namespace "urn:ns".
  static TypeRef objectType(std::vector<std::pair<std::string, TypeRef>> fields) {
    model::FieldTypes list;
    for (auto& [name, type] : fields) {
      const auto hash = name.find('#');
      Ref<const model::NameType> nameType =
          hash == std::string::npos
              ? makeRef<const model::NameType>(core::toUtf16(name))
              : makeRef<const model::NameType>(core::toUtf16(name.substr(hash + 1)), makeRef<const model::NamespaceType>(u"urn:ns"));
      list.push_back(makeRef<const model::KeyValuePairType>(model::Types::typeValue(makeRef<const model::KeyType>(nameType)),
                                                            model::Types::typeValue(type), false, false));
    }
    return makeRef<const model::ObjectType>(std::move(list), false);
  }
};

TEST_F(TypeReferenceNodesTest, AReferenceReadsItsDeclarationOnFirstNeedInItsFrame) {
  const NameSlot t = slot("T");
  auto& reference = unit.make<TypeReferenceNode>(t);
  reference._location(fixtures::spanOf("scripts::Main", 5));
  const ValueRef value = reference.execute(run());  // before the declaration ran
  const TypeRef type = typeOf(value, run());
  EXPECT_EQ(type->name(), "T");
  try {
    type->accepts(*str("x"), run());
    FAIL() << "an empty declaration resolved";
  } catch (const runtime::InvalidTypeNameException& missing) {
    EXPECT_EQ(missing.message(), "There is no type named 'T'");
    EXPECT_TRUE(fixtures::sameLocation(missing.location(), reference.location()));
  }
  set("T", typeValue(string()));  // the declaration runs later; the next use tries again
  EXPECT_TRUE(type->accepts(*str("x"), run()));
  EXPECT_FALSE(type->accepts(*num(1), run()));
  // Used from a context of another run (no frame of the reference's on its stack).
  corvane::testing::TestContext other;
  EXPECT_TRUE(type->accepts(*str("y"), *other.context));
}

TEST_F(TypeReferenceNodesTest, SchemasAndMetadataOfAReference) {
  slot("T");
  set("T", typeValue(string(), schema({{"label", "declared"}, {"unit", "cm"}})));
  int executions = 0;
  // T {format: '#.00'}: an extended type of T's name over T, its schema computed once per value.
  const ValueRef withSchema =
      unit.make<TypeReferenceNode>(slot("T"), &schemaNode(schema({{"format", "#.00"}}), &executions)).execute(run());
  const TypeRef resolved = referenced(typeOf(withSchema, run()), run());
  EXPECT_EQ(resolved->name(), "String");
  EXPECT_EQ(resolved->baseType(run()).get(), string().get());
  EXPECT_EQ(property(resolved->schema(run()), u"format"), "\"#.00\"");
  referenced(typeOf(withSchema, run()), run());
  EXPECT_EQ(executions, 1);
  // Metadata: explicit alone; annotation-derived over the declaration's; else the declaration's.
  const auto metadata = [&](SchemaPart part) {
    return unit.make<TypeReferenceNode>(slot("T"), nullptr, part).execute(run())->schema(run());
  };
  const model::SchemaRef explicitOnly = metadata({&schemaNode(schema({{"label", "mine"}})), false});
  EXPECT_EQ(property(explicitOnly, u"label"), "\"mine\"");
  EXPECT_EQ(property(explicitOnly, u"unit"), "none");
  const model::SchemaRef merged = metadata({&schemaNode(schema({{"label", "annotated"}})), true});
  EXPECT_EQ(property(merged, u"label"), "\"annotated\"");
  EXPECT_EQ(property(merged, u"unit"), "\"cm\"");
  EXPECT_EQ(property(metadata({}), u"label"), "\"declared\"");
}

TEST_F(TypeReferenceNodesTest, TypeArgumentsRunInTheDeclarationsCallOnFirstUseOnly) {
  int calls = 0;
  auto& call = unit.lambda([&](ExecutionContext&) {
    ++calls;
    return typeValue(string());
  });
  const ValueRef value = unit.make<TypeReferenceWithTypeParamNode>("Pair", call).execute(run());
  const TypeRef type = typeOf(value, run());
  EXPECT_EQ(type->name(), "Pair");
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(type->accepts(*str("x"), run()));
  EXPECT_FALSE(type->accepts(*num(1), run()));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(value->schema(run()), nullptr);
}

TEST_F(TypeReferenceNodesTest, ARecursiveDeclarationResolvesWithoutKeepingItself) {
  // type L = Array<L>: the declaration holds a reference to itself.
  const NameSlot l = slot("L");
  const ValueRef itemType = unit.make<TypeReferenceNode>(l).execute(run());
  const TypeRef declared = makeRef<const model::ArrayType>(itemType);
  set("L", typeValue(declared));
  const TypeRef type = typeOf(unit.make<TypeReferenceNode>(l).execute(run()), run());
  EXPECT_TRUE(type->accepts(*array({array({})}), run()));
  EXPECT_FALSE(type->accepts(*num(1), run()));
  // The item type reads the same declaration; no count of it is kept (the leak check shows a cycle).
  EXPECT_EQ(referenced(typeOf(itemType, run()), run()).get(), declared.get());
}

TEST_F(TypeReferenceNodesTest, SelectionsOutOfDeclaredTypes) {
  for (const char* name : {"A", "U", "V", "I", "J", "N", "D"}) slot(name);
  set("A", typeValue(objectType({{"street", string()}, {"zip", number()}, {"street", number()}})));
  set("U", typeValue(model::UnionType::of({objectType({{"a", string()}}), objectType({{"a", number()}})})));
  set("V", typeValue(model::UnionType::of({objectType({{"a", string()}}), objectType({{"b", number()}})})));
  set("I", typeValue(model::IntersectionType::of({objectType({{"a", string()}}), objectType({{"b", number()}})})));
  set("J", typeValue(model::IntersectionType::of({objectType({{"a", string()}}), string()})));
  set("N", typeValue(objectType({{"ns#street", string()}, {"zip", number()}})));
  set("D", typeValue(string()));
  auto select = [&](const char* type, const char* key, std::optional<model::Namespace> ns = std::nullopt) -> const ValueNode& {
    auto& keyNode = unit.constant(makeRef<const model::DefaultKeyValue>(model::QualifiedName(std::string_view(key), ns)));
    keyNode._location(fixtures::spanOf("scripts::Main", 9));
    return unit.make<TypeSelectorReferenceNode>(unit.make<TypeReferenceNode>(slot(type)), keyNode, key);
  };
  // The selected type, or the failure of its first use.
  auto selected = [&](const ValueNode& node) {
    const TypeRef type = typeOf(node.execute(run()), run());
    std::string outcome;
    const std::string failure = failureText([&] { outcome = referenced(type, run())->name(); });
    return failure.empty() ? outcome : failure;
  };
  EXPECT_EQ(typeOf(select("A", "street").execute(run()), run())->name(), "street.A");
  EXPECT_EQ(selected(select("A", "street")), "String");  // the first of two declarations
  EXPECT_EQ(selected(select("A", "city")), "Key not found");
  EXPECT_EQ(selected(select("U", "a")), "String | Number");
  EXPECT_EQ(selected(select("V", "a")), "Key not found");
  EXPECT_EQ(selected(select("I", "b")), "Number");
  EXPECT_EQ(selected(select("J", "a")), "Cannot do selection on Type: " + typeOf(run().executionStack().getVariable(slot("J").slot), run())->name());
  EXPECT_EQ(selected(select("D", "a")), "Cannot do selection on Type: String");
  const model::Namespace other(u"other", u"urn:ns");
  EXPECT_EQ(selected(select("N", "street", other)), "String");
  EXPECT_EQ(selected(select("N", "street")), "Key not found");
  EXPECT_EQ(selected(select("N", "zip", other)), "Key not found");
  // A selection of a selection names the innermost reference; failures are located at the key.
  auto& nested = unit.make<TypeSelectorReferenceNode>(select("A", "zip"), unit.constant(key("x")), "x");
  EXPECT_EQ(typeOf(nested.execute(run()), run())->name(), "x.A");
  try {
    referenced(typeOf(select("A", "city").execute(run()), run()), run());
  } catch (const parser::CorvRuntimeException& failure) {
    EXPECT_TRUE(fixtures::sameLocation(failure.location(), fixtures::spanOf("scripts::Main", 9)));
  }
}

}  // namespace
}  // namespace corvane::interpreted
