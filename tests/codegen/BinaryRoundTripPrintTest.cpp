// Trees read back from their pre-compiled form (written by the test encoder from the marked tree,
// decoded by the engine: names and annotations shared, no comments, no recorded parentheses,
// overloads as function directives), printed: compiled through the same chain, the text gives the
// decoded tree again (the chain adds again the nodes the printer leaves out). The trees are marked
// without common-subexpression reduction and logging context, whose nodes no script may write;
// with them, the trees still print.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>

#include "codegen/CodeGenerator.h"
#include "core/Arena.h"
#include "interpreted/binary/AstNodeDecoding.h"
#include "interpreted/binary/SerializableAstNode.h"
#include "core/Casting.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/ast/structure/DocumentNode.h"
#include "sdk/CorvResource.h"
#include "codegen/SourceFiles.h"
#include "support/AstSexpr.h"
#include "support/BinaryModuleEncoder.h"
#include "support/MarkedTrees.h"
#include "support/PrecompiledModules.h"

namespace corvane::codegen {
namespace {

namespace fs = std::filesystem;
using testfiles::onLargeStack;
using testfiles::readFile;

// A module's name from its path below a folder of modules ("a/B.cvl" is a::B).
std::string moduleName(const fs::path& relative) {
  std::string name;
  for (char ch : fs::path(relative).replace_extension().generic_string()) name += ch == '/' ? std::string("::") : std::string(1, ch);
  return name;
}

// One compilation unit: a script, or a module with its name, and the modules it may import.
struct Unit {
  std::string label;
  std::string text;
  std::string module;  // empty for a script
  std::vector<std::pair<std::string, std::string>> imports;
};

// The marked tree of a unit, or null when it does not compile.
parser::AstNode* marked(testing::MarkedTrees& trees, const Unit& unit, const std::string& text,
                              const std::string& name, std::string* error = nullptr) {
  for (const auto& [module, source] : unit.imports) {
    if (module != name) trees.module(module, source);
  }
  std::variant<parser::ScopeGraphResult, std::string> result = std::string("skipped");
  if (unit.module.empty()) {
    result = trees.markedScript("script.cvl", text);
  } else {
    trees.module(name, text);
    result = trees.markedModule(name);
  }
  if (auto* failure = std::get_if<std::string>(&result)) {
    if (error) *error = *failure;
    return nullptr;
  }
  return std::get<parser::ScopeGraphResult>(result).astNode();
}

// The engine's reading of the tree's pre-compiled form, made in `arena`.
const parser::AstNode* decoded(const parser::AstNode& tree, const Unit& unit, core::Arena& arena) {
  const std::vector<std::uint8_t> bytes = testbinary::encodeTree(tree);
  interpreted::SerializerContext context(
      arena, interpreted::LazyPositionFactory::make(sdk::DefaultCorvResource::make("x", unit.text)),
      parser::ResourceIdentifier(unit.module.empty() ? "script" : unit.module));
  interpreted::BinaryInput input(bytes);
  interpreted::SerializableAstTree records = interpreted::SerializableAstNodeSerializer::deserialize(input);
  if (unit.module.empty()) return interpreted::deserializeDocumentNode(records.root(), context);
  return interpreted::deserializeModuleNode(records.root(), context);
}

// The pre-compiled form keeps no mark of an infix or template call, nor of a selector written in
// brackets: read such calls as plain ones, and the selectors by their dotted names.
std::string unmarked(const std::string& sexpr) {
  static const std::regex calls(R"(\((?:infix|interp) )"), brackets(R"(\(\[(\.[^\] ]*)\] )");
  return std::regex_replace(std::regex_replace(sexpr, calls, "(call "), brackets, "($1 ");
}

// Why the unit's decoded tree does not print as it runs, or empty when it does. `checked` counts
// the units that compile.
std::string printedBack(const Unit& unit, std::size_t& checked) {
  testing::MarkedTrees trees;
  trees.onlyWritableRewrites();
  const parser::AstNode* tree = marked(trees, unit, unit.text, unit.module);
  if (!tree) return {};  // not a unit that is pre-compiled
  ++checked;
  core::Arena arena;
  const parser::AstNode* read = decoded(*tree, unit, arena);

  utils::CodeGeneratorSettings settings;
  settings.orderDirectives = false;
  const std::string printed = CodeGenerator::generate(*read, settings);
  testing::MarkedTrees again(true);
  again.onlyWritableRewrites();
  std::string error;
  parser::AstNode* recompiled = marked(again, unit, printed, unit.module, &error);
  if (!recompiled) return "the printed text does not compile (" + error + "):\n" + printed;
  const std::string was = testgrammar::sexpr(read), now = unmarked(testgrammar::sexpr(recompiled));
  if (now != was) {
    const std::size_t at = std::mismatch(was.begin(), was.end(), now.begin(), now.end()).first - was.begin();
    const std::size_t from = at > 120 ? at - 120 : 0;
    return "another tree, from ..." + was.substr(from, 240) + "\n--- to ..." + now.substr(from, 240) +
           "\n--- printed:\n" + printed;
  }
  // With every rewrite, the tree as it runs prints in both modes (as the watchdog's report shows it,
  // and without the inserted nodes); the text is for people, not for the grammar.
  testing::MarkedTrees full;
  if (const parser::AstNode* running = marked(full, unit, unit.text, unit.module)) {
    core::Arena fullArena;
    const parser::AstNode* runningRead = decoded(*running, unit, fullArena);
    try {
      settings.printInjectedNodes = true;
      const std::string shown = CodeGenerator::generate(*runningRead, settings);
      if (shown.empty()) return "the running tree prints as nothing";
      settings.printInjectedNodes = false;
      CodeGenerator::generate(*runningRead, settings);
    } catch (const UnprintableNodeError& error) {
      return std::string("the running tree does not print: ") + error.what();
    }
  }
  return {};
}

void expectAllPrintBack(const std::vector<Unit>& units, std::size_t atLeast) {
  std::size_t checked = 0;
  for (const Unit& unit : units) EXPECT_EQ(printedBack(unit, checked), "") << unit.label;
  EXPECT_GE(checked, atLeast);
}

TEST(BinaryRoundTripPrint, TheStandardLibraryReadBackPrintsAsItRuns) {
  std::vector<Unit> units;
  const fs::path root = fs::path(CORVANE_SOURCE_DIR) / "resources";
  for (const std::string& name : testing::standardModuleNames()) units.push_back({name, {}, name, {}});
  // The text is read by the module manager; the unit keeps it for the lazy positions.
  for (Unit& unit : units) {
    std::string path = unit.module;
    for (std::size_t at; (at = path.find("::")) != std::string::npos;) path.replace(at, 2, "/");
    unit.text = readFile(root / (path + ".cvl"));
  }
  expectAllPrintBack(units, 20);
}

TEST(BinaryRoundTripPrint, TheGrammarCorpusReadBackPrintsAsItRuns) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(fs::path(CORVANE_SOURCE_DIR) / "tests/grammar/data/corpus"))
    files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<Unit> units;
  for (const fs::path& file : files) {
    if (file.extension() == ".cvs") units.push_back({file.filename().string(), readFile(file), {}, {}});
    if (file.extension() == ".cvm")
      units.push_back({file.filename().string(), readFile(file), "corpus::" + file.stem().string(), {}});
  }
  expectAllPrintBack(units, 20);
}

// Each case's script, and each module beside it, with the case's modules to import.
TEST(BinaryRoundTripPrint, TheEndToEndCasesReadBackPrintAsTheyRun) {
  std::vector<Unit> units;
  for (const auto& entry : fs::directory_iterator(fs::path(CORVANE_SOURCE_DIR) / "tests/cases")) {
    const fs::path script = entry.path() / "script.cvl";
    if (!fs::is_regular_file(script)) continue;
    std::vector<std::pair<std::string, std::string>> modules;
    const fs::path folder = entry.path() / "modules";
    if (fs::is_directory(folder)) {
      for (const auto& file : fs::recursive_directory_iterator(folder)) {
        if (file.path().extension() == ".cvl")
          modules.emplace_back(moduleName(fs::relative(file.path(), folder)), readFile(file.path()));
      }
    }
    const std::string label = entry.path().filename().string();
    units.push_back({label, readFile(script), {}, modules});
    for (const auto& [name, text] : modules) {
      if (name.rfind("META-INF", 0) != 0) units.push_back({label + " " + name, text, name, modules});
    }
  }
  std::sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) { return a.label < b.label; });
  onLargeStack([&] { expectAllPrintBack(units, 100); });
}

}  // namespace
}  // namespace corvane::codegen
