/*
 * Runs key, name, attribute, namespace and pair nodes and checks both the values they give and how
 * often those are rebuilt. Pointer identity is the main probe: equal addresses mean a cached
 * value, different ones a new value per execution. Counting child nodes back this up by showing
 * how often a child ran. The namespace test fills a variable slot in the current frame, because
 * the prefix node looks there when it is executed. One test lets several threads ask a fresh node
 * at once, each through its own run.
 */
#include "interpreted/node/structure/KeyNodes.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/exception/UnsupportedTypeCoercionException.h"
#include "interpreted/node/NodeTesting.h"
#include "interpreted/node/structure/NameNodes.h"
#include "interpreted/node/structure/ObjectNodes.h"
#include "model/values/AttributesValue.h"
#include "model/values/KeyValue.h"
#include "model/values/NameValue.h"
#include "parser/exception/ParseException.h"

namespace corvane::interpreted {
namespace {

using nodetesting::NodeTest;

class KeyAndNameNodesTest : public NodeTest {
 public:
  // The name carries no namespace or attributes of its own. A null condition leaves the attribute
  // unconditional, while one that yields false drops it without running its value.
  const ValueNode& attribute(const char* name, const ValueNode& value, const ValueNode* condition = nullptr) {
    return make<NameValuePairNode>(NameNode::apply(*unit.nodes, text(name), nullptr, nullptr), value, condition);
  }
  const AttributesNode& attributes(std::vector<const ValueNode*> elements) { return make<AttributesNode>(std::move(elements)); }
  model::ValueRef nsValue(const char* prefix, const char* uri) {
    return makeRef<const model::NamespaceValue>(model::Namespace(core::toUtf16(prefix), core::toUtf16(uri)));
  }
};

TEST_F(KeyAndNameNodesTest, ALiteralKeyIsBuiltOnceAndTakesNoPartInNotifications) {
  int children = 0;
  // Only the counter matters here: three executions of the key, the last one in another run, must
  // lead to a single run of this child.
  const ValueNode& attrs = counted(nsValue("unused", "u"), children);
  const ValueNode& key = KeyNode::literalKeyNode(*unit.nodes, text("a"), nullptr, &attrs);
  ASSERT_NE(dynamic_cast<const LiteralKeyNode*>(&key), nullptr);
  EXPECT_FALSE(key.shouldNotify());
  const model::ValueRef first = exec(key);
  EXPECT_EQ(exec(*&key).get(), first.get());
  EXPECT_EQ(newRun()->executionStack().depth(), 1);
  EXPECT_EQ(key.execute(*newRun()).get(), first.get());  // another run too
  EXPECT_EQ(children, 1);
  // An interpolated name is never cached.
  const ValueNode& interpolated = KeyNode::literalKeyNode(*unit.nodes, unit.constant(str("b")), nullptr, nullptr);
  // Both temporaries live until the comparison is done, so different addresses prove two objects
  // and not one reused allocation.
  EXPECT_NE(exec(interpolated).get(), exec(interpolated).get());
}

TEST_F(KeyAndNameNodesTest, ALiteralNameKeyKeepsItsNameAndRunsItsAttributesEveryTime) {
  int calls = 0;
  // Returns a new empty set at each call, so caching would show up twice below: as equal attribute
  // pointers and as a count of 1.
  auto& varying = unit.lambda([&](ExecutionContext&) {
    ++calls;
    return makeRef<const model::NameSeqAttributesValue>(makeRef<const model::SeqNameSeq>(std::vector<model::NameValuePair>{}));
  });
  const ValueNode& key = KeyNode::literalNameKeyNode(*unit.nodes, text("a"), nullptr, &varying);
  ASSERT_NE(dynamic_cast<const LiteralNameKeyNode*>(&key), nullptr);
  // The Ref is taken while exec's temporary still holds the key, which keeps the key alive past
  // this statement. The reference cast throws std::bad_cast if the value is not a key.
  const auto first = Ref<const model::KeyValue>(&dynamic_cast<const model::KeyValue&>(*exec(key)));
  const auto second = Ref<const model::KeyValue>(&dynamic_cast<const model::KeyValue&>(*exec(key)));
  EXPECT_NE(first.get(), second.get());
  EXPECT_NE(first->attributes().get(), second->attributes().get());
  EXPECT_EQ(&first->name().name(), &second->name().name());  // the same name, shared
  EXPECT_EQ(calls, 2);
}

TEST_F(KeyAndNameNodesTest, NamespacesComeFromTheirDeclarationsSlot) {
  // Creating the variable reserves a slot without a value, the state that the prefix node reports
  // as undeclared.
  const NameSlot ns0 = variables.createVariable("ns0");
  auto& prefix = make<NamespaceNode>(ns0);
  // The node gets a place of its own so that the exception's location can be compared with it.
  prefix._location(fixtures::spanOf("scripts::Ns", 3));
  try {
    exec(prefix);
    FAIL() << "an undeclared prefix was read";
  } catch (const parser::InvalidNamespacePrefixException& failure) {
    EXPECT_EQ(failure.message(), "The prefix ns0 has not been previously declared using ns");
    EXPECT_TRUE(static_cast<const parser::CorvLocation&>(*failure.location()).equals(*prefix.location()));
  }
  // Once the slot is filled the same node succeeds, so the earlier failure was not remembered.
  // Each execution reads the slot again, which is why overwriting it further down changes the
  // result too.
  run().executionStack().setVariable(ns0.slot, nsValue("ns0", "http://example.com/ns"));
  const ValueNode& key = make<KeyNode>(text("a"), &prefix, nullptr);
  const model::QualifiedName name = exec(key)->evaluate(run()).as<model::QualifiedName>();
  EXPECT_EQ(name.name(), u"a");
  ASSERT_TRUE(name.hasNamespace());
  EXPECT_EQ(name.ns()->uri(), u"http://example.com/ns");
  // An object of prefix and uri goes through the Namespace coercion.
  run().executionStack().setVariable(ns0.slot, object({{"prefix", str("p")}, {"uri", str("urn:x")}}));
  EXPECT_EQ(exec(prefix)->evaluate(run()).as<model::Namespace>().uri(), u"urn:x");
}

TEST_F(KeyAndNameNodesTest, AttributesKeepTheirOrderAndSpreadComputedSets) {
  int skipped = 0;
  // Traced in order: both c attributes stay, as duplicates are not merged; d is dropped by its
  // false condition and its value never runs; the object spreads into e and f; the nested set adds
  // g; null and plain text add nothing.
  const ValueNode& attrs = attributes({
      &attribute("c", number(2)),
      &attribute("c", number(3)),
      &attribute("d", counted(num(4), skipped), &truth(false)),
      &unit.constant(object({{"e", num(5)}, {"f", num(6)}})),
      &attributes({&attribute("g", number(7))}),
      &make<NullNode>(),
      &text("ignored"),
  });
  EXPECT_EQ(show(attrs), "(c: 2, c: 3, e: 5, f: 6, g: 7)");
  EXPECT_EQ(skipped, 0);
  const ValueNode& key = KeyNode::literalKeyNode(*unit.nodes, text("a"), nullptr, &attributes({&attribute("c", number(2))}));
  EXPECT_EQ(show(ObjectNode::apply(*unit.nodes, {&make<KeyValuePairNode>(key, number(1), nullptr, false)})),
            "{a @(c: 2): 1}");
}

TEST_F(KeyAndNameNodesTest, ComputedKeysAndNames) {
  // A complete key value with a namespace but no attributes, so that anything shown after @ below
  // must come from the node.
  const auto keyWithNs = makeRef<const model::DefaultKeyValue>(
      model::QualifiedName(std::u16string(u"k"), model::Namespace(u"p", u"urn:p")),
      makeRef<const model::NameSeqAttributesValue>(makeRef<const model::SeqNameSeq>(std::vector<model::NameValuePair>{})));
  const ValueNode& fromKey = make<DynamicKeyNode>(unit.constant(keyWithNs), nullptr);
  EXPECT_EQ(exec(fromKey).get(), keyWithNs.get());  // kept whole without attributes of its own
  // With attributes on the node a new key is made: name and prefix come from the computed key, z
  // from the node.
  const ValueNode& replaced = make<DynamicKeyNode>(unit.constant(keyWithNs), &attributes({&attribute("z", number(1))}));
  EXPECT_EQ(show(exec(replaced)), "p#k @(z: 1)");

  const model::ValueRef fromString = exec(make<DynamicKeyNode>(text("s"), nullptr));
  EXPECT_EQ(show(fromString), "s");
  // Compares addresses: a key made from a string carries the shared unknown location, not the
  // place of the text node.
  EXPECT_EQ(fromString->location().get(), &parser::UnknownLocation::instance());
  // A number is accepted as a key through its text, 12 becoming "12", whereas the dynamic name at
  // the end of this test refuses a number.
  EXPECT_EQ(show(exec(make<DynamicKeyNode>(number(12), nullptr))), "12");
  // Caught by hand because the message matters as well: it has to name Key as the target of the
  // coercion.
  try {
    exec(make<DynamicKeyNode>(unit.constant(object({})), nullptr));
    FAIL() << "an object became a key";
  } catch (const core::UnsupportedTypeCoercionException& failure) {
    EXPECT_NE(failure.message().find("to Key"), std::string::npos) << failure.message();
  }
  // Constant text without namespace or attributes makes the factory choose the caching node; the
  // dynamic name node below takes its name from whatever its child yields.
  const ValueNode& literalName = NameNode::apply(*unit.nodes, text("n"), nullptr, nullptr);
  ASSERT_NE(dynamic_cast<const LiteralNameNode*>(&literalName), nullptr);
  EXPECT_EQ(exec(literalName).get(), exec(literalName).get());
  EXPECT_EQ(exec(literalName)->evaluate(run()).as<model::QualifiedName>().name(), u"n");
  EXPECT_EQ(exec(make<DynamicNameNode>(text("m")))->evaluate(run()).as<model::QualifiedName>().name(), u"m");
  EXPECT_THROW(exec(make<DynamicNameNode>(number(1))), core::UnsupportedTypeCoercionException);
}

// A literal name makes its value on the first ask: threads that ask a fresh node at once, through
// runs of their own, all get the one value published, located at the node.
TEST_F(KeyAndNameNodesTest, ThreadsAskingAFreshLiteralNameShareItsOneValue) {
  // A node can be raced only on its first ask, so each round makes a fresh one.
  for (int round = 0; round < 8; ++round) {
    const auto& name = make<LiteralNameNode>(model::QualifiedName(std::u16string(u"n")));
    fixtures::ThreadRuns runs = threadRuns(4);
    const model::Value* seen[4] = {};
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it, and each thread writes
    // just its own element of the array.
    for (std::size_t t = 0; t < 4; ++t) threads.emplace_back([&, t] { seen[t] = name.execute(runs[t]).get(); });
    // Joining comes before any read of the array: it makes the threads' writes visible here and
    // rules out a data race.
    for (std::thread& thread : threads) thread.join();
    ASSERT_NE(seen[0], nullptr);
    for (const model::Value* value : seen) EXPECT_EQ(value, seen[0]);
    EXPECT_EQ(name.value().get(), seen[0]);
    const auto* value = dynamic_cast<const model::NameValue*>(seen[0]);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->name().name(), u"n");
    EXPECT_EQ(value->location().get(), name.place().location().get());
  }
}

TEST_F(KeyAndNameNodesTest, ALiteralPairIsBuiltOnceAndValuesStayUnread) {
  // The last argument marks the pair as literal. Two different runs must then get the same key and
  // the same value object.
  const auto& literal = member("a", number(1), nullptr, true);
  const model::KeyValuePair first = literal.toKeyValuePair(run());
  const model::KeyValuePair again = literal.toKeyValuePair(*newRun());
  EXPECT_EQ(first.key().get(), again.key().get());
  EXPECT_EQ(first.value().get(), again.value().get());
  EXPECT_NE(exec(literal).get(), exec(literal).get());  // a fresh pair value around it
  int values = 0;
  // Without the literal flag the value node runs at each call, hence a count of 2 after two calls.
  const auto& plain = member("a", counted(num(1), values));
  plain.toKeyValuePair(run());
  plain.toKeyValuePair(run());
  EXPECT_EQ(values, 2);

  // The value is held as the node returned it: an object that fails when read still pairs.
  const ValueNode& failingObject = ObjectNode::apply(*unit.nodes, {&number(1)});
  EXPECT_NO_THROW(member("lazy", failingObject).toKeyValuePair(run()));
}

}  // namespace
}  // namespace corvane::interpreted
