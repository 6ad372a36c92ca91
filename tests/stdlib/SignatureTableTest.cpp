// The modules' declarations against the table of the reference's signatures
// (tests/stdlib/data/signatures.tsv, written by scripts/extract-stdlib-signatures.py): every
// public declaration of a module is a row of the table and every row a declaration, overloads in
// the same order, with the same type parameters, parameters (annotations, names, types and
// defaults), result, native name, value and annotations. Texts are compared without blanks.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "stdlib/StandardModules.h"
#include "support/DocumentRun.h"

namespace corvane::stdlibtest {
namespace {

// Keeps empty parts: "a;;b" split on ";" gives "a", "" and "b". Empty text gives no parts rather
// than one empty part, so an empty table cell means no parameters or no annotations. The separator
// must not be empty, or start would never advance and the loop would not end.
std::vector<std::string> splitOn(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size()) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

struct TableRow {
  std::string module;
  Declaration declaration;
};

// Reads one row from each data line, its cells divided by tabs: module, kind, name, type
// parameters, parameters, result, native name, value and annotations.
std::vector<TableRow> signatureTable() {
  std::vector<TableRow> rows;
  for (const std::string& line : dataLines("signatures.tsv")) {
    std::vector<std::string> cells = splitOn(line, "\t");
    // A line with fewer cells is filled up with empty strings, so the indexes up to 8 below are
    // valid.
    cells.resize(9);
    Declaration d;
    d.kind = cells[1];
    d.name = cells[2];
    d.typeParameters = cells[3];
    // A cell can hold several parameters, divided by " ; " with its blanks. The semicolon alone
    // does not divide them.
    d.parameters = splitOn(cells[4], " ; ");
    d.result = cells[5];
    d.native = cells[6];
    d.value = cells[7];
    d.annotations = splitOn(cells[8], " ; ");
    rows.push_back({cells[0], std::move(d)});
  }
  return rows;
}

using Overloads = std::map<std::string, std::vector<Declaration>>;  // by kind and name, in order

// The kind is part of the key, as in "fun map", so a type and a function of the same name stay
// apart. Appending keeps the order of the overloads, which are later compared by position.
void addOverload(Overloads& overloads, Declaration d) {
  // The key is built before d is moved from.
  const std::string key = d.kind + " " + d.name;
  overloads[key].push_back(std::move(d));
}

// Sorting makes the order of the annotations irrelevant, while a repeated one still counts.
std::vector<std::string> comparableSet(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const std::string& text : texts) out.push_back(comparable(text));
  std::sort(out.begin(), out.end());
  return out;
}

// The differences of one declaration from its row, as "field: source | table".
std::vector<std::string> differencesOf(const Declaration& source, const Declaration& row) {
  std::vector<std::string> found;
  // Compares the normalised texts but reports the original ones, which are easier to find in the
  // source and the table.
  const auto compare = [&](const char* field, const std::string& a, const std::string& b) {
    if (comparable(a) != comparable(b)) found.push_back(std::string(field) + ": " + a + " | " + b);
  };
  compare("type parameters", source.typeParameters, row.typeParameters);
  // With unequal counts the index loop could run past the shorter list, so just the two counts are
  // reported.
  if (source.parameters.size() != row.parameters.size()) {
    found.push_back("parameters: " + std::to_string(source.parameters.size()) + " | " +
                    std::to_string(row.parameters.size()));
  } else {
    for (std::size_t i = 0; i < source.parameters.size(); ++i) {
      compare("parameter", source.parameters[i], row.parameters[i]);
    }
  }
  compare("result", source.result, row.result);
  compare("native", source.native, row.native);
  compare("value", source.value, row.value);
  if (comparableSet(source.annotations) != comparableSet(row.annotations)) {
    found.push_back("annotations: " + ::testing::PrintToString(source.annotations) + " | " +
                    ::testing::PrintToString(row.annotations));
  }
  return found;
}

TEST(SignatureTableTest, EveryModuleDeclaresWhatTheTableLists) {
  std::map<std::string, Overloads> table;
  for (TableRow& row : signatureTable()) addOverload(table[row.module], std::move(row.declaration));
  std::vector<std::string> tabled;
  for (const auto& [module, overloads] : table) tabled.push_back(module);
  // The keys of a std::map come out sorted, so the module list has to be sorted before the two can
  // be compared.
  std::vector<std::string> modules = standardModules();
  std::sort(modules.begin(), modules.end());
  EXPECT_EQ(tabled, modules);

  for (const std::string& module : standardModules()) {
    SCOPED_TRACE(module);
    testgrammar::DocumentRun run(moduleText(module), grammar::DocumentKind::Module, false);
    ASSERT_TRUE(run.ok());
    Overloads declared;
    // The returned vector lives until the loop ends, so its elements can be moved out.
    for (Declaration& d : declarationsOf(*run.root(), module)) {
      if (!d.isPrivate) addOverload(declared, std::move(d));
    }
    // A module without rows gets an empty map here, and its public declarations are then reported
    // as not in the table.
    const Overloads& expected = table[module];
    for (const auto& [key, rows] : expected) {
      auto found = declared.find(key);
      if (found == declared.end()) {
        ADD_FAILURE() << "not declared: " << key;
        continue;
      }
      if (found->second.size() != rows.size()) {
        ADD_FAILURE() << key << ": " << found->second.size() << " overloads, the table has " << rows.size();
        // Overloads are paired by position, so unequal counts leave nothing meaningful to compare.
        continue;
      }
      for (std::size_t i = 0; i < rows.size(); ++i) {
        for (const std::string& difference : differencesOf(found->second[i], rows[i])) {
          ADD_FAILURE() << key << " #" << i + 1 << " " << difference;
        }
      }
    }
    for (const auto& [key, declarations] : declared) {
      if (!expected.contains(key)) ADD_FAILURE() << "not in the table: " << key;
    }
  }
}

// The table's texts are the reference's; the comparison ignores blanks and the kind of quote only.
TEST(SignatureTableTest, ComparableTextsIgnoreBlanksAndQuoteKindsOnly) {
  EXPECT_EQ(comparable("{ _ ?: String }"), comparable("{_?: String}"));
  EXPECT_EQ(comparable("{ 'type': String }"), comparable("{\"type\": String}"));
  // A blank inside quotes is part of the value, so a default of one blank differs from the empty
  // text.
  EXPECT_NE(comparable("padText: String = \" \""), comparable("padText: String = \"\""));
  EXPECT_NE(comparable("Array<S | T>"), comparable("Array<S & T>"));
}

}  // namespace
}  // namespace corvane::stdlibtest
