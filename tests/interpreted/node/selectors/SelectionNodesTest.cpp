/*
 * Checks selection steps such as `x.a.b` and the three wrappers that decide what a miss turns
 * into: false, null or an explained error. A step that finds nothing raises an internal signal
 * when read as a value, and the enclosing wrapper turns it into its own outcome. Later tests cover
 * what a step makes on first use, its selector set and its key node, which threads must share and
 * which must stand at the right place in the script. Steps are therefore given their location
 * before they first run. Listener logs check which nodes are reported as entered and left.
 */
#include "interpreted/node/selectors/SelectionNodes.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "interpreted/node/ExpressionFixtures.h"
#include "interpreted/node/structure/LiteralNodes.h"
#include "interpreted/node/structure/NameNodes.h"
#include "parser/SafeStringBasedParserInput.h"
#include "parser/location/CorvLocation.h"
#include "runtime/core/operator/selectors/SelectorTable.h"

namespace corvane::interpreted {
namespace {

using fixtures::failureText;
using model::ValueRef;

// Not a step: it reads a step as a value, as a call reads the selection that names its function
// (`a.b(1)`), so a miss arrives as the internal signal.
class ReadsStepAsValue final : public ValueNode {
 public:
  // Keeps only a pointer, so the step must outlive this node.
  explicit ReadsStepAsValue(const SelectionNode& step) : step_(&step) {}
  // Nothing is caught here: the signal of a miss travels on to whichever wrapper stands around
  // this node.
  ValueRef doExecute(ExecutionContext& ctx) const override { return step_->execute(ctx); }

 private:
  const SelectionNode* step_;
};

class SelectionNodesTest : public fixtures::ExpressionTest {
 protected:
  // receiver.name, located at the given offset.
  BinarySelectorNode& select(const ValueNode& receiver, const char* name, int at) {
    // The offset is put on the selector, and the error for a miss is later expected at that place.
    auto& selector = *unit.nodes->make<fixtures::KeySelector>(fixtures::spanOf("scripts::Main", at));
    return unit.make<BinarySelectorNode>(selector, receiver, unit.constant(key(name)));
  }
  // What the wrapper of the modifier answers, or the failure it raises.
  std::string outcome(char modifier, const ValueNode& selection) {
    // A blank, or any character but '?' and '!', picks the null-safe wrapper. The casts give the
    // three branches one common type, which the conditional needs, and only the chosen wrapper is
    // made.
    const ValueNode& wrapper = modifier == '?' ? static_cast<const ValueNode&>(unit.make<ExistsSelectorNode>(selection))
                               : modifier == '!' ? static_cast<const ValueNode&>(unit.make<NullUnSafeNode>(selection))
                                                 : static_cast<const ValueNode&>(unit.make<NullSafeNode>(selection));
    std::string answer;
    // An empty failure text means that the wrapper answered.
    const std::string failure = failureText([&] { answer = text(wrapper.execute(run())); });
    return failure.empty() ? answer : failure;
  }
};

TEST_F(SelectionNodesTest, TheWrapperDecidesWhatAMissBecomes) {
  // `expression` only labels a failing case; the nodes are built from `receiver` and `path`, whose
  // keys run from the innermost step outwards.
  struct Case {
    const char* expression;
    ValueRef receiver;
    std::vector<const char*> path;
    char modifier;
    const char* expected;
  };
  // A key that is present with a null value exists, so `{a: null}.a?` is true, while a null
  // receiver has no keys and gives false. Under '!' the first step that fails is the one
  // explained: with x = {} the path a, b names 'a', with {a: {}} it names 'b', and with {a: null}
  // the first step succeeds and the second fails over null.
  const std::vector<Case> cases = {
      {"{a: null}.a?", object({{"a", null()}}), {"a"}, '?', "true"},
      {"{a: 1}.b?", object({{"a", num(1)}}), {"b"}, '?', "false"},
      {"{}.a?", object({}), {"a"}, '?', "false"},
      {"null.a?", null(), {"a"}, '?', "false"},
      {"x.a.b? (x without a)", object({{"c", num(1)}}), {"a", "b"}, '?', "false"},
      {"{a: {b: 2}}.a.b?", object({{"a", object({{"b", num(2)}})}}), {"a", "b"}, '?', "true"},
      {"{}.a", object({}), {"a"}, ' ', "null"},
      {"{a: 1}.a", object({{"a", num(1)}}), {"a"}, ' ', "1"},
      {"x.a.b (x without a)", object({}), {"a", "b"}, ' ', "null"},
      {"{}.a!", object({}), {"a"}, '!', "There is no key named 'a'"},
      {"null.a!", null(), {"a"}, '!', "Strict selection over null value."},
      {"x.a.b! (x without a) names .a", object({}), {"a", "b"}, '!', "There is no key named 'a'"},
      {"{a: {}}.a.b!", object({{"a", object({})}}), {"a", "b"}, '!', "There is no key named 'b'"},
      {"{a: null}.a.b!", object({{"a", null()}}), {"a", "b"}, '!', "Strict selection over null value."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    const ValueNode* chain = &unit.constant(c.receiver);
    // Each step wraps the chain so far: the path a, b becomes select(select(x, "a", 1), "b", 2).
    for (std::size_t i = 0; i < c.path.size(); ++i) chain = &select(*chain, c.path[i], static_cast<int>(i) + 1);
    // The cast holds because each path has at least one key, so the outermost node is a step and
    // not the constant.
    EXPECT_EQ(outcome(c.modifier, static_cast<const SelectionNode&>(*chain)), c.expected);
  }
}

TEST_F(SelectionNodesTest, AChainEndingInAnotherNodeIsWrappedAlike) {
  struct Case {
    const char* expression;
    char modifier;
    bool found;
    const char* expected;
  };
  // The same three outcomes are expected when the wrapper holds a node around the step and not the
  // step itself.
  const std::vector<Case> cases = {
      {"{a: 1}.a(...)?", '?', true, "true"},     {"{}.a(...)?", '?', false, "false"},
      {"{a: 1}.a(...)", ' ', true, "1"},         {"{}.a(...)", ' ', false, "null"},
      {"{a: 1}.a(...)!", '!', true, "1"},        {"{}.a(...)!", '!', false, "There is no key named 'a'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    const ValueRef receiver = c.found ? object({{"a", num(1)}}) : object({});
    EXPECT_EQ(outcome(c.modifier, unit.make<ReadsStepAsValue>(select(unit.constant(receiver), "a", 1))), c.expected);
  }
  // A node that selects nothing passes through unchanged.
  EXPECT_EQ(outcome(' ', unit.constant(num(2))), "2");
  // '?' asks whether the selection was found, not whether the value is null, so a null constant
  // exists.
  EXPECT_EQ(outcome('?', unit.constant(null())), "true");
}

TEST_F(SelectionNodesTest, TheExplainingErrorIsLocatedAtTheStepThatFoundNothing) {
  // The two offsets differ so that the location tells which step is blamed. The first step already
  // misses on the empty object, so the error must stand at 3, not at 5.
  auto& first = select(unit.constant(object({})), "a", 3);
  auto& second = select(first, "b", 5);
  try {
    unit.make<NullUnSafeNode>(second).execute(run());
    FAIL() << "no failure";
  } catch (const core::KeyNotFoundException& missing) {
    EXPECT_TRUE(fixtures::sameLocation(missing.location(), fixtures::spanOf("scripts::Main", 3)));
  }
}

TEST_F(SelectionNodesTest, OtherFailuresPassEveryWrapperAndTheExistenceAnswerIsShared) {
  // A failing receiver is not a miss: '?' must not turn it into false, nor the null-safe wrapper
  // into null.
  auto& failingReceiver = select(failing("receiver failed"), "a", 1);
  EXPECT_EQ(outcome('?', failingReceiver), "receiver failed");
  EXPECT_EQ(outcome(' ', failingReceiver), "receiver failed");
  auto& exists = unit.make<ExistsSelectorNode>(select(unit.constant(object({})), "a", 1));
  EXPECT_EQ(exists.execute(run()), exists.execute(run()));
}

TEST_F(SelectionNodesTest, AMissIsNoFailureForListeners) {
  auto log = listen();
  auto& receiver = unit.constant(object({}), "Receiver");
  auto& step = select(receiver, "a", 1);
  unit.make<NullSafeNode>(step).execute(run());
  // The step has a "pre" entry but no "post", as it left by the signal, and no failure is logged
  // for it. The wrapper still ends normally with its null.
  EXPECT_EQ(log->take(), (std::vector<std::string>{"L pre NullSafeNode", "L pre BinarySelectorNode", "L pre Receiver",
                                                   "L post Receiver", "L pre ConstantNode", "L post ConstantNode",
                                                   "L post NullSafeNode"}));
  // A step insisted on as a value raises the internal signal, which no wrapper saw.
  EXPECT_THROW(step.doExecute(run()), core::InvalidSelectionException);
}

TEST_F(SelectionNodesTest, ALiteralNameKeyIsTheSameKeyWithOrWithoutListeners) {
  // x.name with the name written in the script: the step passes the key's one value; listeners
  // still hear the key node.
  auto& selector = *unit.nodes->make<fixtures::KeySelector>(fixtures::spanOf("scripts::Main", 1));
  const auto& name = unit.make<LiteralNameNode>(unit.make<StringNode>(std::string_view("a")));
  // The wanted key stands second, so a selection that merely took the first entry would answer 1.
  auto& receiver = unit.constant(object({{"b", num(1)}, {"a", num(2)}}), "Receiver");
  auto& step = unit.make<BinarySelectorNode>(selector, receiver, name);
  // This runs before `listen`, so the step is first used without listeners. The same step runs
  // again below with one attached and must report its key node even then.
  EXPECT_EQ(outcome(' ', step), "2");
  EXPECT_EQ(outcome('!', unit.make<BinarySelectorNode>(selector, unit.constant(object({})), name)),
            "There is no key named 'a'");

  auto log = listen();
  unit.make<NullSafeNode>(step).execute(run());
  EXPECT_EQ(log->take(), (std::vector<std::string>{"L pre NullSafeNode", "L pre BinarySelectorNode", "L pre Receiver",
                                                   "L post Receiver", "L pre LiteralNameNode", "L post LiteralNameNode",
                                                   "L post BinarySelectorNode", "L post NullSafeNode"}));
}

// A site's step makes its selector set on its first selection: threads that select through fresh
// steps at once each get every answer right and share the one set published; the set's members
// stand at the step, where its miss is explained.
TEST_F(SelectionNodesTest, ThreadsSelectingThroughAFreshSiteStepShareItsOneSet) {
  const auto nameKey = [&](const char* name) -> const ValueNode& {
    return unit.make<LiteralNameNode>(model::QualifiedName(std::string_view(name)));
  };
  // A step makes its set only once, so every round needs fresh steps to give the threads a first
  // selection to race for.
  for (int round = 0; round < 8; ++round) {
    auto& receiver = unit.constant(object({{"a", object({{"b", num(1)}, {"a", num(2)}})}}));
    auto& first = unit.make<BinarySelectorNode>(grammar::ValueSelectorOpId, BinarySelectorNode::SiteKey{true}, receiver,
                                                nameKey("a"));
    // The location has to be there before the first selection, because the members of the set made
    // then are expected to stand at the step.
    first._location(fixtures::spanOf("scripts::Main", 3));
    // The receiver is {a: {b: 1, a: 2}}: odd rounds read .a.a and get 2, even rounds read .a.c and
    // miss, which the wrapper turns into null.
    auto& second = unit.make<BinarySelectorNode>(grammar::ValueSelectorOpId, BinarySelectorNode::SiteKey{true}, first,
                                                 nameKey(round % 2 ? "a" : "c"));
    second._location(fixtures::spanOf("scripts::Main", 5));
    const ValueNode& wrapper = unit.make<NullSafeNode>(second);
    // A run and an evaluation context of its own per thread.
    fixtures::ThreadRuns runs = threadRuns(4);
    // Each thread appends only to its own vector, so no lock is needed, and the vectors are read
    // after the joins.
    std::vector<std::string> answers[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        ExecutionContext& mine = runs[static_cast<std::size_t>(t)];
        // The first selection may compete to make the set; the later ones go through the set
        // already published.
        for (int k = 0; k < 50; ++k) answers[t].push_back(text(wrapper.execute(mine), mine));
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (const auto& of : answers) EXPECT_EQ(of, std::vector<std::string>(50, round % 2 ? "2" : "null"));
    const runtime::BinarySelectorSet* set = second.selector().selectorSet();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(&second.selector(), &second.selector());
    ASSERT_FALSE(set->members().empty());
    // The members stand at 5, the place of the second step, and not at 3, where the first one
    // stands.
    EXPECT_TRUE(fixtures::sameLocation(set->members().front()->location(), fixtures::spanOf("scripts::Main", 5)));
    // Only even rounds miss. The first step finds 'a' there, so both the message and the location
    // must belong to the second.
    if (round % 2 == 0) {
      EXPECT_EQ(outcome('!', second), "There is no key named 'c'");
      try {
        unit.make<NullUnSafeNode>(second).execute(run());
        FAIL() << "no failure";
      } catch (const core::KeyNotFoundException& missing) {
        EXPECT_TRUE(fixtures::sameLocation(missing.location(), fixtures::spanOf("scripts::Main", 5)));
      }
    }
  }
}

// A step whose written name key is made with the site's set: the key node stands where the
// key's own node stood (its span of the step's input), its value there too, and listeners hear
// it as they hear a key node of its own.
TEST_F(SelectionNodesTest, AKeyMadeWithTheSetStandsAtItsSpanOfTheStepsInput) {
  // Counted in units from 0, `ab` covers 2 to 4, the quoted name 5 to 10 with its quotes, and `ef`
  // 13 to 15. The ends are exclusive.
  auto input = parser::SafeStringBasedParserInput::create("x.ab.\"c d\" . ef");
  const parser::CorvLocationRef whole = parser::CorvLocation::over(input, 0, 0, parser::ResourceIdentifier("scripts::Main"));
  struct Case {
    const char* name;
    std::int32_t stepEnd;
    std::int32_t keyBegin;
    std::int32_t keyEnd;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"ab", 4, 2, 4, "1"},
      {"c d", 10, 5, 10, "2"},
      // Units between the key's end and the step's.
      {"c d", 12, 5, 10, "2"},
      {"ef", 15, 13, 15, "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.keyBegin) + " to " + std::to_string(c.keyEnd));
    const std::string name = c.name;
    auto& receiver = unit.constant(object({{"ab", num(1)}, {"c d", num(2)}, {"ef", num(3)}}), "Receiver");
    // The two small numbers are the units between the key's end and the step's end, and the key's
    // length. The key's span is counted back from the step's end: with 12, 2 and 5 it begins at 12
    // - 2 - 5 = 5 and ends at 10. Both must fit in 8 bits, or the casts would cut them.
    auto& step = unit.make<BinarySelectorNode>(grammar::ValueSelectorOpId, receiver, model::QualifiedName(std::string_view(name)),
                                               static_cast<std::uint8_t>(c.stepEnd - c.keyEnd),
                                               static_cast<std::uint8_t>(c.keyEnd - c.keyBegin));
    // Must come before the first use of the step, since the key's place depends on the step's
    // span.
    step._locationSpan(whole, 0, c.stepEnd);
    EXPECT_EQ(outcome(' ', step), c.expected);
    const ValueNode& key = step.key();
    // Asking again gives the same node, not a new one made for each call.
    EXPECT_EQ(&key, &step.key());
    EXPECT_EQ(key.productPrefix(), "LiteralNameNode");
    const parser::CorvLocationRef expected = whole->span(c.keyBegin, c.keyEnd);
    EXPECT_TRUE(fixtures::sameLocation(key.location(), expected));
    // Asserted first because the next checks dereference it. The fixed key must be the very value
    // that the key node answers, and it carries the key's span too.
    ASSERT_NE(step.fixedKey(), nullptr);
    EXPECT_EQ(step.fixedKey()->get(), key.execute(run()).get());
    EXPECT_TRUE(fixtures::sameLocation((*step.fixedKey())->location(), expected));
    // Making the key must leave the step's own span as it was.
    EXPECT_TRUE(fixtures::sameLocation(step.location(), whole->span(0, c.stepEnd)));
  }

  // Another step is made here, so that its first selection, the one that makes the key, already
  // has a listener.
  auto log = listen();
  auto& receiver = unit.constant(object({{"ab", num(1)}}), "Receiver");
  auto& step = unit.make<BinarySelectorNode>(grammar::ValueSelectorOpId, receiver, model::QualifiedName(std::string_view("ab")),
                                             std::uint8_t{0}, std::uint8_t{2});
  step._locationSpan(whole, 0, 4);
  EXPECT_EQ(outcome(' ', step), "1");
  EXPECT_EQ(log->take(), (std::vector<std::string>{"L pre NullSafeNode", "L pre BinarySelectorNode", "L pre Receiver",
                                                   "L post Receiver", "L pre LiteralNameNode", "L post LiteralNameNode",
                                                   "L post BinarySelectorNode", "L post NullSafeNode"}));
  // No span is set on this step, as only the message is checked.
  EXPECT_EQ(outcome('!', unit.make<BinarySelectorNode>(grammar::ValueSelectorOpId, unit.constant(object({})),
                                                       model::QualifiedName(std::string_view("ab")), std::uint8_t{0},
                                                       std::uint8_t{2})),
            "There is no key named 'ab'");
}

// Threads that select through a fresh step whose key is made with the set, or ask for its key,
// all at once: one set and one key node are made, and every answer is right.
TEST_F(SelectionNodesTest, ThreadsMeetingAFreshStepShareTheKeyMadeWithItsSet) {
  auto input = parser::SafeStringBasedParserInput::create("x.a");
  const parser::CorvLocationRef whole = parser::CorvLocation::over(input, 0, 0, parser::ResourceIdentifier("scripts::Main"));
  for (int round = 0; round < 8; ++round) {
    // The wanted key again stands second, so taking the first entry would give 1.
    auto& receiver = unit.constant(object({{"b", num(1)}, {"a", num(2)}}));
    auto& step = unit.make<BinarySelectorNode>(grammar::ValueSelectorOpId, receiver, model::QualifiedName(std::string_view("a")),
                                               std::uint8_t{0}, std::uint8_t{1});
    // The key is 1 unit long with none after it, so it covers 3 - 0 - 1 = 2 to 3.
    step._locationSpan(whole, 0, 3);
    const ValueNode& wrapper = unit.make<NullSafeNode>(step);
    fixtures::ThreadRuns runs = threadRuns(4);
    std::vector<std::string> answers[4];
    // One place per thread, so the threads write without a lock; the pointers are compared after
    // the joins.
    const ValueNode* keys[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        ExecutionContext& mine = runs[static_cast<std::size_t>(t)];
        // Half the threads ask for the key first, the others select first.
        if (t % 2) keys[t] = &step.key();
        // Threads 1 and 3 have asked for the key by now, while 0 and 2 ask after selecting, so
        // either path may be the one that makes the node.
        for (int k = 0; k < 50; ++k) answers[t].push_back(text(wrapper.execute(mine), mine));
        if (!(t % 2)) keys[t] = &step.key();
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (const auto& of : answers) EXPECT_EQ(of, std::vector<std::string>(50, "2"));
    // Had two threads each kept a node of their own, their pointers would differ here.
    for (const ValueNode* key : keys) EXPECT_EQ(key, &step.key());
    EXPECT_TRUE(fixtures::sameLocation(step.key().location(), whole->span(2, 3)));
  }
}

}  // namespace
}  // namespace corvane::interpreted
