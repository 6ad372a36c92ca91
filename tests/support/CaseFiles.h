#pragma once

// Test cases kept as data files, one reader for every runner. A file holds cases:
//
//   === <kind> <title>          the case: its kind word and a title
//   <text lines>                the case's text (its lines joined by line feeds)
//   +++ <marker> <argument>     an extra part with a text of its own (lines until the next mark)
//   >>> <expectation>           one expectation per line
//
// Lines before the first case are comments; blank lines after a case's expectations are not
// part of anything.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace corvane::testing {

struct CasePart {
  std::string marker;
  std::string argument;
  std::string text;
};

struct DataCase {
  std::string file;  // the file's name
  int line = 0;      // of the case's first line
  std::string kind;
  std::string title;
  std::string text;
  std::vector<CasePart> parts;
  std::vector<std::string> expectations;
};

// The cases of every file of the folder, files in name order. With trimTexts, blank lines at the
// end of a text are dropped.
inline std::vector<DataCase> readDataCases(const std::filesystem::path& dir, bool trimTexts = false) {
  std::vector<DataCase> cases;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    int number = 0;
    std::vector<std::string> lines;
    std::string* target = nullptr;  // the text being read
    auto flush = [&] {
      if (trimTexts)
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
      if (target) {
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
        *target = text;
      }
      lines.clear();
      target = nullptr;
    };
    while (std::getline(in, line)) {
      ++number;
      if (line.rfind("=== ", 0) == 0) {
        flush();
        DataCase next;
        next.file = path.filename().string();
        next.line = number;
        std::istringstream header(line.substr(4));
        header >> next.kind;
        std::getline(header >> std::ws, next.title);
        cases.push_back(std::move(next));
        target = &cases.back().text;
      } else if (cases.empty()) {
        continue;
      } else if (line.rfind("+++ ", 0) == 0) {
        flush();
        std::istringstream header(line.substr(4));
        CasePart part;
        header >> part.marker;
        std::getline(header >> std::ws, part.argument);
        cases.back().parts.push_back(std::move(part));
        target = &cases.back().parts.back().text;
      } else if (line.rfind(">>> ", 0) == 0) {
        flush();
        cases.back().expectations.push_back(line.substr(4));
      } else if (target) {
        lines.push_back(line);
      }
    }
    flush();
  }
  return cases;
}

}  // namespace corvane::testing
