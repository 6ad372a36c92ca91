#include <gtest/gtest.h>

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/Arena.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/messages/Diagnostics.h"
#include "support/ScopeEngine.h"
#include "support/TypeCheckedScript.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/graph/CorvTypeResolver.h"
#include "ts/graph/TypeCheckingPhase.h"
#include "ts/graph/TypeGraphBuilder.h"
#include "ts/graph/TypeNode.h"
#include "ts/Types.h"

namespace corvane::ts {
namespace {

using scope::testing::ScopeEngine;

using Checked = corvane::testing::TypeCheckedScript;
Checked check(ScopeEngine& engine, const std::string& script) { return corvane::testing::typeCheckScript(engine, script); }

// Scripts as data: the messages the check reports, in source order, and the types of named nodes.
TEST(TypeInferenceTest, ScriptsGiveMessagesInSourceOrderAndTypes) {
  struct Case {
    const char* script;
    std::vector<std::string> errors;
    std::vector<std::pair<const char*, const char*>> types;
  };
  // Forty declarations, the first using the last and the last the first, all used from the last
  // back: once the searches have read the node list a few times over, the declarations' nodes are
  // found through an index, and the uses link as a short script's do.
  std::string longScript = "var first = v39\n";
  for (int i = 0; i < 39; ++i) longScript += "var v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  longScript += "var v39: String = first\n---\n[";
  for (int i = 39; i >= 0; --i) longScript += "v" + std::to_string(i) + ", ";
  longScript += "first]";
  const Case cases[] = {
      {longScript.c_str(), {}, {{"first", "String"}, {"v0", "0"}, {"v38", "38"}, {"v39", "String"}}},
      // Declared types never coerce: the value's type is kept and the error is the value's.
      {"var v: String = 1\n---\nv", {"Expecting Type: `String`, but got: `1`."}, {{"v", "String"}}},
      {"var v: String = \"a\"\n---\nv", {}, {{"v", "String"}}},
      // A use before its declaration links once every declaration has its node.
      {"var a = b\nvar b = 1\n---\na", {}, {{"a", "1"}, {"b", "1"}}},
      // Two errors come in source order (the later declaration is resolved first).
      {"var y: Number = x\nvar x: String = 1\nvar z: Boolean = \"s\"\n---\ny",
       {"Expecting Type: `Number`, but got: `String`.", "Expecting Type: `String`, but got: `1`.",
        "Expecting Type: `Boolean`, but got: `\"s\"`."},
       {}},
      {"output application/json\n---\n|2003-10-01|", {}, {}},
      {"var d = |2003-10-01|\nvar n = null\n---\nd", {}, {{"d", "Date"}, {"n", "Null"}}},
      // The type directive's documentation goes on the name's copy of the type.
      {"/** The id. */\ntype Id = String\n---\n1", {}, {{"Id", "Type<String>"}}},
  };
  for (const auto& c : cases) {
    ScopeEngine engine;
    Checked checked = check(engine, c.script);
    EXPECT_EQ(checked.errors, c.errors) << c.script;
    for (const auto& [name, type] : c.types) EXPECT_EQ(checked.typeOf(name), type) << c.script << " / " << name;
  }
}

// A body's result that holds calls of its own function (a union member, a property, an array item,
// a lambda's result or default, with the same or other arguments), another function, or no call at
// all: the types the recursion settles on, without a message.
TEST(TypeInferenceTest, ResultsOfRecursiveBodiesAreTypedWhereverTheCallStands) {
  struct Case {
    const char* functions;
    const char* type;
  };
  const Case cases[] = {
      {"fun f(x) = if (x > 0) f(x - 1) else 0", "0"},
      {"fun f(x) = if (x > 0) f(x) else 0", "0"},
      {"fun f(x) = if (x > 0) { a: f(x) } else 0", "{| a: 0 |} | 0"},
      {"fun f(x) = if (x > 0) [1, [f(x)]] else \"s\"", "Array<1 | Array<\"s\">> | \"s\""},
      {"fun f(x) = if (x > 0) (y) -> f(x) else 0", "(y) -> ? | 0"},
      {"fun f(x) = if (x > 0) { a: (y = f(x)) -> y } else 0", "{| a: (y?) -> ? |} | 0"},
      {"fun f(x) = if (x > 0) { a: f(x - 1) } else 0", "{| a: {| a: 0 |} | 0 |} | 0"},
      {"fun f(x) = if (x > 0) [f(x - 1), x] else \"s\"", "Array<Array<\"s\" | Number> | \"s\" | 3> | \"s\""},
      {"fun f(x) = if (x > 0) [{ b: { c: f(x - 1) } }] else x",
       "Array<{| b: {| c: Array<{| b: {| c: Number |} |}> | Number |} |}> | 3"},
      {"fun f(x) = if (x > 0) (y) -> f(y) else 0", "(y) -> ? | 0"},
      {"fun f(x) = if (x > 0) { a: x, b: [x, 1] } else [x]", "{|a: 3, b: Array<3 | 1>|} | Array<3>"},
      {"fun g(y) = y\nfun f(x) = if (x > 0) { a: g } else g(x)", "{| a: (y) -> ? |} | 3"},
  };
  for (const auto& c : cases) {
    ScopeEngine engine;
    const std::string script = std::string(c.functions) + "\nvar r = f(3)\n---\nr";
    Checked checked = check(engine, script);
    EXPECT_EQ(checked.errors, std::vector<std::string>{}) << script;
    EXPECT_EQ(checked.typeOf("r"), c.type) << script;
  }
}

// Each property of an object type: the texts its key, the key's name and its value are located
// at, whether the value carries that key as its parent key, and each attribute's name, value and
// pair texts.
std::string locatedProperties(const CorvType* type) {
  const auto* object = type ? type->as<ObjectType>() : nullptr;
  if (!object) return "<no object>";
  const auto at = [](const CorvType* located) { return located->location()->locationExactString(); };
  std::string text;
  for (const KeyValuePairType* property : object->properties()) {
    const auto* key = property->key()->as<KeyType>();
    text += "[" + at(property->key()) + "|" + (key ? at(key->name()) : "-") + "|" + at(property->value());
    if (key && property->value()->parentKey() == key) text += "|marked";
    if (key) {
      for (const NameValuePairType* attribute : key->attrs())
        text += " @" + at(attribute->name()) + "=" + at(attribute->value()) + "/" + at(attribute);
    }
    text += "]";
  }
  return text;
}

// Keys in all their written forms give the same types, located where they are written, and the
// values carry their keys (an attribute selection reads them).
TEST(TypeInferenceTest, KeysOfEveryWrittenFormAreTypedAndLocatedAlike) {
  struct Case {
    const char* script;
    const char* type;
    const char* located;
  };
  const Case cases[] = {
      {"var o = {a: 1, b: \"s\"}\n---\no", "{|a: 1, b: \"s\"|}", "[a|a|1|marked][b|b|\"s\"|marked]"},
      {"var o = {\"a b\": [1]}\n---\no", "{| \"a b\": Array<1> |}", "[\"a b\"|\"a b\"|[1]|marked]"},
      {"var o = {a @(x: 1, 'y': \"s\"): 2}\n---\no", "{| a @(x: 1, y: \"s\"): 2 |}",
       "[a @(x: 1, 'y': \"s\")|a @(x: 1, 'y': \"s\")|2|marked @x=1/x: 1 @'y'=\"s\"/'y': \"s\"]"},
      {"ns p http://x\nvar o = {p#a: 1}\n---\no", "{| ns0#a: 1 |} \nns ns0 http://x\n", "[p#a|p#a|1|marked]"},
      {"var k = \"a\"\nvar o = {(k): 1}\n---\no", "{| a: 1 |}", "[k): |k): |1|marked]"},
      {"var o = {\"$(1)\": 1}\n---\no", "{| \"1\": 1 |}", "[\"$(1)\"|\"$(1)\"|1|marked]"},
      {"var o = {a: 1, a: 2}\n---\no", "{| a*: 1 | 2 |}", "[|a||marked]"},
      {"var o = {a: {b: 1}}\n---\no", "{| a: {| b: 1 |} |}", "[a|a|{b: 1}|marked]"},
      {"var v = 1\nvar o = {a: v, b: v}\n---\no", "{|a: 1, b: 1|}", "[a|a|v|marked][b|b|v|marked]"},
      // Values their rule made anew (an array, a branch's union, a function literal) stand where
      // they are written, as copies of an upstream type do.
      {"var c: Boolean = true\nvar o = {a: [1, c], b: if (c) 1 else \"s\", f: (x) -> x}\n---\no",
       "{|a: Array<1 | Boolean>, b: 1 | \"s\", f: (x) -> ?|}",
       "[a|a|[1, c]|marked][b|b|if (c) 1 else \"s\"|marked][f|f|(x) -> x|marked]"},
  };
  for (const auto& c : cases) {
    ScopeEngine engine;
    Checked checked = check(engine, c.script);
    EXPECT_EQ(checked.errors, std::vector<std::string>{}) << c.script;
    EXPECT_EQ(checked.typeOf("o"), c.type) << c.script;
    EXPECT_EQ(locatedProperties(checked.type("o")), c.located) << c.script;
  }
  // An attribute selection reads the attributes of the selected value's key.
  ScopeEngine engine;
  Checked checked = check(engine, "var o = {a @(x: 1): 2}\nvar s = o.a.@x\nvar all = o.a.@\n---\ns");
  EXPECT_EQ(checked.errors, std::vector<std::string>{});
  EXPECT_EQ(checked.typeOf("s"), "1");
  EXPECT_EQ(checked.typeOf("all"), "{ x: 1 }");
}

// Per object of a union's members (an object alone: itself), each property's name and the text
// and start index its value's type is located at.
std::string locatedValues(const CorvType* type) {
  const auto* union_ = type ? type->as<UnionType>() : nullptr;
  const Types members = union_ ? union_->of() : Types{type};
  std::string text;
  for (const CorvType* member : members) {
    const auto* object = member ? member->as<ObjectType>() : nullptr;
    if (!object) continue;
    text += "{";
    for (const KeyValuePairType* property : object->properties()) {
      const auto& at = property->value()->location();
      text += "[" + property->key()->location()->locationExactString() + "=" + at->locationExactString() + "@" +
              std::to_string(at->startIndex()) + "]";
    }
    text += "}";
  }
  return text;
}

// A parameter read in a branch of a body typed per call goes through the branch's narrowing:
// each use is typed by the call's argument, or by the condition's facts about it, and located where
// it is written (not at the parameter), as are reads outside branches, in lambdas and in a
// recursion's arguments.
TEST(TypeInferenceTest, ParametersReadInBranchesAreTypedAndLocatedAtTheirUses) {
  struct Case {
    const char* script;
    const char* type;
    const char* located;
  };
  const Case cases[] = {
      {"fun f(x, y) = if (x > y) {a: x, b: y} else {c: [y, x]}\nvar o = f(2, 1)\n---\no",
       "{|a: 2, b: 1|} | {| c: Array<1 | 2> |}", "{[a=x@37][b=y@43]}{[c=[y, x]@55]}"},
      {"fun f(x) = if (x is String) {s: x, t: x} else {n: x}\nvar v: String | Number = ???\nvar o = f(v)\n---\no",
       "{|s: String, t: String|} | {| n: Number |}", "{[s=x@40][t=x@46]}{[n=x@58]}"},
      {"fun f(x) = unless (x > 1) {a: x} else {b: if (x < 3) x else 0}\nvar o = f(2)\n---\no",
       "{| a: 2 |} | {| b: 2 | 0 |}", "{[a=x@38]}{[b=if (x < 3) x else 0@50]}"},
      {"fun f(x) = {a: x, b: [x, 1]}\nvar o = f(2)\n---\no", "{|a: 2, b: Array<2 | 1>|}", "{[a=x@23][b=[x, 1]@29]}"},
      {"fun f(x, n) = if (n > 1) f(x, n - 1) else {a: x}\nvar o = f(2, 3)\n---\no", "{| a: 2 |}", "{[a=x@54]}"},
      {"fun f(x) = if (x is String) {s: (() -> x)()} else {n: x}\nvar v: String | Number = ???\nvar o = f(v)\n---\no",
       "{| s: String |} | {| n: Number |}", "{[s=(() -> x)()@40]}{[n=x@62]}"},
      {"fun f(x) = if (x is Number) {n: x - 1, m: x} else {s: x}\nvar v: String | Number = ???\nvar o = f(v)\n---\no",
       "{| s: String |} | {|n: Number, m: Number|}", "{[s=x@62]}{[n=x - 1@40][m=x@50]}"},
  };
  for (const auto& c : cases) {
    ScopeEngine engine;
    Checked checked = check(engine, c.script);
    EXPECT_EQ(checked.errors, std::vector<std::string>{}) << c.script;
    EXPECT_EQ(checked.typeOf("o"), c.type) << c.script;
    EXPECT_EQ(locatedValues(checked.type("o")), c.located) << c.script;
  }
}

TEST(TypeInferenceTest, AReferenceWithoutDeclarationNodeFailsTheCheckWithTheLinkText) {
  ScopeEngine engine;
  // The module's own check fails (a name nothing declares leaves a malformed graph), so its
  // declaration has no node to link to.
  engine.module("a::b", "%cv 2.0\nvar x = nope\n");
  engine.cache(corvane::testing::typeCheckingPhaseStages());
  Checked checked = check(engine, "import x from a::b\n---\nx");
  EXPECT_EQ(checked.graph, nullptr);
  ASSERT_FALSE(checked.errors.empty());
  EXPECT_EQ(checked.errors.back(), "Unable to resolve reference to x from a::b");
}

TEST(TypeInferenceTest, DocumentationIsAttachedToACopy) {
  ScopeEngine engine;
  Checked checked = check(engine, "var s: String = \"x\"\n/** A copy. */\nvar c = s\n---\nc");
  EXPECT_TRUE(checked.errors.empty());
  TypeNode* c = checked.node("c");
  ASSERT_TRUE(c && c->resultType());
  EXPECT_EQ(c->resultType()->getDocumentation(), std::optional<std::string>("A copy."));
  TypeNode* s = checked.node("s");
  EXPECT_FALSE(s->resultType()->getDocumentation());
  // The type the edge carried (the declaration's) gained nothing either.
  EXPECT_FALSE(c->incomingEdges().front()->incomingType()->getDocumentation());
}

// A rule whose answer grows on every run: a cycle of two such nodes never settles.
class Flipping final : public CorvTypeResolver {
 public:
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override {
    if (node.incomingEdges().empty() || !node.incomingEdges().front()->incomingTypeDefined()) {
      return context.arena().make<StringType>();
    }
    return context.arena().make<ArrayType>(node.incomingEdges().front()->incomingType());
  }
  bool supportsPartialResolution() const override { return true; }
  std::string toString() const override { return "Flipping"; }
};

TEST(TypeInferenceTest, AnOscillatingCycleStopsAfterFifteenRunsWithTheWarning) {
  ScopeEngine engine;
  parser::ParsingContext& context = engine.context();
  parser::ScopeGraphResult scoped = engine.script("%cv 2.0\n---\n[1, 2]", &context);
  auto arena = std::make_shared<core::Arena>();
  auto children = scoped.astNode()->children();
  Flipping rule;
  auto* a = arena->make<TypeNode>(scoped.astNode(), &rule);
  auto* b = arena->make<TypeNode>(children.back(), &rule);
  arena->make<Edge>(a, b);
  arena->make<Edge>(b, a);
  TypeGraph graph({a, b}, nullptr, arena, nullptr);
  CorvTypeResolutionContext resolution(graph, context);
  // Partial rules run as soon as one input arrives: seed one node.
  resolution.newExecutorWithContext(*scoped.scope(), graph, context);
  resolution.currentExecutor().scheduleNode(a);
  resolution.currentExecutor().start();
  resolution.endContext();
  EXPECT_EQ(a->executionCount(), TypeNode::kExecutionLimit);
  const auto& warnings = context.messageCollector().warningMessages();
  ASSERT_FALSE(warnings.empty());
  EXPECT_EQ(warnings.front().message->message(),
            "Type Inference graph execution was not able to reach a stable point after: `15` attempts");
}

// A rule that answers with some inputs missing: the text of how many it has.
class CountingInputs final : public CorvTypeResolver {
 public:
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override {
    int defined = 0;
    for (const Edge* edge : node.incomingEdges()) defined += edge->incomingTypeDefined() ? 1 : 0;
    return context.arena().make<StringType>(std::to_string(defined));
  }
  bool supportsPartialResolution() const override { return true; }
  std::string toString() const override { return "CountingInputs"; }
};

// A node that can answer with inputs missing runs once they are all in when they arrive while
// other nodes are queued (an if whose branches come one by one), and once with what it has when
// an input never comes.
TEST(TypeInferenceTest, APartialRuleWaitsForInputsStillOnTheirWay) {
  ScopeEngine engine;
  parser::ParsingContext& context = engine.context();
  parser::ScopeGraphResult scoped = engine.script("%cv 2.0\n---\n[1, 2]", &context);
  auto arena = std::make_shared<core::Arena>();
  parser::AstNode* root = scoped.astNode();
  CountingInputs counting;
  // first -> joined; head -> second -> joined (second comes a step later); never -> stuck.
  auto* first = arena->make<TypeNode>(root, &counting);
  auto* head = arena->make<TypeNode>(root, &counting);
  auto* second = arena->make<TypeNode>(root, &counting);
  auto* joined = arena->make<TypeNode>(root, &counting);
  auto* never = arena->make<TypeNode>(root, &UnknownTypeResolver::instance());
  auto* stuck = arena->make<TypeNode>(root, &counting);
  arena->make<Edge>(first, joined);
  arena->make<Edge>(head, second);
  arena->make<Edge>(second, joined);
  arena->make<Edge>(first, stuck);
  arena->make<Edge>(never, stuck);
  TypeGraph graph({first, head, second, joined, never, stuck}, nullptr, arena, nullptr);
  CorvTypeResolutionContext resolution(graph, context);
  resolution.newExecutorWithContext(*scoped.scope(), graph, context);
  resolution.currentExecutor().scheduleNode(first);
  resolution.currentExecutor().scheduleNode(head);
  resolution.currentExecutor().start();
  resolution.endContext();
  struct Expected {
    const TypeNode* node;
    int runs;
    const char* type;
  };
  for (const Expected& expected : {Expected{joined, 1, "\"2\""}, Expected{stuck, 1, "\"1\""}}) {
    EXPECT_EQ(expected.node->executionCount(), expected.runs);
    ASSERT_NE(expected.node->resultType(), nullptr);
    EXPECT_EQ(expected.node->resultType()->toString(), expected.type);
  }
}

TEST(TypeInferenceTest, PerNodeMessagesAreClearedPerRunAndListedByOffset) {
  ScopeEngine engine;
  parser::ParsingContext& context = engine.context();
  parser::ScopeGraphResult scoped = engine.script("%cv 2.0\nvar first = 1\nvar second = 2\n---\nfirst", &context);
  auto first = scope::testing::named<parser::VarDirective>(scoped.astNode(), "first").front()->variable();
  auto second = scope::testing::named<parser::VarDirective>(scoped.astNode(), "second").front()->variable();
  TypeNode early(first, &UnknownTypeResolver::instance());
  TypeNode late(second, &UnknownTypeResolver::instance());
  NodeBaseMessageCollector collector;
  auto text = [](const char* t) {
    return parser::DefaultMessage::make("K", t, parser::TypePhaseCategory::instance());
  };
  collector.error(text("late"), late);
  collector.error(text("early"), early);
  collector.error(text("early again"), early);
  // A location outside the node moves to the node.
  collector.error(text("moved"), early, late.location());
  std::vector<std::string> listed;
  for (const auto& entry : collector.nodeErrors()) listed.push_back(entry.message->message());
  EXPECT_EQ(listed, (std::vector<std::string>{"early", "early again", "moved", "late"}));
  EXPECT_EQ(collector.nodeErrors()[2].location->startIndex(), early.location()->startIndex());
  collector.unsafeLocationWarning(text("kept"), early, late.location());
  EXPECT_EQ(collector.nodeWarnings()[0].location->startIndex(), late.location()->startIndex());
  collector.clearMessagesFor(early);
  ASSERT_EQ(collector.nodeErrors().size(), 1u);
  EXPECT_EQ(collector.nodeErrors()[0].message->message(), "late");
  EXPECT_TRUE(collector.nodeWarnings().empty());
}

TEST(TypeInferenceTest, FunctionBodiesAreTypedPerArgumentTupleInCachedSubGraphs) {
  ScopeEngine engine;
  Checked checked = check(engine, "fun id(x, y = \"d\") = y\n---\n1");
  ASSERT_TRUE(checked.graph);
  auto literal = parser::AstNodeHelper::collectChildrenWith<parser::FunctionNode>(checked.scoped.astNode());
  ASSERT_EQ(literal.size(), 1u);
  CorvTypeResolutionContext resolution(*checked.graph, *checked.context);
  resolution.newExecutorWithContext(*checked.scoped.scope(), *checked.graph, *checked.context);
  TypeArena& arena = checked.graph->arena();
  const CorvType* two = resolution.resolveFunctionReturnType(
      *literal.front(), {arena.make<NumberType>("1"), arena.make<StringType>("s")}, nullptr, DefaultResolver::instance());
  ASSERT_TRUE(two);
  EXPECT_EQ(two->toString(false, false), "\"s\"");
  // One argument: the second parameter takes its default's type.
  const CorvType* one =
      resolution.resolveFunctionReturnType(*literal.front(), {arena.make<NumberType>("1")}, nullptr, DefaultResolver::instance());
  ASSERT_TRUE(one);
  EXPECT_EQ(one->toString(false, false), "\"d\"");
  // Structurally equal arguments (other objects) reuse the sub-graph.
  const CorvType* again = resolution.resolveFunctionReturnType(
      *literal.front(), {arena.make<NumberType>("1"), arena.make<StringType>("s")}, nullptr, DefaultResolver::instance());
  EXPECT_EQ(again, two);
  EXPECT_EQ(checked.graph->subGraphs().size(), 2u);
  // The body's nodes are found through the sub-graphs, not in the root graph itself.
  const parser::AstNode* body = literal.front()->body();
  EXPECT_EQ(checked.graph->findLocalNode(body), nullptr);
  EXPECT_NE(checked.graph->findNode(body), nullptr);
  resolution.endContext();
}

// A node's edges on each side keep their creation order past the room it holds in place, through
// removals, and counts by label agree with the lists.
TEST(TypeInferenceTest, EdgeListsKeepTheirOrderPastTheirRoomInPlace) {
  TypeNode target(nullptr, nullptr);
  std::vector<std::unique_ptr<TypeNode>> sources;
  std::vector<std::unique_ptr<Edge>> edges;
  for (int i = 0; i < 10; ++i) {
    sources.push_back(std::make_unique<TypeNode>(nullptr, nullptr));
    std::optional<EdgeLabel> label;
    if (i % 3 == 0) label = EdgeLabels::VALUE;
    edges.push_back(std::make_unique<Edge>(sources.back().get(), &target, label));
  }
  std::vector<std::unique_ptr<TypeNode>> targets;
  std::vector<std::unique_ptr<Edge>> fanOut;
  for (int i = 0; i < 6; ++i) {
    targets.push_back(std::make_unique<TypeNode>(nullptr, nullptr));
    fanOut.push_back(std::make_unique<Edge>(sources[3].get(), targets.back().get()));
  }
  const auto order = [](const auto& list) {
    std::vector<const Edge*> seen(list.begin(), list.end());
    return seen;
  };
  std::vector<const Edge*> expected;
  for (const auto& edge : edges) expected.push_back(edge.get());
  EXPECT_EQ(order(target.incomingEdges()), expected);
  EXPECT_EQ(target.incomingEdgeCount(EdgeLabels::VALUE), 4u);
  EXPECT_EQ(target.incomingEdges(EdgeLabels::VALUE).size(), 4u);
  target.removeIncomingEdge(edges[0].get());
  target.removeIncomingEdge(edges[7].get());
  target.removeIncomingEdge(edges[1].get());
  expected = {edges[2].get(), edges[3].get(), edges[4].get(), edges[5].get(), edges[6].get(), edges[8].get(),
              edges[9].get()};
  EXPECT_EQ(order(target.incomingEdges()), expected);
  EXPECT_EQ(target.incomingEdgeCount(EdgeLabels::VALUE), 3u);
  EXPECT_EQ(target.incomingEdges().front(), edges[2].get());
  EXPECT_EQ(target.incomingEdges().back(), edges[9].get());
  ASSERT_EQ(sources[3]->outgoingEdges().size(), 7u);
  sources[3]->removeOutputEdge(fanOut[4].get());
  sources[3]->removeOutputEdge(edges[3].get());
  EXPECT_EQ(order(sources[3]->outgoingEdges()),
            (std::vector<const Edge*>{fanOut[0].get(), fanOut[1].get(), fanOut[2].get(), fanOut[3].get(),
                                      fanOut[5].get()}));
}

// Labels match by name, whether an edge got a constant of the vocabulary, a label written out with
// the same name or one made from a suffix.
TEST(TypeInferenceTest, EdgeLabelsMatchByNameWhateverMadeThem) {
  core::Arena arena;
  TypeNode target(nullptr, nullptr);
  const std::vector<EdgeLabel> labels = {EdgeLabels::VALUE, EdgeLabel{"value"}, EdgeLabels::CONDITION("x"),
                                         EdgeLabel{"condition-x"}, EdgeLabels::NAME, EdgeLabels::CONDITION_LABEL};
  std::vector<std::unique_ptr<TypeNode>> sources;
  for (const EdgeLabel& label : labels) {
    sources.push_back(std::make_unique<TypeNode>(nullptr, nullptr));
    arena.make<Edge>(sources.back().get(), &target, label);
  }
  const struct {
    EdgeLabel asked;
    std::size_t count;
  } cases[] = {
      {EdgeLabels::VALUE, 2},        {EdgeLabel{"value"}, 2},         {EdgeLabels::CONDITION("x"), 2},
      {EdgeLabels::CONDITION_LABEL, 1}, {EdgeLabel{"condition"}, 1}, {EdgeLabels::NAME, 1},
      {EdgeLabels::CONDITION("y"), 0}, {EdgeLabels::ELSE, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(target.incomingEdgeCount(c.asked), c.count) << c.asked.name;
    EXPECT_EQ(target.incomingEdge(c.asked) != nullptr, c.count > 0) << c.asked.name;
  }
}

TEST(TypeInferenceTest, BranchesRouteEachVariableThroughOneNarrowingNode) {
  ScopeEngine engine;
  Checked checked = check(engine, "var x: String | Number = 1\nvar y = 2\n---\nif (x is String) [x, x, y] else x");
  ASSERT_TRUE(checked.graph);
  EXPECT_TRUE(checked.errors.empty()) << ::testing::PrintToString(checked.errors);
  std::vector<TypeNode*> narrowing;
  for (TypeNode* node : checked.graph->nodes()) {
    const RetyperResolver* retyper = node->resolver().asRetyper();
    EXPECT_EQ(retyper, dynamic_cast<const RetyperResolver*>(&node->resolver()));
    if (retyper) narrowing.push_back(node);
  }
  // x and y in the first branch, x in the other.
  ASSERT_EQ(narrowing.size(), 3u);
  EXPECT_EQ(narrowing[0]->outgoingEdges().size(), 2u);
  EXPECT_TRUE(static_cast<const RetyperResolver&>(narrowing[0]->resolver()).branch());
  EXPECT_FALSE(static_cast<const RetyperResolver&>(narrowing[2]->resolver()).branch());
  for (TypeNode* node : narrowing) {
    ASSERT_EQ(node->incomingEdges(EdgeLabels::BRANCH_CONSTRAINT).size(), 1u);
    EXPECT_EQ(node->incomingEdges(EdgeLabels::BRANCH_CONSTRAINT).front()->source(),
              narrowing[0]->incomingEdges(EdgeLabels::BRANCH_CONSTRAINT).front()->source());
    EXPECT_EQ(node->incomingEdges(EdgeLabels::ORIGINAL_TYPE).size(), 1u);
  }
  // The first branch's use of x is narrowed by the condition's facts.
  ASSERT_TRUE(narrowing[0]->resultType());
  EXPECT_EQ(narrowing[0]->resultType()->toString(false, false), "String");
}

TEST(TypeInferenceTest, AnImportedDeclarationArrivesAsACopyOfTheModulesType) {
  ScopeEngine engine;
  engine.module("a::b", "%cv 2.0\n/** Shared. */\nvar name: String = \"n\"\n");
  engine.cache(corvane::testing::typeCheckingPhaseStages());
  Checked checked = check(engine, "import name from a::b\n/** Mine. */\nvar mine = name\n---\nmine");
  ASSERT_TRUE(checked.graph) << ::testing::PrintToString(checked.errors);
  auto module = checked.context->getTypeCheckingForModule(parser::ResourceIdentifier("a::b"));
  ASSERT_TRUE(module.hasResult());
  const auto& moduleGraph = module.getResult().typeGraph();
  auto declared = scope::testing::named<parser::VarDirective>(module.getResult().astNode(), "name");
  const CorvType* published = moduleGraph->findNode(declared.front()->variable())->resultType();
  TypeNode* mine = checked.node("mine");
  ASSERT_TRUE(mine && mine->resultType());
  // The importer's documentation went on its copy (the first entry, the module's, still reads first).
  EXPECT_EQ(mine->resultType()->getAllMetadata("Documentation").size(), 2u);
  // The module's own type gained nothing from the importer.
  EXPECT_EQ(published->getAllMetadata("Documentation").size(), 1u);
  EXPECT_EQ(published->getDocumentation(), std::optional<std::string>("Shared."));
  EXPECT_NE(mine->incomingEdges().front()->incomingType(), published);
}

// The uses of one imported declaration start from one copy of the module's type: what a use's
// declaration marks goes on a copy of its own, never on the one the uses share nor on another's.
TEST(TypeInferenceTest, UsesOfOneImportedDeclarationMarkCopiesOfTheirOwn) {
  ScopeEngine engine;
  engine.module("a::b", "%cv 2.0\n/** Shared. */\nvar name: String = \"n\"\n");
  engine.cache(corvane::testing::typeCheckingPhaseStages());
  Checked checked = check(engine,
                          "import name from a::b\n/** Mine. */\nvar mine = name\n/** Theirs. */\nvar theirs = name\n"
                          "var plain = name\n---\n[mine, theirs, plain]");
  ASSERT_TRUE(checked.graph) << ::testing::PrintToString(checked.errors);
  struct Use {
    const char* name;
    std::size_t documentation;
  };
  const Use uses[] = {{"mine", 2}, {"theirs", 2}, {"plain", 1}};
  for (const Use& use : uses) {
    SCOPED_TRACE(use.name);
    TypeNode* node = checked.node(use.name);
    ASSERT_TRUE(node && node->resultType());
    EXPECT_EQ(node->resultType()->getAllMetadata("Documentation").size(), use.documentation);
    const CorvType* incoming = node->incomingEdges().front()->incomingType();
    EXPECT_EQ(incoming->getAllMetadata("Documentation").size(), 1u);
    EXPECT_EQ(incoming->getDocumentation(), std::optional<std::string>("Shared."));
  }
}

// Every node of a graph and of the bodies typed in it: its edge counts and stored result.
struct NodeState {
  const TypeNode* node;
  std::size_t outgoing;
  std::size_t incoming;
  const CorvType* result;
  bool operator==(const NodeState&) const = default;
};
void collectNodeStates(const TypeGraph& graph, std::vector<NodeState>& states) {
  for (const TypeNode* node : graph.nodes()) {
    states.push_back({node, node->outgoingEdges().size(), node->incomingEdges().size(), node->resultType()});
  }
  for (const TypeGraph* sub : graph.subGraphs()) collectNodeStates(*sub, states);
}

// A script's call of a module's untyped function types the body for the call's arguments in the
// script's own graph: the body reads the module's declarations (a variable, another untyped
// function, a name narrowed by a module-level condition, a parameter of a body the module typed for
// itself) without writing into the module's graph, which every compilation that imports the
// module shares.
TEST(TypeInferenceTest, ACallOfAModulesUntypedFunctionLeavesTheModulesGraphAsItWas) {
  ScopeEngine engine;
  engine.implicitImports = true;
  engine.module("a::b",
                "%cv 2.0\nvar sep = \"-\"\nvar limit = 3\nfun twice(x) = x ++ x\n"
                "fun joined(a, b) = a ++ sep ++ b\nfun both(x) = [twice(x), joined(x, x)]\n"
                "fun capped(n) = if (n > limit) limit else n\nvar label: Any = \"v\"\n"
                "var glue = if (label is String) (y) -> label ++ sep ++ y else (y) -> y\n"
                "fun prefix(p) = (y) -> p ++ y\nvar dash = prefix(sep)\n");
  engine.cache(corvane::testing::typeCheckingPhaseStages());
  auto script = [](const std::string& text, int number) {
    return "import * from a::b\nvar a = twice(" + text + ")\nvar c = joined(" + text + ", \"q\")\nvar d = both(" +
           text + ")\nvar e = capped(" + std::to_string(number) + ")\nvar f = glue(" + text +
           ")\nvar g = dash(" + text + ")\n---\n[a, c, d, e, f, g]";
  };
  Checked first = check(engine, script("\"x\"", 5));
  ASSERT_TRUE(first.graph) << ::testing::PrintToString(first.errors);
  auto module = first.context->getTypeCheckingForModule(parser::ResourceIdentifier("a::b"));
  ASSERT_TRUE(module.hasResult());
  std::vector<NodeState> before;
  collectNodeStates(*module.getResult().typeGraph(), before);

  Checked second = check(engine, script("upper(\"y\")", 1));
  ASSERT_TRUE(second.graph) << ::testing::PrintToString(second.errors);
  std::vector<NodeState> after;
  collectNodeStates(*module.getResult().typeGraph(), after);
  EXPECT_TRUE(after == before);
  for (const Checked* checked : {&first, &second}) {
    EXPECT_EQ(checked->errors, std::vector<std::string>{});
    EXPECT_EQ(checked->warnings, std::vector<std::string>{});
  }
  const std::pair<const char*, const char*> types[] = {{"a", "String"}, {"c", "String"}, {"d", "Array<String>"},
                                                       {"e", "3 | 1"},  {"f", "String"}, {"g", "String"}};
  for (const auto& [name, type] : types) EXPECT_EQ(second.typeOf(name), type) << name;
  EXPECT_EQ(first.typeOf("e"), "3 | 5");
}

TEST(TypeInferenceTest, TwoThreadsCheckScriptsThatImportOneModule) {
  ScopeEngine engine;
  engine.module("a::b", "%cv 2.0\nvar name: String = \"n\"\nvar count = 3\n");
  engine.cache(corvane::testing::typeCheckingPhaseStages());
  std::vector<parser::ParsingContext*> contexts;
  for (int i = 0; i < 2; ++i) contexts.push_back(&engine.context());
  std::vector<std::string> answers(2);
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 20; ++round) {
        parser::ScopeGraphResult scoped =
            engine.script("%cv 2.0\nimport name, count from a::b\nvar mine: String = name\n---\ncount", contexts[i]);
        auto result = std::make_shared<TypeCheckingPhase>()->call(scoped, *contexts[i]);
        if (!result.hasResult() || contexts[i]->messageCollector().hasErrors()) {
          answers[i] = "failed: " + contexts[i]->messageCollector().errorMessageString();
          return;
        }
        auto mine = scope::testing::named(scoped.astNode(), "mine");
        answers[i] = result.getResult().typeGraph()->findNode(mine.front())->resultType()->toString(false, false);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(answers, (std::vector<std::string>{"String", "String"}));
}

struct LocatedError {
  std::string message;
  std::int32_t line;  // 0: no place
  friend bool operator==(const LocatedError&, const LocatedError&) = default;
  friend std::ostream& operator<<(std::ostream& out, const LocatedError& error) {
    return out << error.message << " (line " << error.line << ")";
  }
};

// Type-checks a script on a thread of the stack size given; the errors it reports, with their lines.
std::vector<LocatedError> locatedErrorsOnASmallStack(const std::string& script, std::size_t stackBytes) {
  ScopeEngine engine;
  engine.implicitImports = true;
  engine.cache(parser::ModuleCompilationStages::typeChecking());
  parser::ParsingContext& context = engine.context();
  parser::ScopeGraphResult scoped = engine.script(script, &context);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stackBytes);
  struct Work {
    parser::ScopeGraphResult* scoped;
    parser::ParsingContext* context;
  } work{&scoped, &context};
  auto run = [](void* arg) -> void* {
    auto* w = static_cast<Work*>(arg);
    std::make_shared<TypeCheckingPhase>()->call(*w->scoped, *w->context);
    return nullptr;
  };
  pthread_t thread;
  EXPECT_EQ(pthread_create(&thread, &attributes, run, &work), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  std::vector<LocatedError> errors;
  for (const auto& entry : context.messageCollector().errorMessages()) {
    const bool placed = entry.location.get() != &parser::UnknownLocation::instance();
    errors.push_back(LocatedError{entry.message->message(), placed ? entry.location->startPosition()->line() : 0});
  }
  return errors;
}

// The same for a body: the messages alone.
std::vector<std::string> errorsOnASmallStack(const std::string& body, std::size_t stackBytes) {
  std::vector<std::string> errors;
  for (const LocatedError& error : locatedErrorsOnASmallStack("%cv 2.0\n---\n" + body, stackBytes))
    errors.push_back(error.message);
  return errors;
}

// A tree nested deeper than the checking thread's stack allows ends the check with a located error;
// chains of operators and calls (`++` is a call) are walked without recursing down the chain.
TEST(TypeInferenceTest, ACodeNestedBeyondTheStackIsAnErrorNotAnOverflow) {
  std::string nested = "1";
  for (int i = 0; i < 600; ++i) nested = "[" + nested + "]";
  const std::vector<std::string> errors = errorsOnASmallStack(nested, std::size_t{128} << 10);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.front().find("The code is nested too deeply to be type-checked"), std::string::npos);
}

// Declarations that refer to one another as deep as the script goes, checked on a thread of 256 KiB:
// the walks over their types (conversion, references, assignability, intersections, comparisons)
// end with a located error when the thread's stack is nearly spent, and check as before where it
// is not (the short chains on 1 MiB, which the sanitizers' frames need).
TEST(TypeInferenceTest, TypesNestedBeyondTheStackAreAnErrorNotAnOverflow) {
  const auto lines = [](int n, const std::function<std::string(int)>& line) {
    std::string text;
    for (int i = 0; i < n; ++i) text += line(i);
    return text;
  };
  const auto s = [](int i) { return std::to_string(i); };
  // A chain of objects each with a member of the next (no cycle); a ring; two chains of one shape.
  const auto objectChain = [&](int n) {
    return lines(n - 1, [&](int i) { return "type R" + s(i) + " = {k: Number, n: R" + s(i + 1) + " | Null}\n"; }) +
           "type R" + s(n - 1) + " = {k: Number}\nvar x: R0 = {k: 1, n: null}\n---\nx is R0";
  };
  const auto ring = [&](int n) {
    return lines(n, [&](int i) { return "type R" + s(i) + " = {k: Number, n: R" + s((i + 1) % n) + " | Null}\n"; }) +
           "var x: R0 = {k: 1, n: null}\n---\nx is R0";
  };
  const auto sameShape = [&](int n) {
    std::string text = "type D0 = String\ntype E0 = String\n";
    text += lines(n - 1, [&](int i) {
      return "type D" + s(i + 1) + " = {l: D" + s(i) + "}\ntype E" + s(i + 1) + " = {l: E" + s(i) + "}\n";
    });
    return text + "fun f(p: D" + s(n - 1) + "): E" + s(n - 1) + " = p\n---\n\"ok\"";
  };
  // Parameters of a chain of objects; a cycle of selections the script does not use.
  const auto memberChain = [&](int n) {
    return "type A0 = String\n" + lines(n, [&](int i) { return "type A" + s(i + 1) + " = {n: A" + s(i) + " | Null}\n"; }) +
           "fun f(x: A" + s(n) + ") = x\n---\nf({n: null})";
  };
  const auto selections = [&](int n) {
    return lines(n, [&](int i) {
             return "type A" + s(i) + " = B" + s(i) + ".x\ntype B" + s(i) + " = {x: A" + s((i + 1) % n) + "}\n";
           }) +
           "---\n\"ok\"";
  };
  const std::string tooDeep = "The types are nested too deeply to be type-checked";
  struct Case {
    std::string script;
    std::size_t stackKiB;
    std::vector<LocatedError> errors;
  };
  const Case cases[] = {
      {"%cv 2.0\n" + objectChain(10), 1024, {}},
      {"%cv 2.0\n" + objectChain(5000), 256, {{tooDeep, 5004}}},
      {"%cv 2.0\n" + ring(10), 1024, {}},
      {"%cv 2.0\n" + ring(4000), 256, {{tooDeep, 4004}}},
      {"%cv 2.0\n" + sameShape(10), 1024, {}},
      {"%cv 2.0\n" + sameShape(10000), 256, {{tooDeep, 20002}}},
      {"%cv 2.0\n" + memberChain(4000), 256, {}},
      {"%cv 2.0\n" + selections(10000), 256, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script.substr(0, 60));
    EXPECT_EQ(locatedErrorsOnASmallStack(c.script, c.stackKiB << 10), c.errors);
  }
}

TEST(TypeInferenceTest, LongChainsOfOperatorsAndCallsCheckOnASmallStack) {
  for (const std::string& link : {std::string(" ++ \"a\""), std::string(" + 1"), std::string(" ++ \"a\" ++ [1][0] as String")}) {
    std::string body = "\"a\"";
    if (link == " + 1") body = "1";
    for (int i = 0; i < 10000; ++i) body += link;
    EXPECT_EQ(errorsOnASmallStack(body, std::size_t{1} << 20), std::vector<std::string>{}) << link;
  }
}

}  // namespace
}  // namespace corvane::ts
