#include "interpreted/InterpreterPreCompilerPhase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "interpreted/marker/MarkerAnnotations.h"
#include "interpreted/marker/ModuleUses.h"
#include "interpreted/marker/PreCompilerMarkers.h"
#include "parser/ast/functions/DoBlockNode.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/structure/NameNode.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"
#include "support/ScopeEngine.h"

namespace corvane::interpreted {
namespace {

using parser::AstNodeHelper;
using scope::testing::ScopeEngine;

struct Marked {
  parser::ScopeGraphResult result;
  parser::AstNode* root() const { return result.astNode(); }
};

Marked marked(ScopeEngine& engine, const std::string& text) {
  parser::ParsingContext& context = engine.context();
  parser::ScopeGraphResult scoped = engine.script("%cv 2.0\n" + text, &context);
  InterpreterPreCompilerPhase().call(scoped, context);
  return Marked{scoped};
}

std::vector<std::int32_t> countsOf(const StaticFunctionCallAnnotation& mark) {
  return {mark.parameterCounts().begin(), mark.parameterCounts().end()};
}

template <class T>
std::vector<T*> nodesOf(parser::AstNode* root) {
  return AstNodeHelper::collectChildrenWith<T>(root);
}

std::size_t annotationCount(parser::AstNode* root) {
  std::size_t count = root->_annotations().size();
  for (parser::AstNode* node : AstNodeHelper::collectChildren(root, [](parser::AstNode*) { return true; }))
    count += node->_annotations().size();
  return count;
}

TEST(PreCompilerPhaseTest, MarksOnceAndAddsNothingTheSecondTime) {
  ScopeEngine engine;
  parser::ParsingContext& context = engine.context();
  parser::ScopeGraphResult scoped =
      engine.script("%cv 2.0\nfun f(x) = if (x > 0) f(x - 1) else [x, {a: 1}]\n---\nf(payload)", &context);
  const InterpreterPreCompilerPhase phase;
  phase.call(scoped, context);
  const std::size_t once = annotationCount(scoped.astNode());
  EXPECT_GT(once, 0u);
  phase.call(scoped, context);
  InterpreterPreCompilerPhase().call(scoped, context);
  EXPECT_EQ(annotationCount(scoped.astNode()), once);
}

TEST(PreCompilerPhaseTest, MarksSelfCallsStaticReferencesAndTheirCallNames) {
  ScopeEngine engine;
  Marked m = marked(engine, "fun f(x) = if (x > 0) f(x - 1) else 0\nfun g(a) = f(a)\n---\ng(payload)");
  std::vector<std::string> selfCalls;
  for (auto* call : nodesOf<parser::FunctionCallNode>(m.root())) {
    const auto* name = call->function()->annotation<FunctionCallNameAnnotation>();
    ASSERT_NE(name, nullptr);
    if (call->isAnnotatedWith<StaticRecFunctionCallAnnotation>()) selfCalls.push_back(name->name());
  }
  EXPECT_EQ(selfCalls, std::vector<std::string>{"f"});  // g's call of f is no self call
  for (auto* reference : scope::testing::named<parser::VariableReferenceNode>(m.root(), "f")) {
    const auto* counts = reference->annotation<StaticFunctionCallAnnotation>();
    ASSERT_NE(counts, nullptr);
    EXPECT_EQ(countsOf(*counts), std::vector<std::int32_t>{1});
  }
}

// A use of a declared function carries its declarations' parameter counts wherever the directive
// stands; a use of any other name (a parameter, a variable or binding holding a function) none.
TEST(PreCompilerPhaseTest, MarksStaticReferencesToFunctionDirectivesOnly) {
  struct Case {
    std::string text;
    std::string name;
    std::optional<std::vector<std::int32_t>> counts;
  };
  const std::vector<Case> cases = {
      {"fun f(x) = x\n---\nf(1)", "f", std::vector<std::int32_t>{1}},
      {"fun f(x) = x\n---\nf(1)", "x", std::nullopt},
      {"fun o(a) = a\nfun o(a, b) = b\n---\no(1)", "o", std::vector<std::int32_t>{1, 2}},
      {"---\ndo {\n  fun g(a, b) = a\n  ---\n  g(1, 2)\n}", "g", std::vector<std::int32_t>{2}},
      {"fun f(x) = do {\n  fun h() = x\n  ---\n  h()\n}\n---\nf(1)", "h", std::vector<std::int32_t>{0}},
      {"fun f(x) = do {\n  fun h() = x\n  ---\n  h()\n}\n---\nf(1)", "x", std::nullopt},
      {"fun f(g) = g(1)\n---\nf((a) -> a)", "g", std::nullopt},
      {"var v = (a) -> a\n---\nv(1)", "v", std::nullopt},
      {"---\nusing (u = (a) -> a) u(1)", "u", std::nullopt},
      {"---\n[1] map (item) -> item", "item", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.name);
    ScopeEngine engine;
    Marked m = marked(engine, c.text);
    const auto uses = scope::testing::named<parser::VariableReferenceNode>(m.root(), c.name);
    ASSERT_FALSE(uses.empty());
    for (auto* use : uses) {
      const auto* counts = use->annotation<StaticFunctionCallAnnotation>();
      ASSERT_EQ(counts != nullptr, c.counts.has_value());
      if (counts) {
        EXPECT_EQ(countsOf(*counts), *c.counts);
      }
    }
  }
}

// A use's recorded declaration carries the use's own place, its lines and columns kept without the
// source text, on every line of a script.
TEST(PreCompilerPhaseTest, ReferencesCarryTheirUsesPlaceWithoutSource) {
  ScopeEngine engine;
  Marked m = marked(engine,
                    "fun f(x) =\n  x + 1\nvar y = f(2)\n---\n{\n  a: f(y),\n    b: [y,\n y]\n}");
  std::size_t seen = 0;
  for (auto* reference : nodesOf<parser::VariableReferenceNode>(m.root())) {
    const parser::NameIdentifier* use = reference->variable();
    const auto* annotation = use->annotation<ReferenceAnnotation>();
    ASSERT_NE(annotation, nullptr) << use->name();
    const parser::CorvLocationRef kept = annotation->value().location();
    const parser::CorvLocationRef expected = parser::NoSourceLocation::fromLocation(use->location());
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(parser::valueEquals(kept, expected)) << use->name() << " at " << expected->toString();
    EXPECT_EQ(kept->startPosition()->line(), expected->startPosition()->line());
    EXPECT_EQ(kept->endPosition()->column(), expected->endPosition()->column());
    EXPECT_EQ(kept->resourceName(), expected->resourceName());
    EXPECT_EQ(kept->source(), "");
    ++seen;
  }
  EXPECT_EQ(seen, 6u);
}

TEST(PreCompilerPhaseTest, AnArgumentCountsAsPassedOnOnlyAtItsOwnPosition) {
  ScopeEngine engine;
  const std::pair<const char*, std::vector<bool>> cases[] = {
      {"fun f(a, b) = f(a, b)", {true, true}},
      {"fun f(a, b) = f(b, a)", {false, false}},
      {"fun f(a, b) = f(a, 1)", {true, false}},
  };
  for (const auto& [declaration, expected] : cases) {
    Marked m = marked(engine, std::string(declaration) + "\n---\nf(1, 2)");
    for (auto* call : nodesOf<parser::FunctionCallNode>(m.root())) {
      if (!call->isAnnotatedWith<StaticRecFunctionCallAnnotation>()) continue;
      std::vector<bool> passed;
      for (parser::AstNode* argument : call->args()->args())
        passed.push_back(argument->isAnnotatedWith<ParameterReferenceFunctionCallArgumentAnnotation>());
      EXPECT_EQ(passed, expected) << declaration;
    }
  }
}

// The function literal above a node, as the marks of calls read it, is the tree's nearest one,
// whichever node is asked first: the answers kept for the nodes passed on the way up are theirs.
TEST(PreCompilerPhaseTest, TheLiteralAboveANodeIsTheTreesNearestOneInAnyOrder) {
  const char* const script =
      "fun f(xs) = xs map ((x) -> [x] map ((y) -> y + x) flatMap ((z) -> [z])) map ((w) -> f([w]))\n---\n"
      "f([1]) map ((v) -> v) distinctBy ((u) -> u)";
  for (const bool reversed : {false, true}) {
    ScopeEngine engine;
    parser::ParsingContext& context = engine.context();
    parser::ScopeGraphResult scoped = engine.script(std::string("%cv 2.0\n") + script, &context);
    core::ObjectBlocks blocks;
    const MarkingScope scope{*scoped.scope(), context, scoped.arena(), blocks};
    std::vector<parser::AstNode*> nodes;
    parser::AstNodeHelper::traverse(scoped.astNode(), [&](parser::AstNode* node) {
      nodes.push_back(node);
      return true;
    });
    if (reversed) std::reverse(nodes.begin(), nodes.end());
    const scope::AstNavigator& tree = scoped.scope()->astNavigator();
    std::size_t inside = 0;
    for (parser::AstNode* node : nodes) {
      parser::FunctionNode* nearest = tree.parentWithType<parser::FunctionNode>(node);
      EXPECT_EQ(scope.enclosingLiteral(*node), nearest);
      inside += nearest != nullptr;
    }
    EXPECT_GT(inside, 20u);
  }
}

TEST(PreCompilerPhaseTest, ADoBlockRunsInlineOnlyWhenItsOwnDeclarationsShadowNothing) {
  ScopeEngine engine;
  const std::pair<const char*, bool> cases[] = {
      {"fun f(x) = do { var y = 1 --- x + y }\n---\nf(1)", true},
      {"fun f(x) = do { var x = 1 --- x }\n---\nf(1)", false},
      {"var x = 2\n---\ndo { var x = 1 --- x }", false},
  };
  for (const auto& [text, inline_] : cases) {
    Marked m = marked(engine, text);
    auto blocks = nodesOf<parser::DoBlockNode>(m.root());
    ASSERT_EQ(blocks.size(), 1u) << text;
    EXPECT_EQ(blocks[0]->isAnnotatedWith<DoBlockNodeNonShadowedVariablesAnnotation>(), inline_) << text;
  }
}

TEST(PreCompilerPhaseTest, BindsOnlyTheInputsTheScriptUses) {
  ScopeEngine engine;
  Marked m = marked(engine, "input used application/json\ninput unused application/json\n---\nused");
  std::vector<std::string> bound;
  for (auto* input : nodesOf<parser::InputDirective>(m.root()))
    if (const auto* binding = input->annotation<ExternalBindingAnnotation>()) bound.push_back(binding->name());
  EXPECT_EQ(bound, std::vector<std::string>{"used"});
}

TEST(PreCompilerPhaseTest, MarksBodiesThatOnlyCallNative) {
  ScopeEngine engine;
  Marked m = marked(engine, "fun native(name) = name\nfun f(x) = native(\"system::F\")\nfun g(x) = x\n---\nf(1)");
  std::vector<bool> nativeBodies;
  for (auto* literal : nodesOf<parser::FunctionNode>(m.root()))
    nativeBodies.push_back(literal->body()->isAnnotatedWith<NativeFunctionAnnotation>());
  EXPECT_EQ(nativeBodies, (std::vector<bool>{false, true, false}));
}

// The annotations of every node, in pre-order.
std::string annotationsOf(parser::AstNode* root) {
  std::string out;
  parser::AstNodeHelper::traverse(root, [&out](parser::AstNode* node) {
    out += parser::astKindName(node->kind());
    for (const parser::AstNodeAnnotation* a : node->_annotations()) out += " " + a->toString();
    out += "\n";
    return true;
  });
  return out;
}

// The phase asks each marker once per kind whether it may act on a node of it; a marker that
// answers no where it would act leaves an annotation out. Every marker called on every node must
// leave the same annotations.
TEST(PreCompilerPhaseTest, MarksAsEveryMarkerCalledOnEveryNodeWould) {
  const char* const scripts[] = {
      "fun f(x, y) = if (x > y) f(y, x) else [x, {a: y, (x): -y, b: not x}]\n---\nf(payload, 1)",
      "ns p urn:p\n---\n{p#a: [1, 2] map do { @Lazy() var u = $ --- u as String }}",
      ("type T = {a: Number}\nfun g<U>(u: U, t: T): U = u\nfun h(a: Number) = a\nfun h(a: String) = a\n---\n"
       "payload match { case t is T -> g(t, t) case n is Number -> h(n) else -> do { var z = 1 --- z } }"),
      "fun k(a) = native(\"system::x\")\n---\nusing (q = payload) q.x ++ \"a\"",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    ScopeEngine filtered;
    const std::string phase = annotationsOf(marked(filtered, script).root());
    ScopeEngine plain;
    parser::ParsingContext& context = plain.context();
    parser::ScopeGraphResult scoped = plain.script(std::string("%cv 2.0\n") + script, &context);
    core::ObjectBlocks blocks;
    const MarkingScope scope{*scoped.scope(), context, scoped.arena(), blocks};
    const InterpreterPreCompilerPhase unfiltered;
    const InterpreterPreCompilerPhase::Markers& markers = unfiltered.markers();
    // The phase asks for module uses only where this marker may act.
    ASSERT_NE(dynamic_cast<const NameSlotMarker*>(markers[InterpreterPreCompilerPhase::kNameSlotMarkerIndex].get()), nullptr);
    parser::AstNodeHelper::traverse(scoped.astNode(), [&](parser::AstNode* node) {
      for (const auto& marker : markers) marker->mark(*node, scope);
      return true;
    });
    EXPECT_EQ(phase, annotationsOf(scoped.astNode()));
  }
}

// The texts of the script's nodes that the marking annotates so (namespaces aside), sorted.
template <class Annotation>
std::vector<std::string> markedTexts(const std::string& script) {
  ScopeEngine engine;
  Marked m = marked(engine, script);
  std::vector<std::string> texts;
  parser::AstNodeHelper::traverse(m.root(), [&](parser::AstNode* node) {
    if (node->isAnnotatedWith<Annotation>() && !core::isa<parser::NamespaceNode>(node)) {
      const std::int32_t from = node->location()->startPosition()->index();
      const std::int32_t to = node->location()->endPosition()->index();
      texts.push_back(("%cv 2.0\n" + script).substr(from, to - from));
    }
    return true;
  });
  std::sort(texts.begin(), texts.end());
  return texts;
}

// Constructors and keys are marked literal when all they hold is: nested constructors, attributes,
// prefixes, conditional and dynamic elements, interpolations and references at any depth.
TEST(PreCompilerPhaseTest, MarksLiteralConstructorsAndKeysAtAnyDepth) {
  const struct {
    std::string script;
    std::vector<std::string> literal;
  } cases[] = {
      {"---\n[1, [2, {a: 3}], \"x\"]", {"[1, [2, {a: 3}], \"x\"]", "[2, {a: 3}]", "a", "{a: 3}"}},
      {"---\n[1, [2, payload], 3]", {}},
      {"---\n[[1], [[2, {a: [payload]}]]]", {"[1]", "a"}},
      {"---\n{a @(b: 1): {c: [2]}, d: 3}", {"[2]", "a @(b: 1)", "c", "d", "{a @(b: 1): {c: [2]}, d: 3}", "{c: [2]}"}},
      {"---\n{a @(b: payload): 1, c: {d @(e: [1, {f: 2}]): 3}}",
       {"[1, {f: 2}]", "c", "d @(e: [1, {f: 2}])", "f", "{d @(e: [1, {f: 2}]): 3}", "{f: 2}"}},
      {"---\n{a: 1, (b: 2) if true}", {"a", "b"}},
      {"---\n[1, (2) if true]", {}},
      {"---\n[\"x$(payload)\", [\"y\"]]", {"[\"y\"]"}},
      {"---\n{a: 1, (payload)}", {"a"}},
      {"---\n[[], {}, [[]]]", {"[[], {}, [[]]]", "[[]]", "[]", "[]", "{}"}},
      {"ns p http://a\n---\n{p#a: [1, {p#b @(p#c: \"v\"): []}], d: {p#e @(f: payload): 1}}",
       {"[1, {p#b @(p#c: \"v\"): []}]", "[]", "d", "p#a", "p#b @(p#c: \"v\")", "{p#b @(p#c: \"v\"): []}"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(markedTexts<LiteralNodeAnnotation>(c.script), c.literal);
  }
}

// Operands of fixed type are marked for the operators and calls that read the mark; the keys and
// receivers of selectors, whose translation reads none, are not. A reference is constant only as
// an array pattern's tail.
TEST(PreCompilerPhaseTest, MarksConstantOperandsOfOperatorsAndCallsNotOfSelectors) {
  const struct {
    std::string script;
    std::vector<std::string> constant;
  } cases[] = {
      {"fun f(a) = a\n---\n[payload.x.y, 1 + 2, not true, payload[\"k\"], payload[4], payload.@z, f(\"t\"), \"u\".v]",
       {"\"t\"", "1", "2", "true"}},
      {"---\n[1, 2] match { case [h ~ t] -> t ++ [h] ++ [3] }", {"[3]", "t"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(markedTexts<ConstantArgumentAnnotation>(c.script), c.constant);
  }
}

// The modules the marking records for the translation are those, in the order and with the first
// uses, that a walk of the marked tree finds: a use by name, a qualified member, a type, and a
// source annotation whose interceptor is a module's function. The translation takes them once,
// for that tree alone. Marking the tree again (its uses marked already) records the same.
TEST(PreCompilerPhaseTest, RecordsTheModulesOfUsesInTheOrderAWalkFindsThem) {
  struct Case {
    const char* script;
    std::vector<std::string> modules;  // sorted
  };
  const Case cases[] = {
      {"import * from m::B\nimport * from m::A\n---\n[a(1), b(2), m::B::b(3), a(4)]", {"m::A", "m::B"}},
      {"import * from m::A\ntype T = m::B::Shape\n---\n{x: a(1)} as T", {"m::A", "m::B"}},
      {"import * from m::I\n@Audited()\nfun f(x) = x\n---\nf(1)", {"m::I"}},
      {"---\n[1, 2]", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ScopeEngine engine;
    engine.module("m::A", "%cv 2.0\nfun a(x) = x\n")
        .module("m::B", "%cv 2.0\ntype Shape = {x: Number}\nfun b(x) = x\n")
        .module("m::I", "%cv 2.0\nfun audit(annotationArgs, name, args, callback) = callback(args)\n"
                        "@Interceptor(interceptorFunction = audit)\nannotation Audited()\n");
    parser::ParsingContext& context = engine.context();
    parser::ScopeGraphResult scoped = engine.script(std::string("%cv 2.0\n") + c.script, &context);
    ASSERT_FALSE(context.messageCollector().hasErrors()) << context.messageCollector().errorMessages()[0].toString();
    InterpreterPreCompilerPhase().call(scoped, context);
    ModuleUses walked;
    AstNodeHelper::traverseChildren(scoped.astNode(), [&](parser::AstNode* node) {
      walked.add(*node);
      return true;
    });
    const std::vector<parser::ParsingContext::ModuleUse> expected = walked.take();
    std::vector<std::string> names;
    for (const auto& use : expected) names.push_back(use.module->name());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.modules);
    for (int marking = 0; marking < 2; ++marking) {
      SCOPED_TRACE(marking);
      if (marking > 0) InterpreterPreCompilerPhase().call(scoped, context);
      EXPECT_FALSE(context.takeModuleUses(nullptr));
      std::optional<std::vector<parser::ParsingContext::ModuleUse>> recorded = context.takeModuleUses(scoped.astNode());
      ASSERT_TRUE(recorded);
      ASSERT_EQ(recorded->size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(recorded->at(i).module->name(), expected[i].module->name());
        EXPECT_EQ(recorded->at(i).where, expected[i].where);
      }
      EXPECT_FALSE(context.takeModuleUses(scoped.astNode()));
    }
  }
}

// A single count is kept in place and a list of several apart: a mark equals, hashes and reads as
// the one of the same counts however it was made (a decoded module's marks come as lists).
TEST(PreCompilerPhaseTest, StaticCallMarksCompareByTheirCounts) {
  const StaticFunctionCallAnnotation single(2);
  const StaticFunctionCallAnnotation listed(std::vector<std::int32_t>{2});
  const StaticFunctionCallAnnotation group(std::vector<std::int32_t>{2, 3});
  const StaticFunctionCallAnnotation none(std::vector<std::int32_t>{});
  EXPECT_TRUE(single.equals(listed));
  EXPECT_EQ(single.hashCode(), listed.hashCode());
  EXPECT_EQ(single.toString(), "StaticFunctionCallAnnotation([2])");
  EXPECT_FALSE(single.isOverloaded());
  EXPECT_FALSE(single.equals(group));
  EXPECT_FALSE(single.equals(none));
  EXPECT_TRUE(group.isOverloaded());
  EXPECT_EQ(countsOf(group), (std::vector<std::int32_t>{2, 3}));
  EXPECT_EQ(group.toString(), "StaticFunctionCallAnnotation([2,3])");
  EXPECT_TRUE(countsOf(none).empty());
}

}  // namespace
}  // namespace corvane::interpreted
