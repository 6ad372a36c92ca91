// How selector chains compile: nested steps up to the fold limit, one chain node beyond it, with
// the same answers either way.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TranslatedScript.h"
#include "interpreted/node/selectors/SelectionNodes.h"
#include "model/values/NameValue.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/selectors/NullSafeNode.h"
#include "parser/ast/structure/DocumentNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/location/CorvLocation.h"

namespace corvane::interpreted {
namespace {

class SelectorChainTranslationTest : public TranslatedScriptTest {
 protected:
  // x, then `step` as often as asked.
  static std::string chain(const std::string& step, std::size_t count) {
    std::string text = "x";
    for (std::size_t i = 0; i < count; ++i) text += step;
    return text;
  }
  // {a: {a: ... {a: 1}}}, `depth` levels; as the script writes it, and as compact JSON.
  static std::string nested(std::size_t depth) {
    std::string text = "1";
    for (std::size_t i = 0; i < depth; ++i) text = "{a: " + text + "}";
    return text;
  }
  static std::string nestedJson(std::size_t depth) {
    std::string text = "1";
    for (std::size_t i = 0; i < depth; ++i) text = "{\"a\":" + text + "}";
    return text;
  }
  // The chain under the selection wrapper of the body.
  static const ValueNode& chainOf(const InterpretedExecutable& executable) {
    return dynamic_cast<const SelectionWrapperNode&>(document(executable).body()).chain();
  }
};

TEST_F(SelectorChainTranslationTest, LongChainsAreOneNodeShortOnesStayNested) {
  const std::size_t limit = SelectorChainNode::kFoldedSteps;
  const std::string declarations = "var x = " + nested(limit + 1) + "\n";
  for (const std::size_t steps : {std::size_t{3}, limit, limit + 1}) {
    SCOPED_TRACE(steps);
    auto executable = compile(declarations, chain(".a", steps));
    ASSERT_TRUE(executable);
    const ValueNode& body = chainOf(*executable);
    if (steps > limit) {
      ASSERT_NE(dynamic_cast<const SelectorChainNode*>(&body), nullptr);
      EXPECT_EQ(static_cast<const SelectorChainNode&>(body).size(), steps);
    } else {
      EXPECT_NE(dynamic_cast<const BinarySelectorNode*>(&body), nullptr);
    }
    EXPECT_EQ(runCompact(*executable), nestedJson(limit + 1 - steps));
  }
}

// Chains of any length translate; a miss, an existence test and the steps of other kinds work in
// the folded loop as in nested steps.
TEST_F(SelectorChainTranslationTest, ChainsBeyondTheTranslationDepthRunStepByStep) {
  const std::string declarations = "var x = " + nested(3) + "\n";
  auto missing = compile(declarations, chain(".a", 600));
  ASSERT_TRUE(missing);
  EXPECT_EQ(runCompact(*missing), "null");
  auto exists = compile(declarations, chain(".a", 599) + "?");
  ASSERT_TRUE(exists);
  EXPECT_EQ(runCompact(*exists), "false");
  // Steps that answer what they select from: key-value pairs of an object, a range of an array.
  auto pairs = compile("var x = {a: 1}\n", chain(".&a", 600));
  ASSERT_TRUE(pairs);
  EXPECT_EQ(runCompact(*pairs), "{\"a\":1}");
  auto ranges = compile("var x = [1]\n", chain("[0 to 0]", 600));
  ASSERT_TRUE(ranges);
  EXPECT_EQ(runCompact(*ranges), "[1]");
  auto descendants = compile("var x = " + nested(100) + "\n", chain(".a", 98) + "..a");
  ASSERT_TRUE(descendants);
  EXPECT_EQ(runCompact(*descendants), "[{\"a\":1},1]");
}

// A written name key is its name value alone: the keys of one text share one name record (a quoted
// key's escapes resolved first), while each key's value stands at its own place.
TEST_F(SelectorChainTranslationTest, WrittenKeysOfOneTextShareOneNameEachAtItsPlace) {
  const std::string body = "x.ab.'a\\u0062'.ab";
  auto executable = compile("var x = {ab: {ab: {ab: 1}}}\n", body);
  ASSERT_TRUE(executable);
  EXPECT_EQ(runCompact(*executable), "1");
  std::vector<const model::NameValue*> keys;  // outermost first
  for (const ValueNode* step = &chainOf(*executable); const auto* selection = dynamic_cast<const BinarySelectorNode*>(step);
       step = selection->productElement(1).node()) {
    ASSERT_NE(selection->fixedKey(), nullptr);
    keys.push_back(dynamic_cast<const model::NameValue*>(selection->fixedKey()->get()));
    ASSERT_NE(keys.back(), nullptr);
  }
  ASSERT_EQ(keys.size(), 3u);
  const std::string text = scriptText("var x = {ab: {ab: {ab: 1}}}\n", body);
  const std::size_t chainAt = text.rfind(body);
  const std::int32_t places[] = {static_cast<std::int32_t>(chainAt + body.rfind("ab")),
                                 static_cast<std::int32_t>(chainAt + body.find('\'')),
                                 static_cast<std::int32_t>(chainAt + body.find("ab"))};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(keys[i]->name().name(), u"ab");
    EXPECT_EQ(keys[i]->name().identity(), keys[0]->name().identity());
    const parser::LocationRef place = keys[i]->location();
    const auto* located = dynamic_cast<const parser::CorvLocation*>(place.get());
    ASSERT_NE(located, nullptr);
    EXPECT_EQ(located->startIndex(), places[i]);
  }
}

// A written name key's node is made when its step first selects, or when its key is asked: the
// key stands where the name stands in the source, for every form of a written name, in nested
// steps and in the folded chain, and the key's value there too.
TEST_F(SelectorChainTranslationTest, AKeyMadeWhenAskedStandsWhereItsNameIsWritten) {
  struct Case {
    std::string declarations;
    std::string body;
    const char* expected;
  };
  // A name too long for the step to keep its span has a node of its own.
  const std::string longName(300, 'k');
  const std::vector<Case> cases = {
      {"var x = {ab: {" + longName + ": 1}}\n", "x.ab." + longName, "1"},
      {"var x = {ab: {'c d': {ef: 1}}}\n", "x.ab.'c d'.ef", "1"},
      {"var x = {ab: {ab: 1}}\n", "x.ab.\"a\\u0062\"", "1"},
      {"var x = {ab: {cd: [{ef: 1}]}}\n", "x.ab.cd[0].ef", "1"},
      {"var x = {ab: [{ab: 1}]}\n", "x.ab.*ab", "[1]"},
      {"var x = {a: 1}\n", chain(".a", SelectorChainNode::kFoldedSteps + 2), "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto executable = compile(c.declarations, c.body);
    ASSERT_TRUE(executable);
    // The syntax of the chain, outermost first: each step's key as written.
    std::vector<const parser::AstNode*> written;
    const auto& tree = dynamic_cast<const parser::DocumentNode&>(*executable->astDocument());
    const parser::AstNode* link = tree.root();
    if (const auto* wrapper = dynamic_cast<const parser::NullSafeNode*>(link)) link = wrapper->selector();
    for (const auto* op = dynamic_cast<const parser::BinaryOpNode*>(link); op;
         op = dynamic_cast<const parser::BinaryOpNode*>(op->lhs())) {
      written.push_back(op->rhs());
    }
    // The steps, outermost first, before any selection.
    std::vector<const BinarySelectorNode*> steps;
    const ValueNode* step = &chainOf(*executable);
    if (const auto* folded = dynamic_cast<const SelectorChainNode*>(step)) step = folded->productElement(0).node();
    while (const auto* selection = dynamic_cast<const BinarySelectorNode*>(step)) {
      steps.push_back(selection);
      step = selection->productElement(1).node();
    }
    ASSERT_EQ(steps.size(), written.size());
    EXPECT_EQ(runCompact(*executable), c.expected);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE(i);
      const parser::CorvLocationRef expected = written[i]->location();
      const ValueNode& key = steps[i]->key();
      EXPECT_EQ(key.productPrefix(), dynamic_cast<const parser::NameNode*>(written[i]) ? "LiteralNameNode" : "NumberNode");
      EXPECT_TRUE(key.location()->equals(*expected)) << key.location()->startIndex() << " " << expected->startIndex();
      if (steps[i]->fixedKey()) {
        const parser::LocationRef place = (*steps[i]->fixedKey())->location();
        const auto* keyLocation = dynamic_cast<const parser::CorvLocation*>(place.get());
        ASSERT_NE(keyLocation, nullptr);
        EXPECT_TRUE(keyLocation->equals(*expected));
      }
    }
  }
}

}  // namespace
}  // namespace corvane::interpreted
