// Every folder under cases/ beside this file is one script run in process through the compiler
// pipeline (the end-to-end cases of tests/cases run through the C interface instead):
//   <case>/script.cvl             the script
//   <case>/inputs/<name>.json     its inputs (the file name without extension is the input name)
//   <case>/expected.json          the JSON it writes, compared by value as the case runner does, or
//   <case>/expected.error         a part of the message it fails with
// Each case runs with the tree optimisations (common-subexpression reduction, constant folding)
// on and off and must give the same result both ways.
// cases/pending.txt names the cases that wait for a family of nodes ("name  reason" a
// line): they must still fail, so a case that starts passing is taken off the list.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CaseComparison.h"
#include "support/ScriptPipeline.h"

namespace corvane::interpreted {
namespace {

namespace fs = std::filesystem;

fs::path casesFolder() { return fs::path(CORVANE_SOURCE_DIR) / "tests" / "interpreted" / "transform" / "cases"; }

std::string caseFileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  if (!fs::is_directory(casesFolder())) return names;
  for (const auto& entry : fs::directory_iterator(casesFolder()))
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Case name to the reason it is pending.
const std::map<std::string, std::string>& pendingCases() {
  static const std::map<std::string, std::string> pending = [] {
    std::map<std::string, std::string> list;
    std::istringstream lines(caseFileText(casesFolder() / "pending.txt"));
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line[0] == '#') continue;
      const std::size_t space = line.find_first_of(" \t");
      list[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(line.find_first_not_of(" \t", space));
    }
    return list;
  }();
  return pending;
}

struct CaseResult {
  bool passed = false;
  std::string detail;
};

CaseResult runCase(const fs::path& folder, bool optimised) {
  testing::JsonInputs inputs;
  if (fs::is_directory(folder / "inputs")) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder / "inputs")) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) inputs.emplace_back(file.stem().string(), caseFileText(file));
  }
  testing::ScriptPipeline pipeline(optimised, optimised);
  const testing::ScriptPipeline::Outcome outcome = pipeline.run(caseFileText(folder / "script.cvl"), inputs);
  if (fs::exists(folder / "expected.error")) {
    std::string part = caseFileText(folder / "expected.error");
    while (!part.empty() && (part.back() == '\n' || part.back() == '\r')) part.pop_back();
    if (outcome.ok) return {false, "expected a failure with \"" + part + "\", wrote " + outcome.text};
    if (outcome.text.find(part) == std::string::npos)
      return {false, "expected a failure with \"" + part + "\", failed with " + outcome.text};
    return {true, outcome.text};
  }
  if (!outcome.ok) return {false, "failed: " + outcome.text};
  const std::string difference = cases::compareOutputs("json", caseFileText(folder / "expected.json"), outcome.text);
  if (!difference.empty()) return {false, difference + "\n  written: " + outcome.text};
  return {true, outcome.text};
}

class ScriptCasesTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ScriptCasesTest, GivesItsExpectedResultWithAndWithoutOptimisations) {
  const fs::path folder = casesFolder() / GetParam();
  const CaseResult optimised = runCase(folder, true);
  const CaseResult plain = runCase(folder, false);
  const auto pending = pendingCases().find(GetParam());
  if (pending != pendingCases().end()) {
    EXPECT_FALSE(optimised.passed && plain.passed) << "passes now: take it off pending.txt (" << pending->second << ")";
    return;
  }
  EXPECT_TRUE(optimised.passed) << "optimised: " << optimised.detail;
  EXPECT_TRUE(plain.passed) << "unoptimised: " << plain.detail;
  if (optimised.passed && plain.passed) {
    EXPECT_EQ(optimised.detail, plain.detail);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptCasesTest, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace corvane::interpreted
