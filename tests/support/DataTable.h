#pragma once

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::testing {

// One row of a tab-separated data file, with its line number for failure messages.
struct DataRow {
  int line = 0;
  std::vector<std::string> fields;
};

// Reads a tab-separated file of test data given relative to the source tree; lines starting
// with '#' are comments. Fails the caller with an exception when the file is missing.
inline std::vector<DataRow> readDataTable(const std::string& relativePath) {
  const std::string path = std::string(CORVANE_SOURCE_DIR) + "/" + relativePath;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<DataRow> rows;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    DataRow row{number, {}};
    std::size_t start = 0;
    while (true) {
      const std::size_t tab = line.find('\t', start);
      row.fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace corvane::testing
