/*
 * Checks the state a parsing context starts with, what its child contexts inherit, and what
 * survives when it is copied. Contexts are built directly, with no manager or with one that knows
 * no modules, so no source is parsed. Annotation processors are the state followed most closely:
 * they are filed by the phase they report, looked up per phase, and carried along by each way of
 * deriving one context from another. Registration on a derived context must not reach back to its
 * source.
 */
#include "parser/phase/ParsingContext.h"

#include <gtest/gtest.h>

#include "parser/ast/variables/NameIdentifier.h"

namespace corvane::parser {
namespace {

// Does nothing when run. Only the phase it reports matters, because registration takes no phase
// argument and has to learn it from the processor.
struct Processor final : CVAnnotationProcessor {
  explicit Processor(ProcessingPhase phase) : phase(phase) {}
  ProcessingPhase getProcessingPhase() const override { return phase; }
  void run(const CVAstNode&, const CVAstNode&, const CVAnnotationContext&) const override {}
  ProcessingPhase phase;
};

// A module manager that answers no module.
struct NoModules final : ModuleParsingPhasesManager {
  bool canResolveModule(const ResourceIdentifier&, const ParsingServiceManager&) const override { return false; }
  // The braces give an empty optional, meaning "no such module", and not a result that failed.
  std::optional<PhaseResult<ParsingResult>> parseModule(const ResourceIdentifier&, ParsingContext&) override { return {}; }
  std::optional<PhaseResult<ScopeGraphResult>> scopeCheckModule(const ResourceIdentifier&, ParsingContext&) override { return {}; }
  std::optional<PhaseResult<TypeCheckingResult>> typeCheckModule(const ResourceIdentifier&, ParsingContext&) override { return {}; }
};

TEST(ParsingContextTest, DefaultsLevelsAndProcessors) {
  auto context = ParsingContext::apply(ResourceIdentifier("script"), nullptr, nullptr);
  EXPECT_EQ(context->implicitImports(), (std::vector<std::string>{"cv::Core"}));
  // The default import is added a second time to show that the list is not deduplicated: it grows
  // from 1 to 2.
  context->addImplicitImport("cv::Core");
  EXPECT_EQ(context->implicitImports().size(), 2u);
  EXPECT_TRUE(context->strictMode());
  EXPECT_EQ(context->errorTrace(), 5);

  // The lower-case "ylang" sets the language level of the context itself and records no component.
  context->withComponentLanguageLevel("ylang", versioncheck::SVersion(2, 5, 0));
  EXPECT_EQ(context->languageLevel(), versioncheck::SVersion(2, 5, 0));
  EXPECT_FALSE(context->hasComponentLanguageLevels());
  // Names are compared by case: "YLang" is taken as an ordinary component, so now there is a
  // component level.
  context->withComponentLanguageLevel("YLang", versioncheck::SVersion(2, 1, 0));
  EXPECT_TRUE(context->hasComponentLanguageLevels());
  // A resource without a level of its own gets an empty answer, not the context's general level.
  EXPECT_FALSE(context->languageLevelForResource("anonymous"));

  context->registerAnnotationProcessor(ResourceIdentifier("a::b::Foo"), std::make_shared<Processor>(ProcessingPhase::Parsing));
  context->registerAnnotationProcessor(ResourceIdentifier("a::b::Bar"), std::make_shared<Processor>(ProcessingPhase::Canonical));
  // The parsing phase matches on the last part of the name, so x::Foo finds the processor
  // registered as a::b::Foo. The canonical phase below wants the full name: Bar alone finds
  // nothing, a::b::Bar does.
  EXPECT_TRUE(context->parsingPhaseAnnotationProcessorFor(ResourceIdentifier("x::Foo")));
  EXPECT_FALSE(context->canonicalPhaseAnnotationProcessorFor(ResourceIdentifier("Bar")));
  EXPECT_TRUE(context->canonicalPhaseAnnotationProcessorFor(ResourceIdentifier("a::b::Bar")));
  // The same name under another phase finds nothing, since Bar was registered for the canonical
  // phase only.
  EXPECT_FALSE(context->scopePhaseAnnotationProcessorFor(ResourceIdentifier("a::b::Bar")));
  EXPECT_TRUE(context->hasCanonicalPhaseAnnotationProcessors());
  // The built-in data-format extension processor is the type phase's.
  EXPECT_TRUE(context->hasTypePhaseAnnotationProcessors());
  EXPECT_TRUE(context->typePhaseAnnotationProcessorFor(NameIdentifier::DATA_FORMAT_MODULE_ANNOTATION()));
}

TEST(ParsingContextTest, ChildContextsChainTheirParents) {
  auto a = ParsingContext::apply(ResourceIdentifier("A"), nullptr, nullptr);
  // No module manager answers here: the child keeps its creator's.
  auto withManager = ParsingContext::apply(ResourceIdentifier("A"), std::make_shared<NoModules>(), nullptr);
  // Set before any child is made, so that the checks below can tell which settings travel down two
  // generations and which stay behind.
  withManager->withLanguageLevel(versioncheck::SVersion(2, 3, 0));
  withManager->withComponentLanguageLevel("c", versioncheck::SVersion(1, 0, 0));
  withManager->runCryptoTaintAnalysis(true);
  auto b = withManager->child(ResourceIdentifier("B"));
  auto c = b->child(ResourceIdentifier("C"));
  ASSERT_TRUE(c->parentIdentifiers());
  // Read the chain from the inside out: for C the entry holds B, its parent entry holds A, and
  // that one has no parent. The field named child therefore holds an ancestor of the context being
  // asked.
  EXPECT_EQ(c->parentIdentifiers()->child, ResourceIdentifier("B"));
  ASSERT_TRUE(c->parentIdentifiers()->parent);
  EXPECT_EQ(c->parentIdentifiers()->parent->child, ResourceIdentifier("A"));
  EXPECT_FALSE(c->parentIdentifiers()->parent->parent);
  // The language level and the taint analysis flag are inherited, while the component level set on
  // the root is not.
  EXPECT_EQ(c->languageLevel(), versioncheck::SVersion(2, 3, 0));
  EXPECT_TRUE(c->shouldRunCryptoTaintAnalysis());
  EXPECT_FALSE(c->hasComponentLanguageLevels());
  // Each child collects its own messages, yet the manager is the same object, compared by address.
  EXPECT_NE(c->sharedMessageCollector(), withManager->sharedMessageCollector());
  EXPECT_EQ(&c->moduleParserManager(), &withManager->moduleParserManager());
  EXPECT_FALSE(a->parentIdentifiers());
}

TEST(ParsingContextTest, CopiesKeepTheirSourcesProcessorsAndProvider) {
  auto source = ParsingContext::apply(ResourceIdentifier("script"), std::make_shared<NoModules>(), nullptr);
  const auto own = std::make_shared<Processor>(ProcessingPhase::Scope);
  const auto replaced = std::make_shared<Processor>(ProcessingPhase::Type);
  source->registerAnnotationProcessor(ResourceIdentifier("a::b::Own"), own);
  // Takes the place of the built-in processor for this annotation. A copy that set up the defaults
  // again would bring the built-in one back, which the pointer comparison below would reveal.
  source->registerAnnotationProcessor(NameIdentifier::DATA_FORMAT_MODULE_ANNOTATION(), replaced);
  using Copy = std::unique_ptr<ParsingContext> (*)(ParsingContext&);
  // The lambdas capture nothing, so they convert to plain function pointers and one loop can run
  // the same checks on every way of copying.
  const std::pair<const char*, Copy> copies[] = {
      {"withMessageCollector",
       [](ParsingContext& c) { return c.withMessageCollector(std::make_shared<MessageCollector>()); }},
      {"derive", [](ParsingContext& c) { return c.derive(ResourceIdentifier("other"), std::make_shared<MessageCollector>()); }},
      {"child", [](ParsingContext& c) { return c.child(ResourceIdentifier("module")); }},
  };
  for (const auto& [name, copy] : copies) {
    SCOPED_TRACE(name);
    const std::unique_ptr<ParsingContext> made = copy(*source);
    // Compares shared pointers, so the copy must hold the very processor that was registered, not
    // an equivalent one.
    EXPECT_EQ(made->scopePhaseAnnotationProcessorFor(ResourceIdentifier("a::b::Own")), own);
    EXPECT_EQ(made->typePhaseAnnotationProcessorFor(NameIdentifier::DATA_FORMAT_MODULE_ANNOTATION()), replaced);
    EXPECT_EQ(made->typePhaseAnnotations(), source->typePhaseAnnotations());
    // The provider must be the same object, so it is handed on and not created anew for the copy.
    EXPECT_EQ(made->parameters().annotationProcessorProvider, source->parameters().annotationProcessorProvider);
    // A processor the copy registers stays its own.
    made->registerAnnotationProcessor(ResourceIdentifier("a::b::Later"), std::make_shared<Processor>(ProcessingPhase::Scope));
    EXPECT_TRUE(made->scopePhaseAnnotationProcessorFor(ResourceIdentifier("a::b::Later")));
    // The source also has to stay unchanged because the next round copies from it again.
    EXPECT_FALSE(source->scopePhaseAnnotationProcessorFor(ResourceIdentifier("a::b::Later")));
    // A copy of the copy keeps them as well.
    const std::unique_ptr<ParsingContext> again = made->withMessageCollector(std::make_shared<MessageCollector>());
    // Covers both origins: a processor the copy took from its source, and one registered on the
    // copy itself.
    EXPECT_EQ(again->scopePhaseAnnotationProcessorFor(ResourceIdentifier("a::b::Own")), own);
    EXPECT_TRUE(again->scopePhaseAnnotationProcessorFor(ResourceIdentifier("a::b::Later")));
  }
}

}  // namespace
}  // namespace corvane::parser
