// Table-driven document cases: each file under tests/grammar/data/documents holds cases of the form
//
//   === script|module|either <title>
//   <the text, its lines joined by line feeds>
//   >>> <expectation>
//   ...
//
// Expectations: `tree <S-expression of the root>`; `fail <line>:<column>` (and optionally
// `expected <item> | <item>...`, the items the report lists first); `version <major>.<minor>`;
// `error <Class> [b, e) <text>`, one per error node of the tree in pre-order (`errors none` for
// a tree without any; when neither is given the errors are not checked); `span root|header|body
// [b, e)` and `span directive <i> [b, e)`; `recovery [b, e) <message>` for each report of
// annotations that no node could carry (none may be logged when errors are checked without one).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/CaseFiles.h"
#include "support/DocumentRun.h"

namespace corvane::testgrammar {
namespace {

struct DocumentCase {
  std::string file;
  int line = 0;
  grammar::DocumentKind kind = grammar::DocumentKind::Script;
  std::string title;
  std::string text;
  std::vector<std::string> expectations;
};

std::vector<DocumentCase> readCases() {
  std::vector<DocumentCase> cases;
  for (corvane::testing::DataCase& c :
       corvane::testing::readDataCases(std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/grammar/data/documents")) {
    DocumentCase next;
    next.file = std::move(c.file);
    next.line = c.line;
    next.kind = c.kind == "module"   ? grammar::DocumentKind::Module
                : c.kind == "either" ? grammar::DocumentKind::Either
                                     : grammar::DocumentKind::Script;
    next.title = std::move(c.title);
    next.text = std::move(c.text);
    next.expectations = std::move(c.expectations);
    cases.push_back(std::move(next));
  }
  return cases;
}

std::string spanText(const parser::AstNode* node) { return node ? spanOf(*node) : "none"; }

void check(const DocumentCase& c) {
  SCOPED_TRACE(c.file + ":" + std::to_string(c.line) + " " + c.title);
  DocumentRun run(c.text, c.kind);
  bool errorsChecked = false;
  std::vector<std::string> expectedErrors, expectedRecoveries;
  for (const std::string& expectation : c.expectations) {
    const std::size_t blank = expectation.find(' ');
    const std::string what = expectation.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : expectation.substr(blank + 1);
    if (what == "tree") {
      EXPECT_EQ(escaped(run.tree()), rest);
    } else if (what == "fail") {
      ASSERT_FALSE(run.ok()) << run.tree();
      const auto& f = *run.failure();
      EXPECT_EQ(std::to_string(f.position.line) + ":" + std::to_string(f.position.column), rest);
    } else if (what == "expected") {
      ASSERT_TRUE(run.failure());
      std::string listed;
      for (const std::string& item : run.failure()->expected) listed += (listed.empty() ? "" : " | ") + item;
      EXPECT_EQ(listed.substr(0, rest.size()), rest) << listed;
    } else if (what == "version") {
      const auto& version = run.grammar().syntaxVersion();
      ASSERT_TRUE(version);
      EXPECT_EQ(std::to_string(version->major()) + "." + std::to_string(version->minor()), rest);
    } else if (what == "error") {
      errorsChecked = true;
      expectedErrors.push_back(rest);
    } else if (what == "errors") {
      errorsChecked = true;
    } else if (what == "recovery") {
      expectedRecoveries.push_back(rest);
    } else if (what == "span") {
      ASSERT_TRUE(run.ok()) << "no tree";
      std::istringstream parts(rest);
      std::string part;
      parts >> part;
      const parser::AstNode* node = part == "root" ? run.root() : part == "header" ? run.header() : run.body();
      if (part == "directive") {
        std::size_t i = 0;
        parts >> i;
        const auto list = run.directives();
        node = i < list.size() ? list[i] : nullptr;
      }
      std::string span;
      std::getline(parts >> std::ws, span);
      if (span == "none") {
        EXPECT_TRUE(node && !node->_location()) << part;
      } else {
        EXPECT_EQ(spanText(node), span) << part;
      }
    } else {
      ADD_FAILURE() << "unknown expectation: " << expectation;
    }
  }
  if (errorsChecked) {
    EXPECT_EQ(run.errors(), expectedErrors);
  }
  if (!expectedRecoveries.empty() || errorsChecked) {
    std::vector<std::string> reports;
    for (const auto& r : run.grammar().recoveries()) {
      if (r.message != grammar::kAnnotationsNotApplicable) continue;
      reports.push_back("[" + std::to_string(r.span.begin) + ", " + std::to_string(r.span.end) + ") " + r.message);
    }
    EXPECT_EQ(reports, expectedRecoveries);
  }
}

TEST(DocumentCases, EveryCaseOfTheDataFiles) {
  const std::vector<DocumentCase> cases = readCases();
  ASSERT_FALSE(cases.empty());
  for (const DocumentCase& c : cases) check(c);
}

}  // namespace
}  // namespace corvane::testgrammar

namespace corvane::testgrammar {
namespace {

// The corpus: realistic scripts (.cvs) and modules (.cvm) under tests/grammar/data/corpus, each
// of which must parse into a tree without any error node or report.
TEST(DocumentCorpus, EveryFileParsesWithoutErrors) {
  const std::filesystem::path dir = std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/grammar/data/corpus";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const bool isModule = path.extension() == ".cvm";
    DocumentRun run(text.str(), isModule ? grammar::DocumentKind::Module : grammar::DocumentKind::Script, true);
    ASSERT_TRUE(run.ok()) << "fails at " << run.failure()->position.line << ":" << run.failure()->position.column
                          << ", expected " << ::testing::PrintToString(run.failure()->expected);
    EXPECT_EQ(run.errors(), std::vector<std::string>{});
    EXPECT_TRUE(run.grammar().recoveries().empty());
    EXPECT_EQ(isModule, dynamic_cast<parser::ModuleNode*>(run.root()) != nullptr);
  }
}

}  // namespace
}  // namespace corvane::testgrammar
