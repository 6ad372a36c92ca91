/*
 * Checks when object nodes do their work: on building the node, on executing it, or while the
 * members are read. Plain and filtered member lists are built at each execution, literal objects
 * once for all runs, and dynamic and head-tail objects open their parts as a reader reaches them.
 * Counting nodes reveal the moment a part runs, and failing parts show that an error surfaces only
 * at the member where reading arrives. Most lazy cases follow one path: execute the node, evaluate
 * the value to an object sequence, then pull pairs from its iterator. Later tests add mapped
 * iterators, CPU limit checks and deep recursion on that same path.
 */
#include "interpreted/node/structure/ObjectNodes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <thread>

#include "core/RuntimeConfigProperties.h"
#include "core/exception/UnsupportedTypeCoercionException.h"
#include "core/exception/ValueContentExceptions.h"
#include "interpreted/node/NodeTesting.h"
#include "interpreted/node/structure/ArrayNodes.h"
#include "interpreted/node/structure/DynamicKeyValuePairIterator.h"
#include "model/values/ObjectValue.h"
#include "runtime/exception/ScriptExceptions.h"
#include "support/ScopedProperty.h"

namespace corvane::interpreted {
namespace {

using nodetesting::NodeTest;

// The helpers are public because the builder functions in the spread table call them from outside
// the class.
class ObjectNodesTest : public NodeTest {
 public:
  // The factory picks the node class from the parts, as the tests below assert: plain pairs give
  // an ObjectNode, a condition on a pair gives a FilteredObjectNode, and a part that is not a pair
  // gives a DynamicObjectNode.
  const ValueNode& object(std::vector<const ValueNode*> parts) { return ObjectNode::apply(*unit.nodes, parts); }
  // Makes a finished value rather than a node. The node builder above hides the inherited function
  // of the same name, so that one is called by its qualified name.
  static model::ValueRef object_(std::vector<std::pair<const char*, model::ValueRef>> members) {
    return testing::ValueTest::object(std::move(members));
  }
  // Creates the literal node directly instead of going through the factory, so its build-once
  // behaviour can be tested by itself.
  const ValueNode& literalObject(std::vector<const KeyValuePairNode*> members) {
    return make<LiteralObjectNode>(std::move(members));
  }
  // Shorthand for a literal object with number values. Names may repeat and keep their order, and
  // an empty list gives an empty object.
  const ValueNode& objectOf(std::vector<std::pair<const char*, std::int64_t>> members) {
    std::vector<const KeyValuePairNode*> pairs;
    for (const auto& [name, n] : members) pairs.push_back(&member(name, number(n)));
    return literalObject(std::move(pairs));
  }
  const ValueNode& arrayOf(std::vector<const ValueNode*> elements) { return make<ArrayNode>(std::move(elements)); }
  const ValueNode& headTail(const char* key, const ValueNode& value, const ValueNode& tail) {
    return make<HeadTailObjectNode>(text(key), value, tail);
  }
  // Reads the object's members one by one; the failure's message once reading fails.
  std::string readAll(const model::ValueRef& value) {
    std::string text;
    try {
      model::IteratorRef<model::KeyValuePair> it = value->evaluate(run()).as<model::ObjectSeqRef>()->toIterator(run());
      while (it->hasNext()) {
        const model::KeyValuePair pair = it->next();
        text += nodetesting::renderKey(pair.key(), run()) + "=" + show(pair.value()) + " ";
      }
    } catch (const core::ExecutionException& failure) {
      text += "! " + failure.message();
    }
    return text;
  }
};

TEST_F(ObjectNodesTest, MemberListsAreBuiltWhenTheyRun) {
  int bValue = 0;
  // The value of b is counted to show that a false condition skips the value as well as the
  // member.
  const ValueNode& filtered =
      object({&member("a", number(1)), &member("b", counted(num(2), bValue), &truth(false)), &member("c", number(3))});
  EXPECT_NE(dynamic_cast<const FilteredObjectNode*>(&filtered), nullptr);
  EXPECT_EQ(show(filtered), "{a: 1, c: 3}");
  EXPECT_EQ(bValue, 0);
  EXPECT_EQ(show(object({&member("a", number(1), &truth(false))})), "{}");

  // Repeated keys are not merged: both members named a survive in the order written.
  const ValueNode& plain = object({&member("a", number(1)), &member("a", number(2))});
  EXPECT_NE(dynamic_cast<const ObjectNode*>(&plain), nullptr);
  EXPECT_EQ(show(plain), "{a: 1, a: 2}");
  EXPECT_NE(exec(plain).get(), exec(plain).get());
}

TEST_F(ObjectNodesTest, ALiteralObjectIsBuiltOnceForEveryRunAndThread) {
  int builds = 0;
  // The counter sits inside a member value, so it rises once for each time the object is really
  // built.
  const ValueNode& literal = literalObject({&member("a", counted(num(1), builds)), &member("b", truth(true))});
  model::ValueRef first;
  std::vector<std::thread> threads;
  // Sized before the threads start, so each one assigns its own element and the vector never
  // reallocates under them.
  std::vector<model::ValueRef> seen(4);
  fixtures::ThreadRuns runs = threadRuns(4);
  for (std::size_t i = 0; i < 4; ++i) threads.emplace_back([&, i] { seen[i] = literal.execute(runs[i]); });
  for (std::thread& thread : threads) thread.join();
  // Four simultaneous first requests must still lead to one build, so late threads get the
  // finished value rather than making their own.
  EXPECT_EQ(builds, 1);
  for (const model::ValueRef& value : seen) EXPECT_EQ(value.get(), seen[0].get());
  EXPECT_EQ(exec(literal).get(), seen[0].get());
  // A literal object is already complete, so materializing it returns the object itself and makes
  // no copy.
  EXPECT_EQ(seen[0]->materialize(run()).get(), seen[0].get());
  EXPECT_EQ(show(seen[0]), "{a: 1, b: true}");
  const ValueNode& empty = literalObject({});
  EXPECT_EQ(exec(empty).get(), exec(empty).get());
  EXPECT_EQ(show(empty), "{}");
}

// One row of the spread table. The name shows the source form, and the parts come from a function
// so that their nodes are made by the fixture of the running test when the row's turn comes.
struct SpreadCase {
  const char* name;
  std::function<std::vector<const ValueNode*>(ObjectNodesTest&)> parts;
  const char* read;
};

TEST_F(ObjectNodesTest, DynamicPartsAreSpreadWhenRead) {
  // The two failing rows differ in where the number stands. Directly as a part it is refused as an
  // expansion, naming both accepted types; inside an array the array itself is accepted, {a: 1} is
  // read, and then 3 fails the coercion to Object.
  const SpreadCase cases[] = {
      {"{(null), x: 1}", [](ObjectNodesTest& t) { return std::vector<const ValueNode*>{&t.make<NullNode>(), &t.member("x", t.number(1))}; },
       "x=1 "},
      {"{([{a: 1}, {b: 2}])}",
       [](ObjectNodesTest& t) {
         return std::vector<const ValueNode*>{&t.arrayOf({&t.objectOf({{"a", 1}}), &t.objectOf({{"b", 2}})})};
       },
       "a=1 b=2 "},
      {"{({a: 1}), ({a: 2, b: 3})}",
       [](ObjectNodesTest& t) {
         return std::vector<const ValueNode*>{&t.objectOf({{"a", 1}}), &t.objectOf({{"a", 2}, {"b", 3}})};
       },
       "a=1 a=2 b=3 "},
      {"{(null)}, {({})}, {([])}", [](ObjectNodesTest& t) {
         // Null, an empty object and an empty array each add no members, so the reader has to pass
         // over three parts in a row and still end cleanly.
         return std::vector<const ValueNode*>{&t.make<NullNode>(), &t.objectOf({}), &t.make<LiteralArrayNode>(std::vector<const ValueNode*>{})};
       }, ""},
      {"{({({a: 1, b: 2})}), c: 3}",
       [](ObjectNodesTest& t) {
         // A dynamic object inside two others: its members a and b come out at the top level,
         // ahead of c.
         const ValueNode& inner = t.object({&t.object({&t.objectOf({{"a", 1}, {"b", 2}})})});
         return std::vector<const ValueNode*>{&inner, &t.member("c", t.number(3))};
       },
       "a=1 b=2 c=3 "},
      {"{x: 1, (2)}", [](ObjectNodesTest& t) { return std::vector<const ValueNode*>{&t.member("x", t.number(1)), &t.number(2)}; },
       "x=1 ! Invalid type provided for object expansion.\n\nExpected: Array<Object> or Object\nActual: Number (2)"},
      {"{([{a: 1}, 3])}",
       [](ObjectNodesTest& t) { return std::vector<const ValueNode*>{&t.arrayOf({&t.objectOf({{"a", 1}}), &t.number(3)})}; },
       "a=1 ! Cannot coerce Number (3) to Object"},
  };
  for (const SpreadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ValueNode& node = object(c.parts(*this));
    ASSERT_NE(dynamic_cast<const DynamicObjectNode*>(&node), nullptr);
    // Building and executing succeed for the failing rows too; their error belongs to the reading
    // and ends up in the text.
    EXPECT_EQ(readAll(exec(node)), c.read);
  }
}

TEST_F(ObjectNodesTest, AnExpansionOfANumberFailsOnlyWhenReadWithTheExactText) {
  auto& part = make<NumberNode>(model::Number(1));
  part._location(fixtures::spanOf("scripts::Spread", 2));
  const model::ValueRef value = exec(object({&part}));  // no failure yet
  try {
    // No member has to be taken: the question whether there is one already forces the first part
    // open.
    value->evaluate(run()).as<model::ObjectSeqRef>()->toIterator(run())->hasNext();
    FAIL() << "the part was spread";
  } catch (const runtime::InvalidObjectExpansionException& failure) {
    EXPECT_EQ(failure.message(),
              "Invalid type provided for object expansion.\n\nExpected: Array<Object> or Object\nActual: Number (1)");
    EXPECT_TRUE(static_cast<const parser::CorvLocation&>(*failure.location()).equals(*part.location()));
  }
}

TEST_F(ObjectNodesTest, ConditionsRunWithTheConstructorAndPartsWhenTheyAreReached) {
  int conditions = 0;
  int second = 0;
  // Three kinds of part in one object: a literal to spread, a pair with a counted condition, and a
  // counted object to spread. The counters separate the moment conditions run from the moment
  // parts run.
  const ValueNode& node = object({&objectOf({{"a", 1}}), &member("b", number(2), &counted(boolean(true), conditions)),
                                  &counted(object_({{"c", num(3)}}), second)});
  const model::ValueRef value = exec(node);
  EXPECT_EQ(conditions, 1);  // asked before any part runs, also when nothing is read
  EXPECT_EQ(second, 0);
  model::IteratorRef<model::KeyValuePair> it = value->evaluate(run()).as<model::ObjectSeqRef>()->toIterator(run());
  ASSERT_TRUE(it->hasNext());
  // Takes a from the first part, which leaves the reader in front of b and still short of the
  // counted third part.
  it->next();
  EXPECT_EQ(second, 0);  // not reached yet
  // A part the reader never reaches never runs.
  const model::ValueRef stopped = exec(object({&member("x", number(1)), &failing()}));
  model::IteratorRef<model::KeyValuePair> first = stopped->evaluate(run()).as<model::ObjectSeqRef>()->toIterator(run());
  ASSERT_TRUE(first->hasNext());
  // Reading stops after x on purpose, since asking for another member would run the failing part.
  EXPECT_EQ(nodetesting::renderKey(first->next().key(), run()), "x");
}

TEST_F(ObjectNodesTest, APartSeesTheFrameOfTheConstructorAfterItsScopeEnded) {
  const NameSlot x = variables.createVariable("x");
  // The variable is used twice, as a member's value and as a part to spread, so both ways of
  // reading it late are covered.
  const ValueNode& node = object({&member("x", read(x)), &read(x)});
  const ValueNode& tailed = headTail("h", read(x), read(x));
  // Declared outside the frame so that the values can be read after the callback has returned.
  model::ValueRef dynamic;
  model::ValueRef headTailed;
  run().runInNewFrame(unit.constant(null()), std::string("f"), [&] {
    run().executionStack().setVariable(x.slot, object_({{"inner", num(7)}}));
    dynamic = exec(node);
    headTailed = exec(tailed);
    return 0;
  });
  // Back at depth 1 the frame holding x has been left. The reads that follow still find 7, so the
  // unread parts must have kept the constructor's frame rather than looking at the current one.
  EXPECT_EQ(run().executionStack().depth(), 1);
  EXPECT_EQ(readAll(dynamic), "x={inner: 7} inner=7 ");
  EXPECT_EQ(readAll(headTailed), "h={inner: 7} inner=7 ");
}

TEST_F(ObjectNodesTest, AHeadTailObjectPullsItsTailWhenTheMemberAfterTheHeadIsAsked) {
  int tails = 0;
  const ValueNode& node = headTail("a", number(1), counted(object_({{"b", num(2)}}), tails));
  const model::ValueRef value = exec(node);
  // Executing the node leaves the tail alone; it runs once the reader asks for what follows the
  // head.
  EXPECT_EQ(tails, 0);
  EXPECT_EQ(readAll(value), "a=1 b=2 ");
  EXPECT_EQ(tails, 1);
  EXPECT_EQ(readAll(exec(headTail("a", number(1), objectOf({})))), "a=1 ");
  // The head is delivered before the tail is looked at. A number as tail fails the coercion to
  // Object, a different error from the expansion failure of a dynamic part.
  EXPECT_EQ(readAll(exec(headTail("a", number(1), number(5)))), "a=1 ! Cannot coerce Number (5) to Object");
}

TEST_F(ObjectNodesTest, AMappedDynamicObjectMapsAsItIsReadAndStillFlattens) {
  // name -> NAME, the value kept.
  const PairMapper upper = [this](const model::KeyValuePair& pair) {
    std::string name = nodetesting::renderKey(pair.key(), run());
    // The cast to unsigned char is needed because toupper has undefined behaviour for negative
    // values other than EOF, and plain char may be signed.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return model::KeyValuePair(model::MaterializedKeyValue::of(name), pair.value());
  };
  int executed = 0;
  // Makes a new value per call, because evaluating one for its cursor uses it up and each section
  // below needs an unread source. The counter rises when the part holding b and c runs.
  auto dynamicObject = [&] {
    return exec(object({&member("a", number(1)), &counted(object_({{"b", num(2)}, {"c", num(3)}}), executed)}));
  };
  auto cursorOf = [&](const model::ValueRef& value) {
    return value->evaluate(run()).as<model::ObjectSeqRef>()->toIterator(run());
  };

  // Over a dynamic object's cursor the view is flattenable; nothing runs before it is read.
  const model::ValueRef source = dynamicObject();
  model::PairIteratorRef mapped = mapPairs(cursorOf(source), upper);
  ASSERT_NE(dynamic_cast<MappedDynamicKeyValuePairIterator*>(mapped.get()), nullptr);
  EXPECT_EQ(executed, 0);
  EXPECT_EQ(readAll(makeRef<const model::IteratorObjectValue>(mapped)), "A=1 B=2 C=3 ");
  EXPECT_EQ(executed, 1);
  // Its source value now counts as read.
  EXPECT_THROW(source->evaluate(run()), core::ConsumedValueException);

  // Spread into another dynamic object, it continues as its source's chain, still mapped.
  const ValueNode& spread = unit.constant(makeRef<const model::IteratorObjectValue>(mapPairs(cursorOf(dynamicObject()), upper)));
  // The mapper travels with the spread part only: a, b and c come out in capitals, while d, from
  // the outer object, keeps its own name.
  EXPECT_EQ(readAll(exec(object({&spread, &member("d", number(4))}))), "A=1 B=2 C=3 d=4 ");

  // After a first pair read from the view, its chain holds the rest.
  model::PairIteratorRef partly = mapPairs(cursorOf(dynamicObject()), upper);
  ASSERT_EQ(nodetesting::renderKey(partly->next().key(), run()), "A");
  std::string rest;
  // Flattening happens once, in the loop's initializer, and the chain is then read by itself. A
  // was taken before, so B and C remain.
  for (model::PairIteratorRef chain = dynamic_cast<FlattenableIterator&>(*partly).flatten(); chain->hasNext();)
    rest += nodetesting::renderKey(chain->next().key(), run());
  EXPECT_EQ(rest, "BC");

  // Any other cursor is mapped plainly.
  model::PairIteratorRef plain = mapPairs(cursorOf(object_({{"x", num(1)}})), upper);
  // The cursor of a finished object has no unread parts to hand over, so its view offers no
  // flattening but still maps each pair.
  EXPECT_EQ(dynamic_cast<FlattenableIterator*>(plain.get()), nullptr);
  EXPECT_EQ(readAll(makeRef<const model::IteratorObjectValue>(plain)), "X=1 ");
}

TEST_F(ObjectNodesTest, EveryExhaustedPartConsultsTheCpuLimitAtTheConfiguredFrequency) {
  auto log = std::make_shared<fixtures::EventLog>();
  testing::TestContext watched(testing::TestContext::Properties{},
                               testing::TestContext::Services{model::UserDefinedServicesProvider::entry<model::CpuLimitService>(
                                   makeRef<fixtures::RecordingCpuLimitService>(log))});
  // The frequency is read once per process: 1 when this test reads it first.
  std::int32_t frequency = 0;
  {
    // The override needs to last just for this first read. If something in the process asked
    // earlier, another frequency comes back, and the final check therefore calculates with the
    // returned value.
    testing::ScopedProperty one("com.ostrandel.cv.cpu_limit_check_frequency", "1");
    frequency = core::RuntimeConfigProperties::CPU_LIMIT_CHECK_FREQUENCY();
  }
  std::vector<const ValueNode*> parts;
  for (int i = 0; i < 600; ++i) parts.push_back(&member("k", number(i)));
  // This non-pair part makes the object dynamic; the 600 unconditional pairs alone would give a
  // plain ObjectNode. It adds no member, so 600 are still read.
  parts.push_back(&make<NullNode>());
  ExecutionContext::Parameters parameters;
  // The run is created on the watched context, so the limit checks reach the recording service
  // rather than the fixture's own context.
  parameters.evaluationContext = watched.context.get();
  Ref<ExecutionContext> own = ExecutionContext::create(std::move(parameters));
  model::IteratorRef<model::KeyValuePair> it =
      object(parts).execute(*own)->evaluate(*own).as<model::ObjectSeqRef>()->toIterator(*own);
  std::int64_t read = 0;
  while (it->hasNext()) {
    it->next();
    ++read;
  }
  EXPECT_EQ(read, 600);
  // One check per exhaustion: before each of the 600 parts and at the end.
  EXPECT_EQ(static_cast<std::int64_t>(log->take().size()), 601 / std::max(frequency, 1));
}

TEST_F(ObjectNodesTest, ARecursiveHeadTailObjectStreamsAtConstantDepth) {
  // count(n) = if (n < kLevels) {(k): n ~ count(n + 1)} else {}
  constexpr std::int64_t kLevels = 100000;
  RecursionDepth depth;
  // The callback puts one level together from its number as head and the next call as tail; the
  // empty object ends the recursion at the last level.
  const ValueNode& count = recursiveCount(
      kLevels, [&](const ValueNode& head, const ValueNode& next) -> const ValueNode& {
        return headTail("k", head, next);
      },
      model::ObjectValues::empty(), depth);
  model::IteratorRef<model::KeyValuePair> it = exec(count)->evaluate(run()).as<model::ObjectSeqRef>()->toIterator(run());
  std::int64_t sum = 0;
  std::int64_t members = 0;
  // The loop drives the recursion: each request for another member runs the tail of the level
  // before it, one level at a time.
  while (it->hasNext()) {
    sum += it->next().value()->evaluate(run()).as<model::Number>().longValue();
    ++members;
  }
  EXPECT_EQ(members, kLevels);
  // The heads run from 0 to 99999, so the sum is 100000 * 99999 / 2 = 4999950000, too large for 32
  // bits. It proves that the values are right, where the count alone would not.
  EXPECT_EQ(sum, kLevels * (kLevels - 1) / 2);
  EXPECT_LE(depth.frames, 3);
  // The bound is 65536, less than the number of levels, so even one unit of growth per level would
  // break it.
  EXPECT_LT(depth.highest - depth.lowest, 64u * 1024);
}

}  // namespace
}  // namespace corvane::interpreted
