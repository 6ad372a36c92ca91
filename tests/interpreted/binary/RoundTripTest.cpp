// Real trees written by the test encoder and read back: every standard-library module and every
// corpus script and module, compared with the marked tree (shape, texts, kept annotations,
// locations); then damaged binaries, which must always fail to load cleanly.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "interpreted/binary/AstNodeDecoding.h"
#include "interpreted/binary/BinaryLoaderPhases.h"
#include "interpreted/binary/SerializableAstNode.h"
#include "parser/annotation/AstNodeAnnotation.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/AstNode.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/ast/structure/DocumentNode.h"
#include "support/BinaryModuleEncoder.h"
#include "support/MarkedTrees.h"
#include "support/PrecompiledModules.h"

namespace corvane::interpreted {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are, so line ends are not changed under the indexes in the
// locations. A file that cannot be opened gives an empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The annotations a binary keeps, as texts.
std::vector<std::string> keptAnnotations(const parser::AstNode& node) {
  std::vector<std::string> out;
  for (const parser::AstNodeAnnotation* a : node._annotations()) {
    if (dynamic_cast<const parser::EphemeralAstNodeAnnotation*>(a)) continue;
    std::string text = a->toString();
    // The format keeps the flag of these two, not the reasons.
    if (text.rfind("MaterializeVariableAnnotation(", 0) == 0 || text.rfind("StreamingCapableVariableAnnotation(", 0) == 0)
      text = text.substr(0, text.find(','));
    // A shortened text ends before its first comma; with no comma the whole text stays, as find
    // gives npos. The order of the list counts when two are compared.
    out.push_back(text);
  }
  return out;
}

std::pair<std::int32_t, std::int32_t> span(const parser::AstNode& node) {
  parser::CorvLocationRef l = node.location();
  // An unknown location has no indexes to compare, so it gets the pair that the records use for it
  // too.
  if (l->equals(parser::UnknownLocation::instance())) return {-1, -1};
  return {l->startIndex(), l->endIndex()};
}

// Shape and texts by equality; per node the kept annotations and the span.
void expectSameTree(const parser::AstNode& original, const parser::AstNode& decoded, const std::string& name) {
  // Stops here if shape or texts differ, since the walk below pairs children by index. A fatal
  // assertion in this helper returns from the helper alone, and the caller goes on with its next
  // tree.
  ASSERT_TRUE(original.equals(decoded)) << name << "\n" << original.toString().substr(0, 3000) << "\n" << decoded.toString().substr(0, 3000);
  std::vector<std::pair<const parser::AstNode*, const parser::AstNode*>> work{{&original, &decoded}};
  int differences = 0;
  // An explicit work list replaces recursion, so a deep tree costs no stack in this walk, which
  // ends after five differing nodes to keep the report short.
  while (!work.empty() && differences < 5) {
    auto [a, b] = work.back();
    work.pop_back();
    std::vector<std::string> annotationsA = keptAnnotations(*a);
    // The pre-compiled mark is taken out on both sides, as it may stand on the loaded tree alone;
    // the standard module test asks for it separately.
    std::erase_if(annotationsA, [](const std::string& t) { return t.find("PreCompiledTypeAnnotation") == 0; });
    std::vector<std::string> annotationsB = keptAnnotations(*b);
    std::erase_if(annotationsB, [](const std::string& t) { return t.find("PreCompiledTypeAnnotation") == 0; });
    if (annotationsA != annotationsB || span(*a) != span(*b)) {
      ++differences;
      ADD_FAILURE() << name << ": " << std::string(parser::astKindName(a->kind())) << " at " << span(*a).first
                    << " differs: " << ::testing::PrintToString(annotationsA) << " " << span(*a).second << " vs "
                    << ::testing::PrintToString(annotationsB) << " " << span(*b).first << "-" << span(*b).second;
    }
    parser::AstNodes ca = a->children(), cb = b->children();
    ASSERT_EQ(ca.size(), cb.size()) << name;
    for (std::size_t i = 0; i < ca.size(); ++i) work.emplace_back(ca[i], cb[i]);
  }
}

// Runs the whole loader phase on a resource that pairs the binary with its source text. The bytes
// are moved into shared ownership, so the resource can keep them after this function returns.
parser::PhaseResult<BinaryCompilationModuleResult> loadModule(const std::string& name, std::vector<std::uint8_t> bytes,
                                                              const std::string& source) {
  auto resource = sdk::BinaryCorvResource::make(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)),
                                                sdk::DefaultCorvResource::make(name + ".cvl", source));
  auto context = parser::ParsingContext::apply(parser::ResourceIdentifier(name), nullptr, nullptr);
  return BinaryCompilationModuleLoaderPhase().call(BinaryModuleInput{parser::ResourceIdentifier(name), resource}, *context);
}

TEST(RoundTripTest, EveryStandardModuleReadsBackAsItsMarkedTree) {
  testing::MarkedTrees trees;
  for (const std::string& name : testing::standardModuleNames()) {
    auto marked = trees.markedModule(name);
    // The variant holds either the marked tree or a text saying why there is none. What follows <<
    // is evaluated only when the assertion fails, so taking the string out cannot throw on a good
    // result.
    ASSERT_TRUE(std::holds_alternative<parser::ScopeGraphResult>(marked)) << name << ": " << std::get<std::string>(marked);
    const parser::ScopeGraphResult& tree = std::get<parser::ScopeGraphResult>(marked);
    auto loaded = loadModule(name, testbinary::encodeTree(*tree.astNode()), tree.input().resource->content());
    ASSERT_TRUE(loaded.hasResult()) << name << ": " << loaded.messages()->errorMessageString();
    const parser::AstNode* decoded = loaded.getResult().astNode();
    EXPECT_TRUE(decoded->isAnnotatedWith<parser::PreCompiledTypeAnnotation>()) << name;
    expectSameTree(*tree.astNode(), *decoded, name);
  }
}

TEST(RoundTripTest, EveryCorpusScriptAndModuleReadsBack) {
  const fs::path corpus = fs::path(CORVANE_SOURCE_DIR) / "tests/grammar/data/corpus";
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(corpus)) files.push_back(entry.path());
  // The order of a directory listing is unspecified; sorting gives the same order of checks in
  // each run.
  std::sort(files.begin(), files.end());
  int checked = 0;
  for (const fs::path& file : files) {
    const std::string text = readFile(file);
    testing::MarkedTrees trees;
    std::variant<parser::ScopeGraphResult, std::string> marked = std::string("skipped");
    if (file.extension() == ".cvs") {
      marked = trees.markedScript(file.filename().string(), text);
    } else if (file.extension() == ".cvm") {
      const std::string name = "corpus::" + file.stem().string();
      // The text is registered under its name first, since marking finds the module by that name:
      // x.cvm becomes corpus::x.
      trees.module(name, text);
      marked = trees.markedModule(name);
    } else {
      continue;
    }
    // Corpus files that do not check (on purpose, or for modules they import) are not pre-compiled.
    if (!std::holds_alternative<parser::ScopeGraphResult>(marked)) continue;
    const parser::ScopeGraphResult& tree = std::get<parser::ScopeGraphResult>(marked);
    std::vector<std::uint8_t> bytes = testbinary::encodeTree(*tree.astNode());
    // The context takes a reference to the arena and the decoded tree is a bare pointer, so the
    // arena must stay in scope until the comparison is done. This path decodes the records itself,
    // without the loader phase.
    auto arena = std::make_shared<core::Arena>();
    SerializerContext context(*arena, LazyPositionFactory::make(sdk::DefaultCorvResource::make("x", text)),
                              tree.input().nameIdentifier);
    BinaryInput input(bytes);
    SerializableAstTree records = SerializableAstNodeSerializer::deserialize(input);
    parser::AstNode* decoded = file.extension() == ".cvs"
                                   ? static_cast<parser::AstNode*>(deserializeDocumentNode(records.root(), context))
                                   : static_cast<parser::AstNode*>(deserializeModuleNode(records.root(), context));
    expectSameTree(*tree.astNode(), *decoded, file.filename().string());
    ++checked;
  }
  // Skipped files pass silently, so without this bound the test would succeed even if no file were
  // checked.
  EXPECT_GT(checked, 20);
}

TEST(RoundTripTest, ADamagedBinaryAlwaysFailsToLoadCleanly) {
  testing::MarkedTrees trees;
  auto marked = trees.markedModule("cv::core::Periods");
  ASSERT_TRUE(std::holds_alternative<parser::ScopeGraphResult>(marked));
  const parser::ScopeGraphResult& tree = std::get<parser::ScopeGraphResult>(marked);
  const std::string source = tree.input().resource->content();
  const std::vector<std::uint8_t> bytes = testbinary::encodeTree(*tree.astNode());
  // Success is accepted, because changed bytes can still describe a tree. A failure has to be one
  // single error with the loader's fixed prefix, not an exception that escapes the phase.
  auto expectCleanFailure = [&](std::vector<std::uint8_t> damaged, const std::string& what) {
    auto loaded = loadModule("cv::core::Periods", std::move(damaged), source);
    if (loaded.hasResult()) return;  // a change that still describes a tree
    ASSERT_EQ(loaded.messages()->errorMessages().size(), 1u) << what;
    EXPECT_EQ(loaded.messages()->errorMessages()[0].message->message().rfind(
                  "Unable to load binary file for identifier cv::core::Periods, error was: ", 0),
              0u)
        << what;
  };
  // Unlike the changed bytes below, no prefix may load, wherever it is cut, from the empty one up
  // to two bytes short of the whole.
  for (std::size_t cut = 0; cut + 1 < bytes.size(); ++cut) {
    std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    auto loaded = loadModule("cv::core::Periods", prefix, source);
    EXPECT_FALSE(loaded.hasResult()) << "cut at " << cut;
  }
  // The fixed seed gives the same damage in each run, as the standard defines what this generator
  // produces, so a round named in a failure can be repeated.
  std::mt19937 random(70);
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::uint8_t> damaged = bytes;
    const int changes = 1 + static_cast<int>(random() % 4);
    // The value on the right is drawn before the index on the left. A position may be hit twice or
    // get the byte it already has, so the result can even equal the original.
    for (int i = 0; i < changes; ++i) damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
    expectCleanFailure(std::move(damaged), "round " + std::to_string(round));
  }
}

}  // namespace
}  // namespace corvane::interpreted
