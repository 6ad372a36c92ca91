// The "bcvl" loader over a resolver, and scripts run against the standard library loaded from its
// pre-compiled form.

#include "interpreted/binary/CorvBinaryResourceModuleLoader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/Casting.h"
#include "interpreted/marker/MarkerAnnotations.h"
#include "interpreted/marker/ModuleUses.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/AstNode.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "support/PrecompiledModules.h"
#include "support/ScriptPipeline.h"

namespace corvane::interpreted {
namespace {

// A loader wired to a source held in memory. The resolver shares that source, so a test can add
// files after construction and ask again, and the answer changes with them.
struct Loader {
  std::shared_ptr<testing::MemoryResourceSource> source = std::make_shared<testing::MemoryResourceSource>();
  CorvBinaryResourceModuleLoader loader;
  std::unique_ptr<parser::ParsingContext> context =
      parser::ParsingContext::apply(parser::ResourceIdentifier("script"), nullptr, nullptr);

  // The resolver has to be in place before the first resolves or load, hence it is set on
  // construction.
  Loader() { loader.setResourceResolver(sdk::ClassLoaderCorvResourceResolver::over(source)); }
  // Asks with the loader name "bcvl" in the identifier, as load does, so both put the same
  // question and their answers can be compared.
  bool resolves(const std::string& name) {
    return loader.canResolveModule(parser::ResourceIdentifier(name, std::string("bcvl")), context->serviceManager());
  }
  // There are three outcomes: no value when the module is not found, a phase result without a
  // parsing result when it was found but could not be read, and one with a parsing result on
  // success.
  std::optional<parser::PhaseResult<parser::ParsingResult>> load(const std::string& name) {
    return loader.loadModule(parser::ResourceIdentifier(name, std::string("bcvl")), *context);
  }
  // Puts the pre-compiled standard modules' binaries into the source; answers their names.
  std::vector<std::string> withPrecompiledStandardModules() {
    std::vector<std::string> names;
    for (const std::string& name : testing::standardModuleNames())
      if (testing::isPrecompiledStandardModule(name)) names.push_back(name);
    // Builds the modules in one call and then copies the files over, which leaves whatever the
    // source already held under other paths in place.
    const std::shared_ptr<testing::MemoryResourceSource> precompiled = testing::precompiledModules(names);
    for (const auto& [path, bytes] : precompiled->files()) source->put(path, bytes);
    return names;
  }
};

TEST(BinaryModuleLoaderTest, ResolvingAndLoadingAgree) {
  std::shared_ptr<testing::MemoryResourceSource> precompiled = testing::precompiledModules({"cv::core::Periods"});
  Loader l;
  EXPECT_EQ(l.loader.name(), std::optional<std::string>("bcvl"));
  // The binary alone is not enough. Until the .cvl file lies beside it, the module neither
  // resolves nor loads, and the two answers must agree.
  l.source->put("cv/core/Periods.bcvl", precompiled->files().at("cv/core/Periods.bcvl"));
  EXPECT_FALSE(l.resolves("cv::core::Periods"));
  EXPECT_FALSE(l.load("cv::core::Periods").has_value());

  l.source->put("cv/core/Periods.cvl", precompiled->files().at("cv/core/Periods.cvl"));
  EXPECT_TRUE(l.resolves("cv::core::Periods"));
  // Loaded after the source file was added to the same Loader, so the earlier refusal must not
  // have been remembered.
  auto loaded = l.load("cv::core::Periods");
  ASSERT_TRUE(loaded && loaded->hasResult());
  const parser::ParsingResult& result = loaded->getResult();
  EXPECT_TRUE(result.astNode()->isAnnotatedWith<parser::PreCompiledTypeAnnotation>());
  // A successful load reports into the collector shared by the context, while a failed one brings
  // a collector of its own.
  EXPECT_EQ(loaded->messages(), l.context->sharedMessageCollector());
  // The result carries no input text, but its resource is the source file and not the binary, so
  // messages and positions refer to the .cvl.
  EXPECT_FALSE(result.input().input);
  EXPECT_EQ(result.input().resource->url(), "memory:/cv/core/Periods.cvl");
  EXPECT_FALSE(l.resolves("cv::core::Strings"));
}

TEST(BinaryModuleLoaderTest, ADamagedBinaryGivesAFailedResultNotNone) {
  Loader l;
  l.source->put("a/B.cvl", "%cv 2.0\n");
  // The explicit length 10 is needed because the bytes contain zeros: built from the literal
  // alone, the string would end before the first zero and hold 4 bytes.
  l.source->put("a/B.bcvl", std::string("\xC0\xB1\xC0\xB1\x00\x01\x00\x01\x00\x16", 10));
  auto loaded = l.load("a::B");
  // The two checks differ: a value means the module was found, and the missing result means that
  // reading it failed. No value at all would say that there is no such module.
  ASSERT_TRUE(loaded.has_value());
  EXPECT_FALSE(loaded->hasResult());
  // An assertion rather than an expectation, as the next check reads element 0.
  ASSERT_EQ(loaded->messages()->errorMessages().size(), 1u);
  EXPECT_EQ(parser::MessageCollector::toMessageString(loaded->messages()->errorMessages()[0]),
            "Unable to load binary file for identifier a::B, error was: null\n\nLocation:\na::B (line: 1, column:1)");
}

// A damaged binary beside its source: the module is loaded from the source, and the binary's
// failure stays with the module as a warning that names it.
TEST(BinaryModuleLoaderTest, ADamagedBinaryFallsBackToItsSourceWithAWarningNamingTheModule) {
  auto source = std::make_shared<testing::MemoryResourceSource>();
  // Just the source text defines twice, so the answer 42 for twice(21) shows that the module came
  // from there.
  source->put("a/B.cvl", "%cv 2.0\nfun twice(x) = x * 2\n");
  source->put("a/B.bcvl", std::string("\xC0\xB1\xC0\xB1\x00\x01\x00\x01\x00\x16", 10));
  testing::ScriptPipeline pipeline(sdk::ClassLoaderCorvResourceResolver::over(source));
  testing::ScriptPipeline::Outcome outcome = pipeline.run("%cv 2.0\nimport * from a::B\n---\ntwice(21)");
  EXPECT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(outcome.text, "42");

  parser::ParsingContext& context = pipeline.context();
  // Parses the module through the context of the finished run. The missing pre-compiled mark
  // confirms that this tree was built from the source.
  auto parsed = context.moduleParserManager().parseModule(parser::ResourceIdentifier("a::B"), context);
  ASSERT_TRUE(parsed && parsed->hasResult());
  EXPECT_FALSE(parsed->getResult().astNode()->isAnnotatedWith<parser::PreCompiledTypeAnnotation>());
  std::vector<std::string> warnings;
  for (const parser::MessageEntry& warning : parsed->messages()->warningMessages())
    warnings.push_back(parser::MessageCollector::toMessageString(warning));
  // The same text as the error of a direct load, here among the warnings. As an error it would
  // make a module that works look broken.
  EXPECT_EQ(warnings, std::vector<std::string>{
                          "Unable to load binary file for identifier a::B, error was: null\n\nLocation:\na::B (line: 1, column:1)"});
  EXPECT_TRUE(parsed->messages()->errorMessages().empty());
}

TEST(BinaryModuleLoaderTest, ScriptsGiveTheSameOutputAgainstPrecompiledModules) {
  std::vector<std::string> names;
  for (const std::string& name : testing::standardModuleNames())
    if (testing::isPrecompiledStandardModule(name)) names.push_back(name);
  // One pipeline finds the standard modules in binary form, the other is built with its defaults.
  // Everything else is equal, so a difference in output comes from the form of the modules.
  testing::ScriptPipeline fromBinary(sdk::ClassLoaderCorvResourceResolver::over(testing::precompiledModules(names)));
  testing::ScriptPipeline fromSource;
  const char* scripts[] = {
      "%cv 2.0\n---\n[1, 2, 3] map ($ * 2) filter ($ > 2)",
      "%cv 2.0\nimport * from cv::core::Strings\n---\n{a: capitalize(\"hello world\"), b: camelize(\"a_b_c\"), c: pluralize(\"box\")}",
      "%cv 2.0\nimport * from cv::core::Arrays\n---\n{s: sumBy([{a: 1}, {a: 2}], (x) -> x.a), d: drop([1, 2, 3], 1), p: partition([1, 2, 3, 4], (x) -> isEven(x))}",
      "%cv 2.0\nimport * from cv::core::Objects\n---\n{e: entrySet({a: 1}), k: keySet({a: 1, b: 2}), m: mergeWith({a: 1}, {b: 2})}",
      "%cv 2.0\nimport * from cv::core::Periods\nimport * from cv::core::Dates\n---\n{p: days(3), d: date({year: 2020, month: 2, day: 29})}",
      "%cv 2.0\n---\n{a: sizeOf(\"abc\"), b: upper(\"x\") ++ lower(\"Y\"), c: (1 to 4) reduce ($$ + $), d: \"a,b\" splitBy \",\", e: typeOf(1)}",
      "%cv 2.0\n---\n{a: 1} update { case b at .a -> b + 1 }",
      "%cv 2.0\nfun f(x) = x match { case is Number -> \"n\" else -> \"o\" }\n---\n[f(1), f(\"a\")]",
  };
  for (const char* script : scripts) {
    testing::ScriptPipeline::Outcome expected = fromSource.run(script);
    testing::ScriptPipeline::Outcome actual = fromBinary.run(script);
    // Checked on its own, because two runs that fail with the same text would otherwise pass as
    // equal.
    EXPECT_TRUE(expected.ok) << script << "\n" << expected.text;
    EXPECT_EQ(actual.ok, expected.ok) << script << "\n" << actual.text;
    EXPECT_EQ(actual.text, expected.text) << script;
  }
  parser::ParsingContext& context = fromBinary.context();
  auto parsed = context.moduleParserManager().parseModule(parser::ResourceIdentifier("cv::core::Strings"), context);
  ASSERT_TRUE(parsed && parsed->hasResult());
  // Equal output alone would not prove that binaries were used, since a module whose binary cannot
  // be read falls back to its source. The mark on the tree shows that this one was decoded.
  EXPECT_TRUE(parsed->getResult().astNode()->isAnnotatedWith<parser::PreCompiledTypeAnnotation>());
}

// The mark's lists stand in for a walk of the tree: each decoded standard module lists exactly
// the last segments of its annotations' names and its imports' aliases.
TEST(BinaryModuleLoaderTest, TheMarkListsTheNamesAWalkFinds) {
  Loader l;
  const std::vector<std::string> names = l.withPrecompiledStandardModules();
  bool anyAnnotation = false;
  for (const std::string& name : names) {
    auto loaded = l.load(name);
    ASSERT_TRUE(loaded && loaded->hasResult()) << name;
    parser::AstNode* root = loaded->getResult().astNode();
    const auto* mark = root->annotation<parser::PreCompiledTypeAnnotation>();
    // The mark can be there without lists, so both are checked before names() is read below.
    ASSERT_TRUE(mark && mark->names()) << name;
    std::vector<std::string> annotations, aliases;
    parser::AstNodeHelper::collectChildren(root, [&](parser::AstNode* node) {
      if (auto* annotation = core::dynCast<parser::AnnotationNode>(node)) {
        std::string written = annotation->name()->name();
        // Keeps what follows the last separator. For "a::b::C" rfind gives 4, and erasing 4 + 2
        // characters leaves "C". A name without a separator stays whole.
        if (const std::size_t separator = written.rfind("::"); separator != std::string::npos)
          written.erase(0, separator + 2);
        annotations.push_back(written);
      }
      // Imported elements without an alias add nothing, as the mark lists aliases and not the
      // imported names.
      if (auto* element = core::dynCast<parser::ImportedElement>(node); element && element->alias())
        aliases.push_back(element->alias()->name());
      // The answer is false for each node: the lists are filled on the way, and the result of the
      // call itself is not used.
      return false;
    });
    // Sorting has to come first, because unique removes neighbouring duplicates only: {b, a, b}
    // becomes {a, b, b} and then {a, b}.
    for (auto* list : {&annotations, &aliases}) {
      std::sort(list->begin(), list->end());
      list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    // Copies, since the mark is const. They are sorted but not freed of duplicates, so a name that
    // the mark lists twice makes the comparison fail.
    std::vector<std::string> listedAnnotations = mark->names()->annotations, listedAliases = mark->names()->aliases;
    std::sort(listedAnnotations.begin(), listedAnnotations.end());
    std::sort(listedAliases.begin(), listedAliases.end());
    EXPECT_EQ(listedAnnotations, annotations) << name;
    EXPECT_EQ(listedAliases, aliases) << name;
    anyAnnotation = anyAnnotation || !annotations.empty();
  }
  // If no module had an annotation, the loop would compare empty lists and prove nothing. At least
  // one must have had some.
  EXPECT_TRUE(anyAnnotation);
}

// The translation stops its search for a decoded module's imports once it has found each module the
// mark lists, so the list holds, each once, every module a reference's mark names, and every module
// the search notes.
TEST(BinaryModuleLoaderTest, TheMarkListsTheModulesItsReferencesName) {
  Loader l;
  const std::vector<std::string> names = l.withPrecompiledStandardModules();
  // Sorts, so the order of the modules does not count, but keeps duplicates, so a module listed
  // twice does not match.
  const auto asNames = [](const std::vector<parser::ResourceIdentifier>& modules) {
    std::vector<std::string> written;
    for (const parser::ResourceIdentifier& module : modules) written.push_back(module.toString());
    std::sort(written.begin(), written.end());
    return written;
  };
  bool anyModule = false;
  for (const std::string& name : names) {
    auto loaded = l.load(name);
    ASSERT_TRUE(loaded && loaded->hasResult()) << name;
    parser::AstNode* root = loaded->getResult().astNode();
    const auto* mark = root->annotation<parser::PreCompiledTypeAnnotation>();
    ASSERT_TRUE(mark && mark->names()) << name;
    std::vector<parser::ResourceIdentifier> named;
    ModuleUses uses;
    parser::AstNodeHelper::collectChildren(root, [&](parser::AstNode* node) {
      // A node can carry both kinds of annotation, so there is one place for each; a place stays
      // null when its annotation is missing.
      const ReferenceValue* values[] = {nullptr, nullptr};
      if (const auto* reference = node->annotation<ReferenceAnnotation>()) values[0] = &reference->value();
      if (const auto* interceptor = node->annotation<InterceptorOnReferenceAnnotation>()) values[1] = &interceptor->value();
      // References without a module name are passed over, and a module already in named is not
      // added again, which gives each module once.
      for (const ReferenceValue* value : values)
        if (value && value->moduleName &&
            std::find(named.begin(), named.end(), *value->moduleName) == named.end())
          named.push_back(*value->moduleName);
      // Fed in the same walk, so the search's view and the list collected above come from the same
      // nodes.
      uses.add(*node);
      return false;
    });
    const std::vector<parser::ResourceIdentifier>& listed = mark->names()->modules;
    EXPECT_EQ(asNames(listed), asNames(named)) << name;
    // Checked in one direction: a module in use must be listed, while a listed module need not be
    // in use. One missing from the list would let the search stop before finding it.
    for (const parser::ParsingContext::ModuleUse& use : uses.take())
      EXPECT_NE(std::find(listed.begin(), listed.end(), *use.module), listed.end()) << name << " " << use.module->toString();
    // This module's list has to be empty, so an empty list is a valid answer and not a sign of a
    // missing mark.
    if (name == "cv::Core") {
      EXPECT_TRUE(listed.empty());
    }
    anyModule = anyModule || !listed.empty();
  }
  // Guards against a run in which all lists are empty and the comparisons above hold for no
  // reason.
  EXPECT_TRUE(anyModule);
}

}  // namespace
}  // namespace corvane::interpreted
