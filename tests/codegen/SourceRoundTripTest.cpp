// Every script and module the project holds, printed and parsed again: the trees agree (their
// S-expressions) and printing the second tree gives the same text. The corpus of the grammar,
// the end-to-end cases' scripts and modules, the document cases that parse without error nodes
// and the standard library.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "codegen/CodeGenerator.h"
#include "interpreted/transform/phase/ConstantFoldingPhase.h"
#include "parser/phase/CommonSubexpressionReductionPhase.h"
#include "parser/phase/CompilationChains.h"
#include "sdk/CorvResource.h"
#include "codegen/SourceFiles.h"
#include "support/CaseFiles.h"
#include "support/DocumentRun.h"
#include "support/ScriptPipeline.h"

namespace corvane::codegen {
namespace {

namespace fs = std::filesystem;
using testgrammar::DocumentRun;
using testfiles::onLargeStack;
using testfiles::readFile;

struct Source {
  std::string name;
  std::string text;
  grammar::DocumentKind kind;
};

std::vector<Source> filesUnder(const std::string& folder, const std::vector<std::string>& extensions,
                               grammar::DocumentKind (*kindOf)(const fs::path&)) {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(CORVANE_SOURCE_DIR) / folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string extension = entry.path().extension().string();
    if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end()) paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<Source> sources;
  for (const fs::path& path : paths)
    sources.push_back({fs::relative(path, CORVANE_SOURCE_DIR).string(), readFile(path), kindOf(path)});
  return sources;
}

grammar::DocumentKind byExtension(const fs::path& path) {
  return path.extension() == ".cvm" ? grammar::DocumentKind::Module : grammar::DocumentKind::Script;
}
// A case's script.cvl is a script; the modules beside it are modules.
grammar::DocumentKind caseFile(const fs::path& path) {
  return path.filename() == "script.cvl" ? grammar::DocumentKind::Script : grammar::DocumentKind::Module;
}
grammar::DocumentKind moduleFile(const fs::path&) { return grammar::DocumentKind::Module; }

// Why the source does not survive a print, or empty when it does. Directives keep their written
// order (sorted, the tree would differ in its order alone).
std::string roundTrip(const Source& source, std::size_t& checked, bool comments = false) {
  DocumentRun first(source.text, source.kind, comments);
  if (!first.ok() || !first.errors().empty()) return {};  // not a tree the printer is for
  ++checked;
  utils::CodeGeneratorSettings settings;
  settings.orderDirectives = false;
  const std::string printed = CodeGenerator::generate(*first.root(), settings);
  DocumentRun second(printed, source.kind, comments);
  if (!second.ok()) {
    const auto& f = *second.failure();
    return "the printed text does not parse at " + std::to_string(f.position.line) + ":" +
           std::to_string(f.position.column) + ":\n" + printed;
  }
  if (!second.errors().empty()) return "the printed text has error nodes (" + second.errors().front() + "):\n" + printed;
  const std::string was = first.tree(), now = second.tree();
  if (now != was) {
    const std::size_t at = std::mismatch(was.begin(), was.end(), now.begin(), now.end()).first - was.begin();
    const std::size_t from = at > 120 ? at - 120 : 0;
    return "another tree, from ..." + was.substr(from, 240) + "\n--- to ..." + now.substr(from, 240) +
           "\n--- printed:\n" + printed;
  }
  // With comments the text may move a comment to the neighbouring node it reads next to.
  if (comments) return {};
  const std::string again = CodeGenerator::generate(*second.root(), settings);
  if (again != printed) {
    const std::size_t at = std::mismatch(printed.begin(), printed.end(), again.begin(), again.end()).first - printed.begin();
    const std::size_t from = at > 80 ? at - 80 : 0;
    return "the second print differs, from ..." + printed.substr(from, 160) + "\n--- to ..." + again.substr(from, 160);
  }
  return {};
}

// `atLeast` of the sources parse without error nodes and are checked.
void expectAllSurvive(const std::vector<Source>& sources, std::size_t atLeast, bool comments = false) {
  std::size_t checked = 0;
  for (const Source& source : sources) {
    const std::string problem = roundTrip(source, checked, comments);
    EXPECT_EQ(problem, "") << source.name;
  }
  EXPECT_GE(checked, atLeast);
}

TEST(SourceRoundTrip, TheGrammarCorpusPrintsBackToTheSameTrees) {
  expectAllSurvive(filesUnder("tests/grammar/data/corpus", {".cvs", ".cvm"}, &byExtension), 50);
}

// Comments attached: the printed text, comments in it, parses to the same tree.
TEST(SourceRoundTrip, TheGrammarCorpusPrintsBackWithItsComments) {
  expectAllSurvive(filesUnder("tests/grammar/data/corpus", {".cvs", ".cvm"}, &byExtension), 50, true);
}

TEST(SourceRoundTrip, TheEndToEndScriptsAndModulesPrintBackToTheSameTrees) {
  onLargeStack([] { expectAllSurvive(filesUnder("tests/cases", {".cvl"}, &caseFile), 150); });
}

TEST(SourceRoundTrip, TheStandardLibraryPrintsBackToTheSameTrees) {
  expectAllSurvive(filesUnder("resources/cv", {".cvl"}, &moduleFile), 20);
}

TEST(SourceRoundTrip, TheDocumentCasesWithoutErrorNodesPrintBackToTheSameTrees) {
  std::vector<Source> sources;
  for (corvane::testing::DataCase& c :
       corvane::testing::readDataCases(fs::path(CORVANE_SOURCE_DIR) / "tests/grammar/data/documents")) {
    const grammar::DocumentKind kind = c.kind == "module"   ? grammar::DocumentKind::Module
                                       : c.kind == "either" ? grammar::DocumentKind::Either
                                                            : grammar::DocumentKind::Script;
    sources.push_back({c.file + ":" + std::to_string(c.line) + " " + c.title, c.text, kind});
  }
  expectAllSurvive(sources, 50);
}

// Forms the corpus holds few of.
TEST(SourceRoundTrip, SmallFormsPrintBackToTheSameTrees) {
  const char* const bodies[] = {
      "@A a + b", "@A() f(1)", "@A -x", "not not x", "!(a and b)", "-(a + b)", "- -x", "(a default b) default c",
      "a default (b default c)", "x as Number as String", "(x as Number) + 1", "a match { case 1 -> b } default c",
      "a update { case .x -> 1 } default 2", "(a f b) g c", "a f (b g c)", "((x) -> x)(1)", "f(1)(2)", "a.b.c[0].d",
      "(a + b).c", "a..b..c", "a.*b.*c", "a[1 to 2][0]", "{(a default b): 1}", "[if (a) b else c, 2]",
      "{a: if (b) c else d, e: 1}", "\"$(a)$b$$\"", "'x$(a ++ b)y'", "`t`", "upper `a$(b)c`",
      "/a\\/b/", "|P1D|", "|2020-01-01T00:00:00Z|", "null", "true", "-1", "1e5", "0x", "[]", "{}", "[[], {}]",
      "do { --- 1 }", "do { fun f(x) = x --- f(1) }", "using (a = 1) using (b = 2) a + b",
      "x match { case a is String -> a case b matches /x/ -> b case c if c > 1 -> c case [] -> 0 case {} -> 0 else -> 1 }",
      "(x) -> (y) -> x + y", "<T>(x: T): T -> x", "(x = 1, y: String = 'a') -> x", "$.a", "$$", "a.@b.@", "a.^b",
      "a.#", "a.&b", "a[?$ > 1]", "a[?($ > 1)]", "a <~ {b: 1} <~ {c: 2}", "(a <~ {b: 1}).^b", "a is String | Number",
      "a as { b: String }", "a is Array<String>", "(1 + 2) * (3 - 4) / 5", "1 - (2 - 3) - 4", "a == b != c",
      "a < b and c >= d or not e", "a << 1 >> 2", "a ~= b",
  };
  std::size_t checked = 0;
  for (const char* body : bodies) {
    const Source source{body, std::string("%cv 2.5\n---\n") + body, grammar::DocumentKind::Script};
    EXPECT_EQ(roundTrip(source, checked), "") << body;
  }
  EXPECT_GE(checked, std::size(bodies) - 5);
}

// A script through the scope chain and constant folding (the tree the translation receives), or
// null when it does not compile.
const parser::AstNode* rewritten(testing::ScriptPipeline& pipeline, const std::string& text) {
  parser::ParsingContext& context = pipeline.context();
  for (const char* input : {"payload", "vars", "attributes"}) context.addImplicitInput(input, nullptr);
  const parser::MappingParser& parser = parser::MappingParser::instance();
  auto scoped = parser.parse(parser.scopePhase(), sdk::DefaultCorvResource::make("script.cvl", text), context);
  if (!scoped.hasResult()) return nullptr;
  auto folded = interpreted::ConstantFoldingPhase().call(scoped.getResult(), context);
  return folded.hasResult() ? folded.getResult().astNode() : nullptr;
}

// The end-to-end scripts as the runtime phases leave them (folded constants, overloads grouped,
// metadata joined with `<+`, implicit parameters and imports added), printed: the text compiles to
// the same tree again.
TEST(SourceRoundTrip, TreesRewrittenByThePhasesPrintAsScriptsThatCompileToThem) {
  std::size_t checked = 0;
  utils::CodeGeneratorSettings settings;
  settings.orderDirectives = false;
  for (const Source& source : filesUnder("tests/cases", {".cvl"}, &caseFile)) {
    if (source.kind != grammar::DocumentKind::Script) continue;
    testing::ScriptPipeline pipeline;
    const parser::AstNode* tree = rewritten(pipeline, source.text);
    if (!tree) continue;
    const std::string printed = CodeGenerator::generate(*tree, settings);
    const parser::AstNode* again = rewritten(pipeline, printed);
    ++checked;
    ASSERT_TRUE(again) << source.name << "\n" << printed;
    EXPECT_EQ(testgrammar::sexpr(again), testgrammar::sexpr(tree)) << source.name << "\n" << printed;
  }
  EXPECT_GE(checked, 100u);
}

}  // namespace
}  // namespace corvane::codegen
