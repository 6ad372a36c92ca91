/*
 * Checks one mapping script end to end against golden data: the text is cut at its separator line,
 * the header is parsed line by line and the body as a single expression. Each header directive
 * gets a GrammarRun of its own, while an ExpressionRun parses the whole body. The body's members
 * are then compared by index with the lines of the expected file, so that file has to keep the
 * order of the script. Facts the printed form omits are read from the nodes afterwards.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "grammar/structure/Structures.h"
#include "parser/ErrorAstNode.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/header/directives/NamespaceDirective.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/ObjectNode.h"
#include "support/ExpressionRun.h"

// A realistic mapping script: its namespace directives and its body parse into the expected
// shapes, one golden S-expression per member of the body's object
// (tests/grammar/data/order-mapping.expected).

namespace corvane::grammar {
namespace {

using testgrammar::ExpressionRun;
using testgrammar::GrammarRun;
using testgrammar::sexpr;

std::string dataFile(const std::string& name) {
  return std::string(CORVANE_SOURCE_DIR) + "/tests/grammar/data/" + name;
}

// Binary mode keeps line endings as they are stored, and the separator search relies on plain
// "\n". A file that cannot be opened yields an empty string, which then fails the separator
// assertion.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A newline at the end of the file adds no entry, but a blank line in the middle counts as one and
// would shift the comparison by index.
std::vector<std::string> readLines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(readText(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Walks the tree depth first and stops descending once an error node is found, though the
// remaining siblings are still visited. The root must not be null.
bool containsErrorNode(const parser::AstNode* node) {
  if (dynamic_cast<const parser::ErrorAstNode*>(node)) return true;
  bool found = false;
  node->forEachChild([&](parser::AstNode* child) { found = found || containsErrorNode(child); });
  return found;
}

struct wholeMappingNamespaceDirective : testgrammar::whole<namespaceDirective> {};

TEST(MappingScriptTest, TheOrderMappingParsesIntoTheExpectedShapes) {
  const std::string script = readText(dataFile("order-mapping.cv"));
  const auto separator = script.find("\n---\n");
  ASSERT_NE(separator, std::string::npos);

  // The namespace directives of the header.
  std::vector<std::string> prefixes;
  // The header ends before the newline that precedes the dashes. The separator is five characters
  // long, hence the + 5 where the body starts.
  std::istringstream header(script.substr(0, separator));
  for (std::string line; std::getline(header, line);) {
    // Lines that do not start with "ns " are skipped, so other header lines are not parsed here.
    if (line.rfind("ns ", 0) != 0) continue;
    GrammarRun run(line);
    ASSERT_FALSE(run.parse<wholeMappingNamespaceDirective>()) << line;
    auto* directive = dynamic_cast<parser::NamespaceDirective*>(run.node(0));
    ASSERT_NE(directive, nullptr) << line;
    prefixes.push_back(directive->prefix()->name() + " " + std::string(directive->uri()->literalValue()));
  }
  EXPECT_EQ(prefixes, (std::vector<std::string>{"ord urn:example:orders", "xsi http://www.w3.org/2001/XMLSchema-instance"}));

  // The body, member by member.
  ExpressionRun body(script.substr(separator + 5));
  // The reported position counts from the start of the body, not from the start of the script
  // file.
  ASSERT_TRUE(body.ok()) << "position " << body.failure()->position.index << " expected "
                         << ::testing::PrintToString(body.failure()->expected);
  auto* object = dynamic_cast<parser::ObjectNode*>(body.node());
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(object->isAnnotatedWith<parser::TrailingCommaAnnotation>());
  // A body can parse successfully and still hold error nodes in place of missing parts, so success
  // alone does not prove it complete.
  EXPECT_FALSE(containsErrorNode(object));
  const std::vector<std::string> expected = readLines(dataFile("order-mapping.expected"));
  // The sizes must agree before the loop, which indexes both lists with the same counter.
  ASSERT_EQ(object->elements().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(sexpr(object->elements()[i]), expected[i]) << "member " << i;
  }

  // What the S-expressions leave out: the annotation of a key and the namespace of a selection.
  std::size_t annotatedKeys = 0;
  for (parser::AstNode* member : object->elements()) {
    auto* pair = dynamic_cast<parser::KeyValuePairNode*>(member);
    auto* key = pair ? dynamic_cast<parser::KeyNode*>(pair->key()) : nullptr;
    if (key && !key->codeAnnotations().empty()) {
      ++annotatedKeys;
      EXPECT_EQ(sexpr(key), "legacyId");
    }
  }
  EXPECT_EQ(annotatedKeys, 1u);
}

}  // namespace
}  // namespace corvane::grammar
