// What the checks, processors and rewrites leave in the tree (marks, injected nodes, filled type
// arguments) and how processors are found, through the real chains.

#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "parser/annotation/AccessAstNodeAnnotation.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/functions/OverloadedFunctionNode.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/header/directives/VersionDirective.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/structure/DocumentNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/schema/SchemaNode.h"
#include "parser/ast/types/KeyTypeNode.h"
#include "parser/ast/types/TypeParameterNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/phase/AnnotationProcessingPhases.h"
#include "parser/phase/CompilationChains.h"
#include "parser/phase/FunctionAggregationPhase.h"
#include "parser/phase/NodeChildren.h"
#include "parser/phase/TreeWalkingPhases.h"
#include "support/ScopeEngine.h"
#include "ts/graph/TypeCheckingPhase.h"

namespace corvane::parser {
namespace {

using scope::testing::named;
using scope::testing::ScopeEngine;

// Switches on verification and implicit imports. The implicit import shows up in later
// expectations, as an extra import directive in the header and as an extra module in the parse
// counts. The last two tests use a plain ScopeEngine instead, because their scripts are meant to
// keep their errors.
ScopeEngine checkingEngine() {
  ScopeEngine engine;
  engine.verify = true;
  engine.implicitImports = true;
  return engine;
}

// EXPECT_EQ records a wrong count without ending the calling test, so the function still returns:
// null when nothing matched, the first match when there were several.
template <class T>
T* only(AstNode* root) {
  std::vector<T*> all = AstNodeHelper::collectChildrenWith<T>(root);
  EXPECT_EQ(all.size(), 1u);
  return all.empty() ? nullptr : all.front();
}

// Records the annotations it is called for.
struct RecordingProcessor final : CVAnnotationProcessor {
  explicit RecordingProcessor(ProcessingPhase phase) : phase(phase) {}
  ProcessingPhase getProcessingPhase() const override { return phase; }
  // Writes one string per call, such as `Bar on VarDirective scoped`. The last word appears when
  // the annotation's view carries a scopes navigator, which tells a run after scoping from one
  // before it. The name is the one written in the script, so `x::Foo` keeps its prefix.
  void run(const CVAstNode& node, const CVAstNode& annotation, const CVAnnotationContext&) const override {
    calls.push_back(static_cast<AnnotationNode*>(annotation.astNode)->name()->name() + " on " +
                    node.astNode->productPrefix() + (annotation.scopesNavigator ? " scoped" : ""));
  }
  ProcessingPhase phase;
  // Mutable because run() is const, yet has to leave a trace that the test can read.
  mutable std::vector<std::string> calls;
};

TEST(AnnotationProcessorsTest, EachContextHoldsItsOwnBuiltInProcessors) {
  auto a = ParsingContext::apply(ResourceIdentifier("a"), nullptr, nullptr);
  auto b = ParsingContext::apply(ResourceIdentifier("b"), nullptr, nullptr);
  EXPECT_TRUE(a->hasCanonicalPhaseAnnotationProcessors());
  EXPECT_TRUE(a->hasScopePhaseAnnotationProcessors());
  // No built-in processor belongs to the parsing phase, so in the tests below the calls of that
  // phase come from processors the test registered itself.
  EXPECT_FALSE(a->hasParsingPhaseAnnotationProcessors());
  EXPECT_FALSE(a->canonicalPhaseAnnotationProcessorFor(NameIdentifier::SINCE()));
  ASSERT_TRUE(a->scopePhaseAnnotationProcessorFor(NameIdentifier::SINCE()));
  // Compares addresses: the two contexts may not share a processor object, so replacing one in a
  // context leaves the other context alone.
  EXPECT_NE(a->scopePhaseAnnotationProcessorFor(NameIdentifier::SINCE()),
            b->scopePhaseAnnotationProcessorFor(NameIdentifier::SINCE()));
  EXPECT_TRUE(a->canonicalPhaseAnnotationProcessorFor(NameIdentifier::METADATA_ANNOTATION()));
  EXPECT_TRUE(a->canonicalPhaseAnnotationProcessorFor(NameIdentifier::CRYPTOGRAPHIC_SINK_ANNOTATION()));
  // A scope-phase processor registered under a built-in name replaces the built-in one.
  auto replacement = std::make_shared<RecordingProcessor>(ProcessingPhase::Scope);
  // The replacement belongs to another phase than the built-in processor. The canonical lookup
  // must therefore come back empty afterwards; if the old entry stayed, both phases would find a
  // processor for the same annotation.
  a->registerAnnotationProcessor(NameIdentifier::METADATA_ANNOTATION(), replacement);
  EXPECT_FALSE(a->canonicalPhaseAnnotationProcessorFor(NameIdentifier::METADATA_ANNOTATION()));
  EXPECT_EQ(a->scopePhaseAnnotationProcessorFor(NameIdentifier::METADATA_ANNOTATION()), replacement);
}

TEST(AnnotationProcessorsTest, ProcessorsRunInTheirPhaseByWrittenOrResolvedName) {
  ScopeEngine engine = checkingEngine();
  ParsingContext& context = engine.context();
  auto parsing = std::make_shared<RecordingProcessor>(ProcessingPhase::Parsing);
  auto scoped = std::make_shared<RecordingProcessor>(ProcessingPhase::Scope);
  // Registered with a module path that the script never writes. The parsing phase has no resolved
  // names to go by, so the last part, `Foo`, decides: `Foo` and `x::Foo` match, while `XFoo`,
  // which merely ends in the same letters, does not.
  context.registerAnnotationProcessor(ResourceIdentifier("a::b::Foo"), parsing);
  // A scope-phase processor is found by the resolved name. The annotation is declared in the
  // script itself, whose module name is `script`, hence the prefix.
  context.registerAnnotationProcessor(ResourceIdentifier("script::Bar"), scoped);
  context.skipVerification(true);  // x::Foo and XFoo resolve nowhere
  engine.script("%cv 2.0\nannotation Bar()\nannotation Foo()\n@Foo() var a = 1\n@Bar() var b = 2\n@Foo() @x::Foo() "
                "@XFoo() var c = 3\n---\n[a, b, c]",
                &context);
  // By written name, before resolution (x::Foo and XFoo resolve nowhere; x::Foo still counts),
  // in the order of the stack walk (the last directive's annotations first).
  EXPECT_EQ(parsing->calls, (std::vector<std::string>{"Foo on VarDirective", "x::Foo on VarDirective",
                                                      "Foo on VarDirective"}));
  EXPECT_EQ(scoped->calls, (std::vector<std::string>{"Bar on VarDirective scoped"}));
}

// Whether a unit holds an annotation that a type-phase processor takes, by every way a name
// reaches a declaration: its own name, after its module's name or its module's alias, an alias.
TEST(AnnotationProcessorsTest, ATypePhaseProcessorIsFoundByEveryNameItsAnnotationTakes) {
  struct Case {
    const char* header;
    bool processed;
  };
  // The rows expecting false show why the written name is not enough. `import Other as Fmt` writes
  // `@Fmt` but reaches lib::Other, and an annotation Fmt declared in the script is script::Fmt,
  // not lib::Fmt. The row with `@lib::Fmt()` and no import shows that a full name needs no import
  // directive.
  const Case cases[] = {
      {"import * from lib\n@Fmt() var a = 1", true},
      {"import Fmt from lib\n@Fmt() var a = 1", true},
      {"import Fmt as Shown from lib\n@Shown() var a = 1", true},
      {"import lib\n@lib::Fmt() var a = 1", true},
      {"import lib as L\n@L::Fmt() var a = 1", true},
      {"@lib::Fmt() var a = 1", true},
      {"import Other as Fmt from lib\n@Fmt() var a = 1", false},
      {"import * from lib\n@Other() var a = 1", false},
      {"annotation Fmt()\n@Fmt() var a = 1", false},
  };
  for (const Case& c : cases) {
    // A new engine per row keeps the processors and messages of one header out of the next.
    ScopeEngine engine = checkingEngine();
    engine.module("lib", "%cv 2.0\nannotation Fmt()\nannotation Other()\n");
    ParsingContext& context = engine.context();
    context.registerAnnotationProcessor(ResourceIdentifier("lib::Fmt"),
                                        std::make_shared<RecordingProcessor>(ProcessingPhase::Type));
    const ScopeGraphResult scoped = engine.script(std::string("%cv 2.0\n") + c.header + "\n---\na", &context);
    // The question is put to the scope result, before any type check has run, so the answer has to
    // come from resolved names alone.
    EXPECT_EQ(TypeAnnotationProcessingPhase::processesAny(scoped, context), c.processed) << c.header;
  }
}

// Keeps the views it is handed.
struct ViewRecorder final : CVAnnotationProcessor {
  explicit ViewRecorder(ProcessingPhase phase) : phase(phase) {}
  ProcessingPhase getProcessingPhase() const override { return phase; }
  // Stores copies of both views, because the test reads them after the phase has returned. The
  // tree nodes they point to are not copied and still belong to the parsed tree.
  void run(const CVAstNode& node, const CVAstNode& annotation, const CVAnnotationContext&) const override {
    views.emplace_back(node, annotation);
  }
  ProcessingPhase phase;
  mutable std::vector<std::pair<CVAstNode, CVAstNode>> views;
};

TEST(AnnotationProcessorsTest, EachPhaseHandsViewsWithItsOwnServices) {
  ScopeEngine engine = checkingEngine();
  ParsingContext& context = engine.context();
  auto parsing = std::make_shared<ViewRecorder>(ProcessingPhase::Parsing);
  auto canonical = std::make_shared<ViewRecorder>(ProcessingPhase::Canonical);
  // The bare name is enough for the parsing phase, while the canonical phase needs the resolved
  // name with its module, `script::Bar`.
  context.registerAnnotationProcessor(ResourceIdentifier("Foo"), parsing);
  context.registerAnnotationProcessor(ResourceIdentifier("script::Bar"), canonical);
  context.skipVerification(true);
  engine.script("%cv 2.0\nannotation Bar()\nannotation Foo()\n@Foo() @Bar() var a = 1\n---\na", &context);
  // Both recorders must have been called exactly once, although both annotations stand on the same
  // variable: each processor sees its own annotation and not its neighbour's.
  for (const auto* recorder : {parsing.get(), canonical.get()}) {
    ASSERT_EQ(recorder->views.size(), 1u);
    const auto& [node, annotation] = recorder->views.front();
    EXPECT_EQ(node.astNode->productPrefix(), "VarDirective");
    EXPECT_EQ(annotation.astNode->productPrefix(), "AnnotationNode");
    EXPECT_TRUE(node.astNavigator);
    // The two views share the services of their phase; neither phase has a type graph.
    EXPECT_EQ(node.astNavigator, annotation.astNavigator);
    EXPECT_EQ(node.scopesNavigator, annotation.scopesNavigator);
    EXPECT_FALSE(node.typeGraph);
    // Rebuilds the view from its four parts with a null type graph; being equal to it shows that
    // views compare by what they hold, not by their own address.
    EXPECT_EQ(node, (CVAstNode{node.astNode, node.astNavigator, nullptr, node.scopesNavigator}));
    // Navigators and type graph agree between the two views, so the tree node is what makes them
    // differ.
    EXPECT_NE(node, annotation);
  }
  // Parsing processors run before a scope graph exists, canonical ones after it has been built.
  EXPECT_FALSE(parsing->views.front().first.scopesNavigator);
  EXPECT_TRUE(canonical->views.front().first.scopesNavigator);
}

// The type chain as it will run: the scope chain's result, type checked, then the type phase's
// processors, which see the graph the check built; every earlier phase hands none.
TEST(AnnotationProcessorsTest, OnlyTheTypePhaseHandsTheTypeGraph) {
  ScopeEngine engine = checkingEngine();
  ParsingContext& context = engine.context();
  // Foo is registered bare because the parsing phase goes by the written name. The other three are
  // looked up by their declaration in module `script` and need the prefix.
  const std::pair<const char*, ProcessingPhase> phases[] = {{"Foo", ProcessingPhase::Parsing},
                                                            {"script::Can", ProcessingPhase::Canonical},
                                                            {"script::Sco", ProcessingPhase::Scope},
                                                            {"script::Typ", ProcessingPhase::Type}};
  std::vector<std::shared_ptr<ViewRecorder>> recorders;
  for (const auto& [name, phase] : phases) {
    recorders.push_back(std::make_shared<ViewRecorder>(phase));
    context.registerAnnotationProcessor(ResourceIdentifier(name), recorders.back());
  }
  context.skipVerification(true);
  // The result stays in a local variable because the type check below takes it as input.
  ScopeGraphResult scoped = engine.script(
      "%cv 2.0\nannotation Can()\nannotation Sco()\nannotation Typ()\nannotation Foo()\n"
      "@Foo() @Can() @Sco() @Typ() var a = 1\n---\na",
      &context);
  // The engine stops at the scope result, so the remaining two steps are called by hand. Their
  // order matters: the processors of the type phase are handed the graph that the type check has
  // just built. Both calls get the same context, since the processors are registered there.
  PhaseResult<TypeCheckingResult> typed = ts::TypeCheckingPhase().call(scoped, context);
  ASSERT_TRUE(typed.hasResult());
  TypeAnnotationProcessingPhase().call(typed.getResult(), context);
  const ts::TypeGraph* graph = typed.getResult().typeGraph().get();
  ASSERT_TRUE(graph);
  for (const auto& recorder : recorders) {
    ASSERT_EQ(recorder->views.size(), 1u);
    const auto& [node, annotation] = recorder->views.front();
    EXPECT_EQ(node.astNode->productPrefix(), "VarDirective");
    // For the three earlier phases the expected value is null, even though the graph exists by
    // now: their views were recorded before the type check and are not filled in later.
    EXPECT_EQ(node.typeGraph, recorder->phase == ProcessingPhase::Type ? graph : nullptr);
    EXPECT_EQ(annotation.typeGraph, node.typeGraph);
    // The scopes navigator is present from the canonical phase on, unlike the type graph, which
    // appears in the last phase alone.
    EXPECT_EQ(bool(node.scopesNavigator), recorder->phase != ProcessingPhase::Parsing);
  }
  // Through the scope graph of the type-checking result.
  EXPECT_EQ(recorders.back()->views.front().first.scopesNavigator, typed.getResult().scope().get());
}

TEST(AnnotationProcessorsTest, APreCompiledTreeRunsNoProcessor) {
  ScopeEngine engine = checkingEngine();
  ParsingContext& context = engine.context();
  auto parsing = std::make_shared<RecordingProcessor>(ProcessingPhase::Parsing);
  context.registerAnnotationProcessor(ResourceIdentifier("Foo"), parsing);
  // Runs the parsing phase alone; the processor's single call during it is the baseline for the
  // count at the end.
  auto parsed = MappingParser::instance().parse(MappingParser::instance().parsingPhase(),
                                                sdk::DefaultCorvResource::make("s.cvl", "@Foo() var a = 1\n---\na"), context);
  ASSERT_TRUE(parsed.hasResult());
  EXPECT_EQ(parsing->calls.size(), 1u);
  const ParsingResult& tree = parsed.getResult();
  // The mark goes on the root node and is allocated in the tree's own arena, so it lives as long
  // as the tree it marks.
  tree.astNode()->annotate(tree.arena().make<PreCompiledTypeAnnotation>());
  // Repeats the annotation phase on the same tree. Without regard for the mark the recorder would
  // now stand at two calls.
  ParsingAnnotationProcessorPhase().call(tree, context);
  EXPECT_EQ(parsing->calls.size(), 1u);
}

TEST(BuiltInProcessorsTest, DefaultsAreCopiedIntoEachUseAndUntrustedCodeRecordsThePrivileges) {
  ScopeEngine engine = checkingEngine();
  // `@UntrustedCode` stands before the version line, so it belongs to the version directive. It is
  // written without arguments, just as both uses of `@A` are, which leaves the processors to fill
  // them in.
  ScopeGraphResult result = engine.script("@UntrustedCode\n%cv 2.0\nannotation A(x: Array<String> = [\"a\"])\n"
                                          "@A var p = 1\n@A var q = 2\n---\n[p, q]");
  auto* version = only<VersionDirective>(result.astNode());
  auto* untrusted = version->annotation<UntrustedCodeAstNodeAnnotation>();
  ASSERT_TRUE(untrusted);
  // No privileges were written, so the recorded list is empty; the annotation itself must still be
  // there, since its presence is what marks the code.
  EXPECT_TRUE(untrusted->privileges().empty());
  ASSERT_TRUE(version->codeAnnotations().front()->args());
  // The argument that was not written is now a real node in the tree, so later steps can read it
  // like one from the source.
  const AnnotationArgumentNode* injected = version->codeAnnotations().front()->args()->args().front();
  EXPECT_EQ(injected->name()->name(), "privileges");
  EXPECT_TRUE(AstNodeHelper::isInjectedNode(*injected));
  // The injected name has no place in the source. It carries the one shared unknown location,
  // which is why addresses are compared.
  EXPECT_EQ(injected->name()->location().get(), UnknownLocation::ref().get());
  // Two uses, two copies of the default; the declaration keeps its own.
  std::vector<AstNode*> values;
  for (VarDirective* var : AstNodeHelper::collectChildrenWith<VarDirective>(result.astNode()))
    values.push_back(var->codeAnnotations().front()->args()->args().front()->value());
  ASSERT_EQ(values.size(), 2u);
  // Different nodes with equal content. If both uses shared one node, a mark set on it for p would
  // show up for q as well.
  EXPECT_NE(values[0], values[1]);
  EXPECT_TRUE(values[0]->equals(*values[1]));
}

TEST(BuiltInProcessorsTest, LabelsGoOnTheFunctionLiteral) {
  ScopeEngine engine = checkingEngine();
  ScopeGraphResult result = engine.script("%cv 2.0\n@Labels(labels = [\"x\", \"y\"]) fun f(a) = 1\n"
                                          "fun f(a, b) = 2\n@Labels(labels = [\"z\"]) fun g() = 3\n---\n[f(1), g()]");
  // front() is the group directive that stands for both overloads; the directives of the overloads
  // themselves lie inside its literal.
  auto* group = named<FunctionDirectiveNode>(result.astNode(), "f").front();
  auto* overloads = dynamic_cast<OverloadedFunctionNode*>(group->literal());
  ASSERT_TRUE(overloads);
  // Written on one overload: that overload's literal carries it.
  auto* labels = overloads->functions()[0]->annotation<LabelsAstNodeAnnotation>();
  ASSERT_TRUE(labels);
  EXPECT_EQ(labels->labels(), (std::vector<std::string>{"x", "y"}));
  // Labels do not spread from one overload to the next.
  EXPECT_FALSE(overloads->functions()[1]->isAnnotatedWith<LabelsAstNodeAnnotation>());
  // The directive around the labelled literal stays unmarked, so code that wants the labels has to
  // ask the literal. The same holds for g, which has a single definition and no group.
  EXPECT_FALSE(overloads->functionDirectives()[0]->isAnnotatedWith<LabelsAstNodeAnnotation>());
  auto* single = named<FunctionDirectiveNode>(result.astNode(), "g").front();
  EXPECT_TRUE(single->literal()->isAnnotatedWith<LabelsAstNodeAnnotation>());
  EXPECT_FALSE(single->isAnnotatedWith<LabelsAstNodeAnnotation>());
}

TEST(BuiltInProcessorsTest, AnOverloadGroupIsSinceItsLowestVersion) {
  ScopeEngine engine = checkingEngine();
  // Three situations in one script: f has a version on both overloads, with the lower one written
  // second; g has a version on one overload only; h has a version text that is no version number.
  ScopeGraphResult result = engine.script(
      "%cv 2.0\n@Since(version = \"2.5.0\") fun f(a) = 1\n@Since(version = \"2.4.0\") fun f(a, b) = 2\n"
      "@Since(version = \"2.6.0\") fun g(a) = 1\nfun g(a, b) = 2\n@Since(version = \"latest\") fun h() = 3\n"
      "---\n[f(1), g(1), h()]");
  auto* f = named<FunctionDirectiveNode>(result.astNode(), "f").front();
  ASSERT_TRUE(f->annotation<SinceAstNodeAnnotation>());
  // 2.4.0 wins although 2.5.0 comes first, so the group takes the lowest version and not the first
  // one. The whole group counts as available from the moment one overload is.
  EXPECT_EQ(f->annotation<SinceAstNodeAnnotation>()->version(), versioncheck::SVersion(2, 4, 0));
  auto* overloads = static_cast<OverloadedFunctionNode*>(f->literal());
  // The overload keeps its own version; the group's mark is an addition and not a replacement.
  EXPECT_EQ(overloads->functionDirectives()[0]->annotation<SinceAstNodeAnnotation>()->version(),
            versioncheck::SVersion(2, 5, 0));
  auto* g = named<FunctionDirectiveNode>(result.astNode(), "g").front();
  // One overload without a version leaves the group without one, since nothing says from when that
  // overload exists. Taking 2.6.0 from the other would claim too much.
  EXPECT_FALSE(g->isAnnotatedWith<SinceAstNodeAnnotation>());
  // `latest` cannot be read as a version, so h gets no mark at all instead of a made-up one.
  EXPECT_FALSE(named<FunctionDirectiveNode>(result.astNode(), "h").front()->isAnnotatedWith<SinceAstNodeAnnotation>());
}

TEST(AccessMarksTest, DeclarationsCarryTheirVisibility) {
  ScopeEngine engine = checkingEngine();
  struct Owner final : ComponentManager {
    // Claims c::Lib for component `c` and leaves all other modules without an owner. The internal
    // variable i needs an owning component, whose name must show up in its mark.
    std::optional<ComponentDescriptor> byResource(const std::string& r) const override {
      if (r == "c::Lib") return ComponentDescriptor{"c", {r}, "test"};
      return std::nullopt;
    }
    std::vector<ComponentDescriptor> getComponents() const override { return {}; }
  };
  engine.componentManager = std::make_shared<Owner>();
  engine.module("c::Lib",
                "%cv 2.12\nfun f() = 1\nprivate var p = 1\n@VisibleTo(components = [\"x\", \"y\"])\n"
                "internal var i = 1\nimport * from c::Other\n");
  engine.module("c::Other", "%cv 2.0\nvar o = 1\n");
  ScopeGraphResult module = engine.scopedModule("c::Lib");
  // Reads the mark from the first match that named() gives for the name, and yields null when
  // there is none.
  auto access = [&](const std::string& name) {
    return named(module.astNode(), name).front()->annotation<AccessAstNodeAnnotation>();
  };
  ASSERT_TRUE(access("f"));
  // The visibilities are shared objects, so a comparison of addresses is enough to tell them
  // apart.
  EXPECT_EQ(&access("f")->visibility(), &Visibility::Public());
  EXPECT_EQ(&access("p")->visibility(), &Visibility::Private());
  ASSERT_TRUE(access("i"));
  EXPECT_EQ(&access("i")->visibility(), &Visibility::Internal());
  EXPECT_EQ(access("i")->component(), "c");
  // The list comes from `@VisibleTo` in written order, next to the owning component rather than
  // mixed into it.
  EXPECT_EQ(access("i")->visibleTo(), (std::vector<std::string>{"x", "y"}));
  // An import brings in names but declares none of its own, so the name of the imported module
  // must stay unmarked.
  for (ImportDirective* import : AstNodeHelper::collectChildrenWith<ImportDirective>(module.astNode()))
    EXPECT_FALSE(import->importedModule()->elementName()->isAnnotatedWith<AccessAstNodeAnnotation>());
}

// A text without do blocks has its directives found without opening the expressions: every
// declared name is marked, overloads in their group too, and the internal declarations of a
// resource no component owns are reported as a walk over the whole tree (which the word "do" in a
// comment asks for) reports them.
TEST(AccessMarksTest, DirectivesOfATextWithoutDoBlocksAreMarkedAsByAWholeWalk) {
  ScopeEngine engine = checkingEngine();
  // The lambdas sit in the places a walk over directives skips: one in the object that f returns,
  // one in the value of p.
  ScopeGraphResult marked = engine.script(
      "%cv 2.12\nprivate fun g(x) = 1\nfun f() = {a: (z) -> z}\nprivate fun g(x, y) = 2\n"
      "private var p = [1] map (e) -> e\n---\n[g(1), f(), p]");
  std::vector<std::string> marks;
  for (NameIdentifier* name : AstNodeHelper::collectChildrenWith<NameIdentifier>(marked.astNode()))
    if (const auto* access = name->annotation<AccessAstNodeAnnotation>())
      marks.push_back(name->name() + (&access->visibility() == &Visibility::Private() ? " private" : " public"));
  // Sorted because the test is about which names are marked, not about the order in which the tree
  // gives them.
  std::sort(marks.begin(), marks.end());
  // Three marks for g: one on the group's name and one on each of its two overloads. The
  // parameters x, y, z and e do not appear, so they carry no access mark.
  EXPECT_EQ(marks, (std::vector<std::string>{"f public", "g private", "g private", "g private", "p private"}));

  const std::string text =
      "%cv 2.12\ninternal fun g(x) = 1\nvar p = [1] map (e) -> e\ninternal fun g(x, y) = 2\n"
      "fun f() = {a: (z) -> z}\ninternal var i = 1\ninternal fun h() = 3\n---\n[g(1), f(), i, h(), p]";
  // Lists the errors as start index and message, in the order they were reported, so a finding at
  // another place or in another order counts as a difference. Each call asks the engine for a
  // context instead of reusing one, which keeps the errors of the two runs apart.
  auto reported = [&](const std::string& script) {
    ParsingContext& context = engine.context();
    MappingParser::instance().parse(MappingParser::instance().scopePhase(), sdk::DefaultCorvResource::make("s.cvl", script),
                                    context);
    std::vector<std::string> errors;
    for (const MessageEntry& entry : context.messageCollector().errorMessages())
      errors.push_back(std::to_string(entry.location->startPosition()->index()) + " " + entry.message->message());
    return errors;
  };
  const std::vector<std::string> pruned = reported(text);
  // There are four internal declarations: two overloads of g, then i and h. The lower limit keeps
  // the comparison below from passing on two empty lists.
  EXPECT_GE(pruned.size(), 4u);
  // The comment is added at the very end, so it asks for the full walk without moving any index in
  // the text before it.
  EXPECT_EQ(pruned, reported(text + "\n// do"));
}

TEST(MetadataInjectionTest, TypesGetASchemaAndValuesAreJoinedWithOne) {
  ScopeEngine engine = checkingEngine();
  // The annotation Doc is itself annotated with `@Metadata`, which is what makes its uses
  // metadata. It is used once on a key in a type and once on a value, and the two places are
  // rewritten in different ways.
  ScopeGraphResult result = engine.script(
      "%cv 2.12\n@Metadata(key = \"doc\")\nannotation Doc(value: String)\n"
      "type T = {@Doc(value = \"key\") a: String}\nvar v = {b: @Doc(value = \"value\") 1}\n---\nv");
  auto* key = only<KeyTypeNode>(result.astNode());
  ASSERT_TRUE(key && key->asTypeSchema());
  // In the type no operator is needed: the key node takes the schema directly. Both the schema and
  // its single property are marked as injected.
  EXPECT_TRUE(key->asTypeSchema()->isAnnotatedWith<MetadataAnnotationSchemaAnnotation>());
  EXPECT_TRUE(AstNodeHelper::isInjectedNode(*key->asTypeSchema()));
  ASSERT_EQ(key->asTypeSchema()->properties().size(), 1u);
  EXPECT_TRUE(AstNodeHelper::isInjectedNode(*key->asTypeSchema()->properties().front()));
  std::vector<BinaryOpNode*> joined;
  for (BinaryOpNode* op : AstNodeHelper::collectChildrenWith<BinaryOpNode>(result.astNode()))
    if (&op->opId() == &grammar::MetadataAdditionOpId) joined.push_back(op);
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_TRUE(AstNodeHelper::isInjectedNode(*joined.front()));
  // The number written in the script becomes the left operand of the new node and the schema the
  // right one, so the annotated value ends up one level deeper in the tree than where it was
  // parsed.
  EXPECT_TRUE(dynamic_cast<NumberNode*>(joined.front()->lhs()));
  auto* schema = dynamic_cast<SchemaNode*>(joined.front()->rhs());
  ASSERT_TRUE(schema);
  EXPECT_TRUE(AstNodeHelper::isInjectedNode(*schema));
  // The scope graph was told: the new node has its scope.
  EXPECT_TRUE(result.scope()->scopeOf(joined.front()));
}

TEST(TypeParameterCheckerTest, GenericReferencesWithoutArgumentsGetTheirBounds) {
  ScopeEngine engine = checkingEngine();
  engine.module("m::Types", "%cv 2.0\ntype Q = String\n");
  // `Pair` is used without arguments, while its three parameters cover the possible bounds: A has
  // none, B is bound by a type of the script, and C by a type imported from another module.
  ScopeGraphResult result = engine.script(
      "%cv 2.0\nimport * from m::Types\ntype L = Number\ntype Pair<A, B <: L, C <: Q> = {a: A, b: B, c: C}\n"
      "var p: Pair = {a: 1, b: 2, c: \"x\"}\n---\np");
  TypeReferenceNode* pair = nullptr;
  for (TypeReferenceNode* ref : AstNodeHelper::collectChildrenWith<TypeReferenceNode>(result.astNode()))
    if (ref->variable()->name() == "Pair") pair = ref;
  ASSERT_TRUE(pair && pair->typeArguments());
  const CorvTypeNodes& arguments = *pair->typeArguments();
  ASSERT_EQ(arguments.size(), 3u);
  // The cast holds because all three arguments are type references here. A bound of another kind,
  // like the object type in the next test, is filled in as a different node.
  auto nameOf = [](CorvTypeNode* node) { return static_cast<TypeReferenceNode*>(node)->variable()->name(); };
  // A parameter without a bound falls back to `Any`. The other two arguments are written with
  // their full module names, `script::L` and `m::Types::Q`, although the script itself says `L`
  // and `Q`.
  EXPECT_EQ(nameOf(arguments[0]), "Any");
  EXPECT_TRUE(AstNodeHelper::isInjectedNode(*arguments[0]));
  EXPECT_EQ(nameOf(arguments[1]), "script::L");
  EXPECT_EQ(nameOf(arguments[2]), "m::Types::Q");
  // The injected mark does not tell whether an argument was filled in: `Any` carries it, the
  // reference made from the bound Q does not.
  EXPECT_FALSE(AstNodeHelper::isInjectedNode(*arguments[2]));
  EXPECT_EQ(arguments[1]->location().get(), UnknownLocation::ref().get());
}

TEST(TypeParameterCheckerTest, ABoundThatIsNoReferenceIsCopied) {
  ScopeEngine engine = checkingEngine();
  // The bound is an object type, which has no name that an argument could refer to.
  ScopeGraphResult result = engine.script(
      "%cv 2.0\ntype Box<A <: {x: Number}> = {a: A}\nvar b: Box = {a: {x: 1}}\n---\nb");
  TypeReferenceNode* box = nullptr;
  for (TypeReferenceNode* ref : AstNodeHelper::collectChildrenWith<TypeReferenceNode>(result.astNode()))
    if (ref->variable()->name() == "Box") box = ref;
  ASSERT_TRUE(box && box->typeArguments());
  auto* parameter = only<TypeParameterNode>(result.astNode());
  CorvTypeNode* argument = box->typeArguments()->front();
  // Compares the addresses first and the contents second: the argument must be a node of its own
  // that says the same as the bound, so that the tree does not hold one node in two places.
  EXPECT_NE(argument, parameter->base());
  EXPECT_TRUE(argument->equals(*parameter->base()));
}

TEST(FunctionAggregationTest, AGroupSpansItsOverloadsAndKeepsTheFirstOnesComments) {
  ScopeEngine engine = checkingEngine();
  ScopeGraphResult result = engine.script("%cv 2.0\n// first\nfun f(a) = 1\nvar x = 1\nfun f(a, b) = 2\n"
                                          "fun g() = 3\n---\n[f(x), g()]");
  auto* f = named<FunctionDirectiveNode>(result.astNode(), "f").front();
  ASSERT_TRUE(dynamic_cast<OverloadedFunctionNode*>(f->literal()));
  EXPECT_EQ(f->location()->startPosition()->index(), 17);
  EXPECT_EQ(f->location()->endPosition()->index(), 55);
  EXPECT_EQ(f->comments().size(), 1u);
  auto* g = named<FunctionDirectiveNode>(result.astNode(), "g").front();
  // A function with one definition keeps its plain literal, so code that reads a literal has to
  // expect both kinds.
  EXPECT_TRUE(dynamic_cast<FunctionNode*>(g->literal()));
}

// Directives stand in the order of where they end: a group (its overloads in written order) where
// its last overload ends, an injected one (no place) behind the directive it follows.
TEST(FunctionAggregationTest, GroupsStandWhereTheirLastOverloadEnds) {
  ScopeEngine engine = checkingEngine();
  // Written order is b, a, v, b, c, a, b. The last a ends before the last b, so the groups follow
  // v and c as a, then b, although b was begun first.
  ScopeGraphResult result = engine.script(
      "%cv 2.0\nfun b(p) = 1\nfun a(p) = 1\nvar v = 1\nfun b(p, q) = 2\nfun c() = 3\nfun a(p, q) = 2\n"
      "fun b(p, q, r) = 3\n---\n[a(1), b(1), c(), v]");
  auto* document = dynamic_cast<DocumentNode*>(result.astNode());
  ASSERT_NE(document, nullptr);
  std::string order;
  for (DirectiveNode* d : document->header()->directives()) {
    if (!order.empty()) order += " ";
    // The script writes no import, so this directive is the implicit one that the engine was told
    // to add.
    if (dynamic_cast<ImportDirective*>(d)) {
      order += "import";
      continue;
    }
    auto* function = dynamic_cast<FunctionDirectiveNode*>(d);
    auto* group = function ? dynamic_cast<OverloadedFunctionNode*>(function->literal()) : nullptr;
    if (auto* var = dynamic_cast<VarDirective*>(d)) order += "var " + var->variable()->name();
    if (function) order += function->variable()->name();
    if (group) {
      order += "(";
      // Adds the parameter count of each overload, which makes their order visible: `b(123)` means
      // one, two and three parameters, as written.
      for (FunctionDirectiveNode* overload : group->functionDirectives())
        order += std::to_string(dynamic_cast<FunctionNode*>(overload->literal())->params()->paramList().size());
      order += ")";
    }
  }
  EXPECT_EQ(order, "var v c a(12) b(123) import");
}

// The overloads of a do block are grouped however the block's keyword stands in the text (the
// phase looks into do blocks only where the text has the word); a word that only contains "do"
// leaves the script's own groups as they are.
TEST(FunctionAggregationTest, GroupsTheOverloadsOfDoBlocksWrittenAnyWay) {
  // The keyword stands before a blank, directly before the brace, after an operator and inside
  // parentheses. The last body also has "undo" in a string, and all scripts define `doit`, so the
  // letters also occur inside other words.
  const char* const bodies[] = {
      "do { fun g(a) = 1\nfun g(a, b) = 2\n--- g(1) }",
      "do{fun g(a) = 1\nfun g(a, b) = 2\n---g(1)}",
      "[1] map do {\nfun g(a) = 1\nfun g(a, b) = 2\n---\ng($)\n}",
      "(do {\nfun g(a) = 1\nfun g(a, b) = 2\n---\ng(1)\n}) ++ \"undo\"",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    ScopeEngine engine = checkingEngine();
    ScopeGraphResult result = engine.script(std::string("%cv 2.0\nfun doit(x) = x\nfun doit(x, y) = y\n---\n") + body);
    std::vector<FunctionDirectiveNode*> g = named<FunctionDirectiveNode>(result.astNode(), "g");
    ASSERT_FALSE(g.empty());
    // Had the block been passed over, the first g would still be a single function with a plain
    // literal.
    EXPECT_TRUE(dynamic_cast<OverloadedFunctionNode*>(g.front()->literal()));
    EXPECT_TRUE(dynamic_cast<OverloadedFunctionNode*>(named<FunctionDirectiveNode>(result.astNode(), "doit").front()->literal()));
  }
}

TEST(FunctionCallStackTest, LiteralsAreComparedByIdentity) {
  core::Arena arena;
  // Both literals have the same content but are separate nodes, so a comparison by content would
  // take one for the other.
  auto* one = arena.make<FunctionNode>(arena.make<FunctionParameters>(), arena.make<NumberNode>("1"));
  auto* same = arena.make<FunctionNode>(arena.make<FunctionParameters>(), arena.make<NumberNode>("1"));
  FunctionCallStack stack;
  stack.push(one);
  EXPECT_TRUE(stack.isRecursive(one));
  EXPECT_FALSE(stack.isRecursive(same));
  stack.pop();
  EXPECT_FALSE(stack.isRecursive(one));
  // Popping ends the recursion but not the memory: a literal once pushed still counts as
  // processed, while isRecursive looks just at what is on the stack now.
  EXPECT_TRUE(stack.alreadyProcessed(one));
  EXPECT_FALSE(stack.alreadyProcessed(same));
}

// A module's type stage runs on the first request for its types, once for every thread racing
// it; its scope answer carries none of the type messages.
TEST(ModuleTypeCheckTest, ModuleTypesAreCheckedOnFirstRequestOnceAcrossThreads) {
  ScopeEngine engine = checkingEngine();
  // The declared type and the value disagree, which is an error for the type check and none for
  // parsing or scoping. That makes it visible which stage has run.
  engine.module("a::Lib", "%cv 2.0\nvar x: String = 1\n");
  engine.cache(ModuleCompilationStages::typeChecking());
  // Asks for the scope graph first, so the type stage has a chance to leak its message into an
  // answer that should not have it.
  auto scoped = engine.context().getScopeGraphForModule(ResourceIdentifier("a::Lib"));
  ASSERT_TRUE(scoped.isSuccessful()) << scoped.messages()->errorMessageString();
  EXPECT_TRUE(scoped.errorMessages().empty());
  constexpr int kThreads = 8;
  std::vector<ParsingContext*> contexts;
  // All contexts are made here, before the threads start, so the workers share the manager but no
  // context.
  for (int i = 0; i < kThreads; ++i) contexts.push_back(&engine.context());
  // Holds the workers back until all eight have arrived, so that their requests overlap as far as
  // possible.
  std::barrier start(kThreads);
  // The vector has its full size from the start and each worker writes to its own slot, so the
  // slots need no lock.
  std::vector<std::optional<PhaseResult<TypeCheckingResult>>> answers(kThreads);
  std::vector<std::thread> workers;
  for (int i = 0; i < kThreads; ++i) {
    workers.emplace_back([&, i] {
      start.arrive_and_wait();
      answers[i] = engine.manager->typeCheckModule(ResourceIdentifier("a::Lib"), *contexts[i]);
    });
  }
  // The answers may be read once all workers have been joined, not before.
  for (auto& worker : workers) worker.join();
  for (const auto& answer : answers) {
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->errorMessages().size(), 1u);
    EXPECT_EQ(answer->errorMessages().front().message->message(), "Expecting Type: `String`, but got: `1`.");
    // One error in each answer would also fit eight separate checks. The same messages object in
    // all of them shows that the check ran once and its result was shared.
    EXPECT_EQ(answer->messages(), answers.front()->messages());
  }
}

// Counts the modules a compilation asks to be parsed, answering through the cache.
class CountingModules final : public ModuleParsingPhasesManager {
 public:
  // Keeps a reference, so the cache must outlive this object; the tests below create the engine
  // first.
  explicit CountingModules(ModuleParsingPhasesManager& cache) : cache_(cache) {}
  bool canResolveModule(const ResourceIdentifier& id, const ParsingServiceManager& services) const override {
    return cache_.canResolveModule(id, services);
  }
  std::optional<PhaseResult<ParsingResult>> parseModule(const ResourceIdentifier& id, ParsingContext& c) override {
    // Counted before the cache is asked, so a request that the cache answers from memory counts
    // too. The number tells how often a module was asked for, not how often its text was parsed.
    ++parses;
    return cache_.parseModule(id, c);
  }
  std::optional<PhaseResult<ScopeGraphResult>> scopeCheckModule(const ResourceIdentifier& id, ParsingContext& c) override {
    return cache_.scopeCheckModule(id, c);
  }
  std::optional<PhaseResult<TypeCheckingResult>> typeCheckModule(const ResourceIdentifier& id, ParsingContext& c) override {
    return cache_.typeCheckModule(id, c);
  }
  std::optional<std::vector<ResourceIdentifier>> importsKnownWithoutLoading(const ResourceIdentifier& id) const override {
    auto found = known.find(id.name());
    // Not being in the map and having an empty list are different answers: nullopt means the
    // imports are unknown and the module has to be loaded, an empty list means it is known to
    // import nothing.
    if (found == known.end()) return std::nullopt;
    std::vector<ResourceIdentifier> imports;
    for (const std::string& name : found->second) imports.emplace_back(name);
    return imports;
  }
  int parses = 0;
  std::map<std::string, std::vector<std::string>> known;  // module: its imports, known without loading

 private:
  ModuleParsingPhasesManager& cache_;
};

TEST(ImportsValidationTest, AWideDiamondIsWalkedOncePerModule) {
  // Twenty layers of two modules, each importing both of the next layer: 2^20 import paths.
  constexpr int kLayers = 20;
  ScopeEngine engine = checkingEngine();
  auto name = [](int layer, char which) { return "w::L" + std::to_string(layer) + which; };
  for (int layer = 0; layer < kLayers; ++layer) {
    for (char which : {'A', 'B'}) {
      std::string text = "%cv 2.0\n";
      // The last layer imports nothing, which ends the graph. All other modules import both
      // modules of the layer below them.
      if (layer + 1 < kLayers) text += "import " + name(layer + 1, 'A') + "\nimport " + name(layer + 1, 'B') + "\n";
      engine.module(name(layer, which), text + "var v = 1\n");
    }
  }
  // The counter is handed to the context as its module manager, so the requests of the whole
  // compilation pass through it before they reach the engine's cache.
  auto counting = std::make_shared<CountingModules>(engine.cache());
  auto context = ParsingContext::apply(ResourceIdentifier("script"), counting, nullptr);
  auto result = MappingParser::instance().parse(
      MappingParser::instance().scopePhase(),
      sdk::DefaultCorvResource::make("script.cvl", "%cv 2.0\nimport w::L0A\nimport w::L0B\n---\n[w::L0A::v, w::L0B::v]"),
      *context);
  EXPECT_TRUE(result.isSuccessful()) << context->messageCollector().errorMessageString();
  // Each module (the implicitly imported core module too) is entered once by the cycle walk; the
  // script's own three imports are asked once more by the resolution check.
  EXPECT_EQ(counting->parses, 2 * kLayers + 1 + 3);
}

TEST(ImportsValidationTest, ACycleDeepInTheGraphIsReportedWhereItCloses) {
  ScopeEngine engine = checkingEngine();
  engine.module("c::A", "%cv 2.0\nimport c::B\nvar a = 1\n")
      .module("c::B", "%cv 2.0\nimport c::C\nvar b = 1\n")
      .module("c::C", "%cv 2.0\nimport c::A\nvar c = 1\n");
  ParsingContext& context = engine.context();
  auto result = MappingParser::instance().parse(MappingParser::instance().scopePhase(),
                                                sdk::DefaultCorvResource::make("s.cvl", "%cv 2.0\nimport c::A\n---\n1"),
                                                context);
  // A cycle stops the compilation: there is no result, and the cycle is the single error, not
  // repeated for each module on it.
  EXPECT_FALSE(result.hasResult());
  ASSERT_EQ(context.messageCollector().errorMessages().size(), 1u);
  const MessageEntry& cycle = context.messageCollector().errorMessages().front();
  // The error stands in c::C, whose import leads back to c::A, and not in the script, which is
  // outside the cycle. The path in the message likewise starts at c::A and leaves the script out.
  EXPECT_EQ(cycle.location->resourceName().name(), "c::C");
  EXPECT_EQ(cycle.message->message(),
            "ImportError: Cyclic import `c::A`.\nPath is:\n- c::A is imported by: \n- c::B is imported by: \n- c::C is "
            "imported by: \n- c::A");
}

// Modules whose imports the manager knows without loading them (the engine's pre-compiled
// modules) are checked from those lists and loaded only when something reaches into them; a cycle
// through them, or one closing on the path, is walked over loaded modules and reported as before.
TEST(ImportsValidationTest, ModulesKnownWithoutLoadingAreCheckedFromTheirImports) {
  struct Case {
    const char* what;
    std::map<std::string, std::vector<std::string>> known;
    const char* script;
    int parses;
    std::string errors;
  };
  // The numbers are character positions in k::B: the version line takes 8 characters and `import `
  // 7, so the name starts at 15, and `k::A` ends at 19. In the next text `script` is two
  // characters longer and ends at 21.
  const std::string cycleAB =
      "k::B[15, 19) ImportError: Cyclic import `k::A`.\nPath is:\n- k::A is imported by: \n- k::B is imported "
      "by: \n- k::A\n";
  const std::string backToScript =
      "k::Back[15, 21) ImportError: Cyclic import `script`.\nPath is:\n- script is imported by: \n- k::Back is "
      "imported by: \n- script\n";
  // Where nothing is known, the parse count is a sum: the modules that the walk enters plus the
  // script's direct imports, asked for again by the resolution check. For the cycle these are
  // k::A, k::B and cv::Core, then k::A and cv::Core. The paired rows expect the same error text,
  // so knowing the imports may change the work but not the report.
  const Case cases[] = {
      // cv::Core (implicit), k::Leaf and u::Mod: only u::Mod is loaded, by the walk and the resolution
      // check; it imports cv::Core, known too.
      {"known leaves", {{"cv::Core", {}}, {"k::Leaf", {"cv::Core"}}}, "import k::Leaf\nimport u::Mod", 2, ""},
      {"nothing known", {}, "import k::Leaf\nimport u::Mod", 3 + 3, ""},
      {"a cycle among known modules", {{"cv::Core", {}}, {"k::A", {"k::B", "cv::Core"}}, {"k::B", {"k::A", "cv::Core"}}},
       "import k::A", 2, cycleAB},
      {"the same cycle, nothing known", {}, "import k::A", 3 + 2, cycleAB},
      {"a known module importing the script", {{"cv::Core", {}}, {"k::Back", {"script", "cv::Core"}}},
       "import k::Back", 1, backToScript},
      {"the same, nothing known", {}, "import k::Back", 2 + 2, backToScript},
      {"a known module importing one not known", {{"cv::Core", {}}, {"k::Over", {"u::Mod", "cv::Core"}}},
       "import k::Over", 2, ""},
  };
  for (const Case& k : cases) {
    ScopeEngine engine = checkingEngine();
    // All modules exist in each row, and the row's script decides which are reached. The known
    // lists repeat the imports written here and add cv::Core, which the modules import implicitly.
    engine.module("k::Leaf", "%cv 2.0\nvar leaf = 1\n")
        .module("u::Mod", "%cv 2.0\nvar mod = 1\n")
        .module("k::A", "%cv 2.0\nimport k::B\nvar a = 1\n")
        .module("k::B", "%cv 2.0\nimport k::A\nvar b = 1\n")
        .module("k::Back", "%cv 2.0\nimport script\nvar back = 1\n")
        .module("k::Over", "%cv 2.0\nimport u::Mod\nvar over = 1\n");
    auto counting = std::make_shared<CountingModules>(engine.cache());
    counting->known = k.known;
    auto context = ParsingContext::apply(ResourceIdentifier("script"), counting, nullptr);
    MappingParser::instance().parse(MappingParser::instance().scopePhase(),
                                    sdk::DefaultCorvResource::make("script.cvl", std::string("%cv 2.0\n") + k.script + "\n---\n1"),
                                    *context);
    // Writes each error as resource, start, end and message, one per line, so an empty string
    // stands for a script without errors.
    std::string errors;
    for (const MessageEntry& entry : context->messageCollector().errorMessages())
      errors += entry.location->resourceName().name() + "[" + std::to_string(entry.location->startPosition()->index()) +
                ", " + std::to_string(entry.location->endPosition()->index()) + ") " + entry.message->message() + "\n";
    EXPECT_EQ(errors, k.errors) << k.what;
    EXPECT_EQ(counting->parses, k.parses) << k.what;
  }
}

// Joins the entries in their order with a newline after each, so one string comparison covers
// number, order and text, and a failure shows both lists in full.
std::string entriesOf(const std::vector<MessageEntry>& entries) {
  std::string out;
  for (const MessageEntry& entry : entries) out += MessageCollector::toMessageString(entry) + "\n";
  return out;
}

// The post-parse phase asks each verifier once per kind whether it may act on a node of it (the
// answers kept from one walk to the next: one phase walks every script); a verifier that answers
// no where it would report leaves a finding out. Every verifier called on every node must report
// the same errors and warnings, in the same order.
TEST(PostParseVerificationTest, ReportsAsEveryVerifierCalledOnEveryNodeWould) {
  // The scripts are full of mistakes on purpose, such as a namespace prefix bound twice, repeated
  // parameter names, two else branches and a second version line, so that many verifiers have
  // something to report.
  const char* const scripts[] = {
      ("%cv 2.0\nns p urn:a\nns p urn:b\nvar String = 1\nvar a = 1\nfun a() = 2\n"
       "fun f(x, x, y = 1, z) = do { output application/json --- x }\n---\n"
       "[1 match { else -> 1 else -> 2 }, using (u = 1, u = 2) u, using (Number = 1) 1, /[/]"),
      "%cv 2.0\n%cv 2.0\ntype Number = ???\ntype Mine = ???\n---\n((a = 1, b) -> a)(2)",
      "var k = 1\n%cv 2.0\n---\ndo { ns q urn:q\nns q urn:r\ninput i application/json --- k }",
  };
  // Takes the list the parser itself uses, so a verifier added there is compared here without a
  // change to this test.
  const AstNodeVerifiers& verifiers = ModuleParser::instance().parsingValidations();
  // Made once, outside the loop, so that the answers remembered from one script are used for the
  // next. A phase per script would not test that memory.
  const AstNodeVerificationPhase<ParsingResult> phase(verifiers);
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    ScopeEngine engine;  // no verification: the tree still holds every finding
    ScopeGraphResult scoped = engine.script(script);
    ASSERT_NE(scoped.astNode(), nullptr);
    ParsingContext& filtered = engine.context("filtered");
    phase.traverse(scoped.astNode(), filtered);
    ParsingContext& plain = engine.context("plain");
    // Skips the question whether a verifier may act on the node and validates all nodes in
    // pre-order. The order matters as well as the set, since the entries are compared in sequence.
    // The separate context keeps these messages apart from the filtered ones.
    detail::traversePreOrder(scoped.astNode(), [&](AstNode& node) { phase.validate(node, plain); });
    // Two empty lists would be equal too, so the script must yield at least one error for the
    // comparison to mean anything.
    EXPECT_FALSE(plain.messageCollector().errorMessages().empty());
    EXPECT_EQ(entriesOf(filtered.messageCollector().errorMessages()), entriesOf(plain.messageCollector().errorMessages()));
    EXPECT_EQ(entriesOf(filtered.messageCollector().warningMessages()),
              entriesOf(plain.messageCollector().warningMessages()));
  }
}

// The walks read the children of the common classes through their field lists: the same children,
// in the same order, as forEachChild gives for every node; a node called a leaf has none, and a
// reference said to hold a sole name has that leaf alone.
TEST(NodeChildrenTest, FieldListChildrenAreForEachChildsInOrder) {
  const char* const scripts[] = {
      "%cv 2.0\nfun f(x, y = 1) = if (x > y) x * 2 + y else { a: x, (\"b\"): [y, 2], c @(d: 1): \"s$(x)t\" }\n---\n"
      "[f(0, 1), (e) -> e, payload.a[0], null, -1, unless (false) 3 else 4, 1 match { case 1 -> 2 else -> 3 }]",
      "%cv 2.0\n@Deprecated(since = \"1\") fun g(@StreamCapable s) = s.x\nvar v = 1 as String\n---\n{ (v): g({}) }",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    ScopeEngine engine;
    ScopeGraphResult scoped = engine.script(script);
    ASSERT_NE(scoped.astNode(), nullptr);
    // A plain stack is enough: each node is checked by itself, so the order of the visits does not
    // matter.
    std::vector<AstNode*> stack{scoped.astNode()};
    std::size_t leaves = 0;
    std::size_t references = 0;
    while (!stack.empty()) {
      AstNode* node = stack.back();
      stack.pop_back();
      const AstNodes expected = node->children();
      AstNodes read;
      forEachChildOf(*node, [&](AstNode* child) { read.push_back(child); });
      EXPECT_EQ(read, expected) << node->productPrefix();
      // The check goes one way: a node called a leaf must have no children, but a childless node
      // need not be called a leaf.
      if (isLeafNode(*node)) {
        ++leaves;
        EXPECT_TRUE(expected.empty()) << node->productPrefix();
      }
      // Null for nodes that make no such promise. For the others the name must be the one and only
      // child, and a leaf itself, so a walk may stop there without looking further.
      if (const AstNode* name = soleNameOf(*node)) {
        ++references;
        EXPECT_EQ(expected, AstNodes{const_cast<AstNode*>(name)}) << node->productPrefix();
        EXPECT_TRUE(isLeafNode(*name));
      }
      // Goes on with the expected children and not with the ones just read, so a child that the
      // field list misses is still visited and its own subtree checked.
      stack.insert(stack.end(), expected.begin(), expected.end());
    }
    // The checks on leaves and references sit behind conditions, so without these counts they
    // would also pass if no node ever met them.
    EXPECT_GT(leaves, 0u);
    EXPECT_GT(references, 0u);
  }
}

}  // namespace
}  // namespace corvane::parser
