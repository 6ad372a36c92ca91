#include "interpreted/node/updates/UpdaterNodes.h"

#include "interpreted/node/ExpressionFixtures.h"
#include "interpreted/node/structure/DynamicKeyValuePairIterator.h"
#include "interpreted/node/updates/ValueUpdater.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/NameSeq.h"
#include "model/values/AttributesValue.h"
#include "model/values/NameValue.h"
#include "model/values/ObjectValue.h"
#include "core/exception/UnsupportedTypeCoercionException.h"
#include "model/values/ReadOnceIterator.h"
#include "runtime/exception/ScriptExceptions.h"

namespace corvane::interpreted {
namespace {

using fixtures::HandFunctionNode;
using model::ValueRef;

struct Step {
  UpdaterKind kind;
  ValueRef selector;
};

class UpdaterNodesTest : public fixtures::ExpressionTest {
 public:
  UpdaterNodesTest() {
    slot("value");
    slot("index");
  }
  static Step field(const char* name) { return {UpdaterKind::FieldKind, key(name)}; }
  static Step multi(const char* name) { return {UpdaterKind::MultiFieldKind, key(name)}; }
  static Step at(std::int64_t index) { return {UpdaterKind::IndexKind, num(index)}; }
  // A function of (value, index) answering the body's value.
  const HandFunctionNode& function(const ValueNode& body) {
    return unit.make<HandFunctionNode>(std::vector<std::int32_t>{slot("value").slot, slot("index").slot}, body);
  }
  const ValueNode& answer(ValueRef value) { return function(unit.constant(std::move(value))); }
  // The function answering [value, index].
  const ValueNode& arguments() {
    return function(unit.lambda([this](ExecutionContext& ctx) {
      return model::ArrayValues::of({ctx.executionStack().getVariable(slot("value").slot),
                                     ctx.executionStack().getVariable(slot("index").slot)});
    }));
  }
  const UpdaterCaseNode& updateCase(std::vector<Step> path, const ValueNode& fn, bool forceCreate = false,
                                    const ValueNode* condition = nullptr) {
    const UpdaterExpressionElementNode* next = nullptr;
    for (auto step = path.rbegin(); step != path.rend(); ++step)
      next = &unit.make<UpdaterExpressionElementNode>(unit.constant(step->selector), step->kind, next);
    return unit.make<UpdaterCaseNode>(*next, fn, condition, forceCreate);
  }
  std::string update(ValueRef value, std::vector<const UpdaterCaseNode*> cases) {
    auto& node = unit.make<StaticUpdaterValueNode>(unit.constant(std::move(value)), unit.make<UpdaterCasesNode>(std::move(cases)));
    std::string outcome;
    const std::string failure = fixtures::failureText([&] { outcome = text(node.execute(run())); });
    return failure.empty() ? outcome : failure;
  }
  static ValueRef duplicated() {
    std::vector<model::KeyValuePair> pairs{{key("a"), num(1)}, {key("b"), num(0)}, {key("a"), num(2)}};
    return model::ObjectValues::of(std::move(pairs));
  }
};

TEST_F(UpdaterNodesTest, TheEdgesOfRewriting) {
  const ValueRef x = str("X");
  const ValueRef three = array({num(1), num(2), num(3)});
  const auto& rejects = function(unit.constant(boolean(false)));
  EXPECT_EQ(update(duplicated(), {&updateCase({field("a")}, answer(x))}), "{a: \"X\",b: 0,a: 2}");
  EXPECT_EQ(update(duplicated(), {&updateCase({multi("a")}, arguments())}), "{a: [1, 0],b: 0,a: [2, 1]}");
  EXPECT_EQ(update(three, {&updateCase({at(-1)}, arguments())}), "[1, 2, [3, 2]]");
  EXPECT_EQ(update(three, {&updateCase({at(0)}, answer(x)), &updateCase({at(-1)}, answer(x))}), "[\"X\", 2, \"X\"]");
  EXPECT_EQ(update(three, {&updateCase({at(5)}, answer(x))}), "[1, 2, 3]");
  EXPECT_EQ(update(three, {&updateCase({at(5)}, arguments(), true)}), "[1, 2, 3, [null, -1]]");
  // Each index resolves against the size on its own: -5 selects nothing and blocks nothing.
  EXPECT_EQ(update(three, {&updateCase({at(-5)}, answer(x)), &updateCase({at(-1)}, answer(x))}), "[1, 2, \"X\"]");
  EXPECT_EQ(update(three, {&updateCase({at(5)}, answer(x)), &updateCase({at(-1)}, answer(x))}), "[1, 2, \"X\"]");
  EXPECT_EQ(update(three, {&updateCase({at(-5)}, answer(x), true)}), "[1, 2, 3, \"X\"]");
  // Positions are 64-bit: 2^32 + 2 is no position of three elements.
  EXPECT_EQ(update(three, {&updateCase({at((std::int64_t{1} << 32) + 2)}, answer(x))}), "[1, 2, 3]");
  // Creation where the path is missing, and only there.
  EXPECT_EQ(update(object({}), {&updateCase({field("a"), field("b")}, arguments(), true)}), "{a: {b: [null, -1]}}");
  EXPECT_EQ(update(object({}), {&updateCase({field("a"), field("b")}, answer(x), true, &rejects)}), "{}");
  EXPECT_EQ(update(object({{"a", object({{"b", num(1)}})}}), {&updateCase({field("a"), field("b")}, arguments(), true)}),
            "{a: {b: [1, 0]}}");
  EXPECT_EQ(update(object({}), {&updateCase({field("a"), field("b")}, answer(x), true),
                                &updateCase({field("a"), at(0)}, answer(x), true)}),
            "There are two possible branches that need to be created that are from different types. One is Object other is "
            "Array, please change your code so they are not ambiguous.");
  // A case ending at a path hides the deeper ones through it.
  EXPECT_EQ(update(object({{"a", object({{"b", num(1)}})}}),
                   {&updateCase({field("a")}, answer(x)), &updateCase({field("a"), field("b")}, answer(num(9)))}),
            "{a: \"X\"}");
  // Steps that cannot enter leave the value as it is.
  EXPECT_EQ(update(array({object({{"a", num(1)}})}), {&updateCase({field("a")}, answer(x), true)}), "[{a: 1}]");
  EXPECT_EQ(update(null(), {&updateCase({field("a")}, answer(x), true)}), "null");
  EXPECT_EQ(update(str("s"), {&updateCase({at(0)}, answer(x), true)}), "\"s\"");
}

TEST_F(UpdaterNodesTest, NamespacesConditionsAndAttributes) {
  const model::Namespace ns(u"ns", u"urn:ns");
  const auto qualified = [](const char* name, std::optional<model::Namespace> in) -> ValueRef {
    return makeRef<const model::MaterializedKeyValue>(model::QualifiedName(std::string_view(name), std::move(in)));
  };
  const auto withAttributes = [](const char* name, std::vector<std::pair<const char*, ValueRef>> attributes) -> ValueRef {
    std::vector<model::NameValuePair> list;
    for (auto& [attribute, value] : attributes)
      list.emplace_back(makeRef<const model::NameValue>(model::QualifiedName(std::string_view(attribute))), value);
    return makeRef<const model::MaterializedKeyValue>(
        model::QualifiedName(std::string_view(name)),
        makeRef<const model::NameSeqAttributesValue>(makeRef<const model::SeqNameSeq>(std::move(list))));
  };
  const auto members = [](std::vector<model::KeyValuePair> pairs) { return model::ObjectValues::of(std::move(pairs)); };
  const ValueRef x = str("X");
  // A step without namespace takes the name in any namespace; one with a namespace only that URI.
  const ValueRef namespaced = members({{qualified("a", ns), num(1)}, {key("b"), num(2)}});
  EXPECT_EQ(update(namespaced, {&updateCase({field("a")}, answer(x))}), update(namespaced, {&updateCase({{UpdaterKind::FieldKind, qualified("a", ns)}}, answer(x))}));
  EXPECT_NE(update(namespaced, {&updateCase({field("a")}, answer(x))}), update(namespaced, {}));
  EXPECT_EQ(update(members({{key("a"), num(1)}}), {&updateCase({{UpdaterKind::FieldKind, qualified("a", ns)}}, answer(x))}), "{a: 1}");
  // Cases at one path: the first whose condition accepts; none accepting lets the deeper ones apply.
  const auto& rejects = function(unit.constant(boolean(false)));
  const auto& accepts = function(unit.constant(boolean(true)));
  const ValueRef nested = object({{"a", object({{"b", num(1)}})}});
  EXPECT_EQ(update(nested, {&updateCase({field("a")}, answer(str("first")), false, &rejects),
                            &updateCase({field("a")}, answer(str("second")), false, &accepts)}),
            "{a: \"second\"}");
  EXPECT_EQ(update(nested, {&updateCase({field("a")}, answer(str("first")), false, &rejects),
                            &updateCase({field("a"), field("b")}, answer(num(9)))}),
            "{a: {b: 9}}");
  // Attributes of a member's key: rewritten in place; created (force-create) after the others.
  const Step attribute{UpdaterKind::AttributeKind, key("x")};
  const Step created{UpdaterKind::AttributeKind, key("y")};
  const auto attributesOf = [&](const std::vector<const UpdaterCaseNode*>& cases, ValueRef keyValue) {
    auto& node = unit.make<StaticUpdaterValueNode>(unit.constant(members({{std::move(keyValue), num(0)}})),
                                                   unit.make<UpdaterCasesNode>(cases));
    const ValueRef result = node.execute(run())->materialize(run());
    const model::KeyValuePair pair = result->evaluate(run()).as<model::ObjectSeqRef>()->toIterator(run())->next();
    const ValueRef present = dynamic_cast<const model::AttributesCapable&>(*pair.key()).attributes(run());
    if (!present) return std::string("none");
    std::string listed;
    const auto items = present->evaluate(run()).as<model::NameSeqRef>()->toIterator();
    while (items->hasNext()) {
      const model::NameValuePair item = items->next();
      listed += text(item.name()) + "=" + text(item.value()) + " ";
    }
    return listed;
  };
  EXPECT_EQ(attributesOf({&updateCase({field("a"), attribute}, answer(x))}, withAttributes("a", {{"x", num(1)}, {"z", num(2)}})),
            text(makeRef<const model::NameValue>(model::QualifiedName("x"))) + "=\"X\" " +
                text(makeRef<const model::NameValue>(model::QualifiedName("z"))) + "=2 ");
  EXPECT_EQ(attributesOf({&updateCase({field("a"), created}, answer(x), true)}, key("a")),
            text(makeRef<const model::NameValue>(model::QualifiedName("y"))) + "=\"X\" ");
  EXPECT_EQ(attributesOf({&updateCase({field("a"), attribute}, answer(x))}, key("a")), "");
}

TEST_F(UpdaterNodesTest, APlainAndAMultiValuedStepKeepTheirOwnReach) {
  const auto& plain = updateCase({field("a")}, answer(str("P")));
  const auto& all = updateCase({multi("a")}, answer(str("M")));
  EXPECT_EQ(update(duplicated(), {&plain, &all}), "{a: \"P\",b: 0,a: \"M\"}");
  EXPECT_EQ(update(duplicated(), {&all, &plain}), "{a: \"M\",b: 0,a: \"M\"}");
}

TEST_F(UpdaterNodesTest, AStaticTreeIsBuiltOnceAndADynamicOnePerExecution) {
  int selections = 0;
  auto& selector = unit.lambda([&](ExecutionContext&) {
    ++selections;
    return key("a");
  });
  auto& step = unit.make<UpdaterExpressionElementNode>(selector, UpdaterKind::FieldKind);
  auto& cases = unit.make<UpdaterCasesNode>(std::vector<const UpdaterCaseNode*>{
      &unit.make<UpdaterCaseNode>(step, answer(num(0)), nullptr, false)});
  auto& staticNode = unit.make<StaticUpdaterValueNode>(unit.constant(object({{"a", num(1)}})), cases);
  auto& dynamicNode = unit.make<DynamicUpdaterValueNode>(unit.constant(object({{"a", num(1)}})), cases);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(text(staticNode.execute(run())), "{a: 0}");
  EXPECT_EQ(selections, 1);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(text(dynamicNode.execute(run())), "{a: 0}");
  EXPECT_EQ(selections, 3);
  // A selector that is no name fails at its step while the tree is built.
  auto& badStep = unit.make<UpdaterExpressionElementNode>(unit.constant(array({})), UpdaterKind::FieldKind);
  auto& badCases = unit.make<UpdaterCasesNode>(std::vector<const UpdaterCaseNode*>{
      &unit.make<UpdaterCaseNode>(badStep, answer(num(0)), nullptr, false)});
  EXPECT_THROW(unit.make<DynamicUpdaterValueNode>(unit.constant(object({})), badCases).execute(run()),
               core::UnsupportedTypeCoercionException);
}

TEST_F(UpdaterNodesTest, EachUpdaterCarriesTheTagOfItsClassAndTheSearchesReuseByIt) {
  auto& step = unit.make<UpdaterExpressionElementNode>(unit.constant(key("a")), UpdaterKind::FieldKind);
  const auto& cases = unit.make<UpdaterCasesNode>(std::vector<const UpdaterCaseNode*>{});
  const Ref<RootUpdater> root = makeRef<RootUpdater>(cases);
  const model::QualifiedName a("a");
  ValueUpdater& field = root->addFieldUpdater(a, step);
  ValueUpdater& multiField = root->addMultiFieldUpdater(a, step);
  ValueUpdater& attribute = root->addAttributeUpdater(a, step);
  ValueUpdater& index = root->addIndexUpdater(model::Number(std::int64_t{1}), step);
  TerminalUpdater& terminal = root->addTerminalUpdater(answer(num(0)), nullptr);
  // The searches tell a field, an attribute and an index of one name apart by their classes.
  EXPECT_EQ(&root->addFieldUpdater(a, step), &field);
  EXPECT_EQ(&root->addMultiFieldUpdater(a, step), &multiField);
  EXPECT_EQ(&root->addAttributeUpdater(a, step), &attribute);
  EXPECT_EQ(&root->addIndexUpdater(model::Number(std::int64_t{1}), step), &index);
  EXPECT_NE(&field, &multiField);
  EXPECT_EQ(root->children().size(), 5u);

  const struct {
    const ValueUpdater* updater;
    UpdaterClass tag;
  } updaters[] = {{root.get(), UpdaterClass::Root},           {&field, UpdaterClass::Field},
                  {&multiField, UpdaterClass::Field},         {&attribute, UpdaterClass::Attribute},
                  {&index, UpdaterClass::ArrayIndex},         {&terminal, UpdaterClass::Terminal}};
  for (const auto& u : updaters) {
    EXPECT_EQ(u.updater->updaterClass(), u.tag);
    EXPECT_EQ(core::isa<RootUpdater>(u.updater), dynamic_cast<const RootUpdater*>(u.updater) != nullptr);
    EXPECT_EQ(core::dynCast<FieldUpdater>(u.updater), dynamic_cast<const FieldUpdater*>(u.updater));
    EXPECT_EQ(core::dynCast<AttributeUpdater>(u.updater), dynamic_cast<const AttributeUpdater*>(u.updater));
    EXPECT_EQ(core::dynCast<ArrayIndexUpdater>(u.updater), dynamic_cast<const ArrayIndexUpdater*>(u.updater));
    EXPECT_EQ(core::dynCast<TerminalUpdater>(u.updater), dynamic_cast<const TerminalUpdater*>(u.updater));
  }
}

TEST_F(UpdaterNodesTest, ALazyRewriteOfADynamicObjectStaysFlattenable) {
  const ValueNode& part = unit.constant(duplicated());
  const ValueRef input = makeRef<const model::IteratorObjectValue>(
      makeRef<DynamicKeyValuePairIterator>(std::vector<const ValueNode*>{&part}, run(), part));
  auto& node = unit.make<StaticUpdaterValueNode>(
      unit.constant(input), unit.make<UpdaterCasesNode>(std::vector<const UpdaterCaseNode*>{&updateCase({field("b")}, answer(str("X")))}));
  const ValueRef result = node.execute(run());
  const model::PairIteratorRef members = result->evaluate(run()).as<model::ObjectSeqRef>()->toIterator(run());
  const auto* once = dynamic_cast<model::ReadOnceIterator<model::KeyValuePair>*>(members.get());
  ASSERT_NE(once, nullptr);
  EXPECT_NE(dynamic_cast<MappedDynamicKeyValuePairIterator*>(once->source().get()), nullptr);
  EXPECT_EQ(text(result), "{a: 1,b: \"X\",a: 2}");
}

TEST_F(UpdaterNodesTest, LargeInputsAreRewrittenAsTheyAreRead) {
  constexpr std::int64_t kMembers = 1'000'000;
  std::int64_t produced = 0;
  auto members = model::makeFunctionIterator<model::KeyValuePair>([&]() -> std::optional<model::KeyValuePair> {
    if (produced == kMembers) return std::nullopt;
    const std::string name = "k" + std::to_string(produced);
    return model::KeyValuePair(model::MaterializedKeyValue::of(name), num(produced++));
  });
  const ValueRef input = makeRef<const model::IteratorObjectValue>(std::move(members));
  auto& node = unit.make<StaticUpdaterValueNode>(
      unit.constant(input), unit.make<UpdaterCasesNode>(std::vector<const UpdaterCaseNode*>{&updateCase({field("k3")}, answer(str("X")))}));
  const ValueRef result = node.execute(run());
  EXPECT_EQ(produced, 0);
  const model::PairIteratorRef pairs = result->evaluate(run()).as<model::ObjectSeqRef>()->toIterator(run());
  std::int64_t read = 0;
  std::string fourth;
  while (pairs->hasNext()) {
    const model::KeyValuePair pair = pairs->next();
    if (read == 3) fourth = text(pair.value());
    if (++read == 5) {
      EXPECT_EQ(produced, 5);
    }
  }
  EXPECT_EQ(read, kMembers);
  EXPECT_EQ(fourth, "\"X\"");

  // A streamed array stays streamed.
  std::int64_t items = 0;
  auto elements = model::makeFunctionIterator<ValueRef>([&]() -> std::optional<ValueRef> {
    if (items == kMembers) return std::nullopt;
    return num(items++);
  });
  auto& arrayNode = unit.make<StaticUpdaterValueNode>(
      unit.constant(makeRef<const model::IteratorArrayValue>(std::move(elements))),
      unit.make<UpdaterCasesNode>(std::vector<const UpdaterCaseNode*>{&updateCase({at(2)}, answer(str("X")))}));
  const model::ValueIteratorRef values = arrayNode.execute(run())->evaluate(run()).as<model::ArraySeqRef>()->toIterator();
  EXPECT_EQ(items, 0);
  std::int64_t count = 0;
  while (values->hasNext()) {
    const ValueRef value = values->next();
    if (count++ == 2) {
      EXPECT_EQ(text(value), "\"X\"");
    }
  }
  EXPECT_EQ(count, kMembers);
}

}  // namespace
}  // namespace corvane::interpreted
