/*
 * Compares the DOT text printed for type graphs with whole expected strings, so node numbers, edge
 * order, spacing and quoting are all fixed here. Checked takes a script through scoping and the
 * type-checking phase and keeps the resulting graph, which the tests then hand to
 * DataGraphDotEmitter::print. One test also types a function body by hand to obtain a subgraph.
 * The last one replaces the process-wide log sink, log level and a system property, and must put
 * them back before it checks what was logged.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "core/SystemProperties.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/functions/FunctionNode.h"
#include "support/ScopeEngine.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/graph/DataGraphDotEmitter.h"
#include "ts/graph/TypeCheckingPhase.h"
#include "ts/graph/TypeGraphBuilder.h"

namespace corvane::ts {
namespace {

using scope::testing::ScopeEngine;

// Holds a type-checked script together with the engine and context it was made from. The member
// order matters: scoped is initialised from engine and context, so both must be declared before
// it.
struct Checked {
  ScopeEngine engine;
  parser::ParsingContext* context;
  parser::ScopeGraphResult scoped;
  std::shared_ptr<TypeGraph> graph;

  // The version line is added here, so a script starts directly with its directives, followed by
  // the separator and the body.
  explicit Checked(const std::string& script)
      : context(&engine.context()), scoped(engine.script("%cv 2.0\n" + script, context)) {
    // The phase is made through a shared pointer and is gone after this statement; the graph stays
    // alive through the shared pointer stored in the member.
    auto result = std::make_shared<TypeCheckingPhase>()->call(scoped, *context);
    graph = result.getResult().typeGraph();
  }
};

// With no nodes or edges, what remains is the fixed frame: the header, the node defaults and the
// empty label at the end.
TEST(DataGraphDotEmitterTest, AnEmptyGraphAndTheHeaderName) {
  auto arena = std::make_shared<core::Arena>();
  TypeGraph empty({}, nullptr, arena, nullptr);
  EXPECT_EQ(DataGraphDotEmitter::print(empty, "TypeCheckPre"),
            "digraph TypeCheckPre {\n  node [fixedsize=shape fontsize=10]\n  label=\"\";\n}\n");
  // The name is written without surrounding quotes, so it is altered to fit: the space in my
  // "graph" becomes an underscore and the double quotes become single ones, giving my_'graph'.
  EXPECT_EQ(DataGraphDotEmitter::print(empty, "my \"graph\""),
            "digraph my_'graph' {\n  node [fixedsize=shape fontsize=10]\n  label=\"\";\n}\n");
}

// Whole texts of real scripts' graphs after propagation.
TEST(DataGraphDotEmitterTest, TheGraphsOfScripts) {
  const std::string head = "digraph TypeCheckPost {\n  node [fixedsize=shape fontsize=10]\n";
  // Starts with the quote that closes the taillabel value, so an expected edge is its type text,
  // then this string, then an optional color and the closing bracket. The double space in the font
  // name is part of the expected output.
  const std::string attributes = "\" labeldistance=\"1\" fontname=\"times  italic\" fontsize = 10 ";
  struct Case {
    const char* script;
    std::string text;
  };
  // Nodes are numbered from 1, and edges are grouped by the number of their source; within a group
  // the targets need not ascend, as 5 -> 9, 5 -> 4, 5 -> 12 shows. In the length case, 38 digits
  // and two quotes make 40 characters and stay whole. With 39 digits the text has 41, so the quote
  // and 19 digits remain on the left, and 19 digits and the quote on the right. Node labels are
  // not shortened: the StringNode keeps its 39 digits.
  const Case cases[] = {
      // A value that does not fit its declared type: its edge is drawn red.
      {"var v: String = 1\n---\nv",
       head + "  1 [label=\"DocumentNode\"];\n  2 [label=\"NameIdentifier(v)\"];\n  3 [label=\"NumberNode(1)\"];\n"
              "  4 [label=\"VariableReferenceNode(v)\"];\n"
              "  2 -> 4[taillabel=\"String" + attributes + " ];\n"
              "  3 -> 2[taillabel=\"1" + attributes + "color=\"red\" ];\n"
              "  4 -> 1[taillabel=\"String" + attributes + " ];\n  label=\"\";\n}\n"},
      // Narrowing nodes of both branches (each branch's use narrowed), operator nodes typed as calls.
      {"var x: String | Number = 1\n---\nif (x is String) x else -x",
       head + "  1 [label=\"DocumentNode\"];\n"
              "  2 [label=\"NameIdentifier(x)\"];\n"
              "  3 [label=\"NumberNode(1)\"];\n"
              "  4 [label=\"IfNode\"];\n"
              "  5 [label=\"BinaryOpNode(is)\"];\n"
              "  6 [label=\"VariableReferenceNode(x)\"];\n"
              "  7 [label=\"TypeReferenceNode\"];\n"
              "  8 [label=\"VariableReferenceNode(x)\"];\n"
              "  9 [label=\"Retyper(x, true)\"];\n"
              "  10 [label=\"UnaryOpNode(-)\"];\n"
              "  11 [label=\"VariableReferenceNode(x)\"];\n"
              "  12 [label=\"Retyper(x, false)\"];\n"
              "  2 -> 6[taillabel=\"String | Number" + attributes + " ];\n"
              "  2 -> 9[taillabel=\"String | Number" + attributes + " ];\n"
              "  2 -> 12[taillabel=\"String | Number" + attributes + " ];\n"
              "  3 -> 2[taillabel=\"1" + attributes + " ];\n"
              "  4 -> 1[taillabel=\"String | Number" + attributes + " ];\n"
              "  5 -> 9[taillabel=\"Boolean" + attributes + " ];\n"
              "  5 -> 4[taillabel=\"Boolean" + attributes + " ];\n"
              "  5 -> 12[taillabel=\"Boolean" + attributes + " ];\n"
              "  6 -> 5[taillabel=\"String | Number" + attributes + " ];\n"
              "  7 -> 5[taillabel=\"Type<String>" + attributes + " ];\n"
              "  8 -> 4[taillabel=\"String" + attributes + " ];\n"
              "  9 -> 8[taillabel=\"String" + attributes + " ];\n"
              "  10 -> 4[taillabel=\"Number" + attributes + " ];\n"
              "  11 -> 10[taillabel=\"Number" + attributes + " ];\n"
              "  12 -> 11[taillabel=\"Number" + attributes + " ];\n"
              "  label=\"\";\n"
              "}\n"},
      // A double quote in a literal becomes a single one.
      {"var s = \"a\\\"b\"\n---\ns",
       head + "  1 [label=\"DocumentNode\"];\n"
              "  2 [label=\"NameIdentifier(s)\"];\n"
              "  3 [label=\"StringNode(a\\'b)\"];\n"
              "  4 [label=\"VariableReferenceNode(s)\"];\n"
              "  2 -> 4[taillabel=\"'a\\\\\\'b'" + attributes + " ];\n"
              "  3 -> 2[taillabel=\"'a\\\\\\'b'" + attributes + " ];\n"
              "  4 -> 1[taillabel=\"'a\\\\\\'b'" + attributes + " ];\n"
              "  label=\"\";\n"
              "}\n"},
      // A printed type of 40 characters stays whole; one of 41 keeps its first and last 20.
      {"var forty = \"12345678901234567890123456789012345678\"\n"
       "var more = \"123456789012345678901234567890123456789\"\n---\n1",
       head + "  1 [label=\"DocumentNode\"];\n"
              "  2 [label=\"NameIdentifier(forty)\"];\n"
              "  3 [label=\"StringNode(12345678901234567890123456789012345678)\"];\n"
              "  4 [label=\"NameIdentifier(more)\"];\n"
              "  5 [label=\"StringNode(123456789012345678901234567890123456789)\"];\n"
              "  6 [label=\"NumberNode(1)\"];\n"
              "  3 -> 2[taillabel=\"'12345678901234567890123456789012345678'" + attributes + " ];\n"
              "  5 -> 4[taillabel=\"'1234567890123456789...1234567890123456789'" + attributes + " ];\n"
              "  6 -> 1[taillabel=\"1" + attributes + " ];\n"
              "  label=\"\";\n"
              "}\n"},
  };
  for (const auto& c : cases) {
    Checked checked(c.script);
    // Stops before print dereferences a null graph, and names the script that failed to produce
    // one.
    ASSERT_TRUE(checked.graph) << c.script;
    EXPECT_EQ(DataGraphDotEmitter::print(*checked.graph, "TypeCheckPost"), c.text) << c.script;
  }
}

// A function body typed for one call is a cluster; its edges come before the root graph's.
TEST(DataGraphDotEmitterTest, FunctionSubGraphsAreClusters) {
  // The parameter has no declared type and the script never calls id, so the check alone leaves
  // the function as (x) -> ? with no typed body.
  Checked checked("fun id(x) = x\n---\n1");
  // The function's AST node is needed to ask for its return type directly, in place of a call in
  // the script.
  auto literal = parser::AstNodeHelper::collectChildrenWith<parser::FunctionNode>(checked.scoped.astNode());
  CorvTypeResolutionContext resolution(*checked.graph, *checked.context);
  // The resolution below needs an executor for the root graph and scope; it is opened here without
  // being run and closed by endContext.
  resolution.newExecutorWithContext(*checked.scoped.scope(), *checked.graph, *checked.context);
  // The literal type 1 is the argument for x. It flows from the parameter to its use and on to the
  // function node, hence the 1 on both edges inside the cluster.
  resolution.resolveFunctionReturnType(*literal.front(), {checked.graph->arena().make<NumberType>("1")}, nullptr,
                                       DefaultResolver::instance());
  resolution.endContext();
  const std::string attributes = "\" labeldistance=\"1\" fontname=\"times  italic\" fontsize = 10 ";
  // Numbering runs on from the root graph into the cluster: the root's nodes take 1 to 4 and the
  // body's 5 to 7. The function appears twice, as node 2 in the root graph and as node 7, where
  // the body's result arrives.
  EXPECT_EQ(DataGraphDotEmitter::print(*checked.graph, "TypeCheckPost"),
            "digraph TypeCheckPost {\n  node [fixedsize=shape fontsize=10]\n"
            "  1 [label=\"DocumentNode\"];\n  2 [label=\"FunctionNode\"];\n  3 [label=\"NameIdentifier(id)\"];\n"
            "  4 [label=\"NumberNode(1)\"];\n"
            "  subgraph cluster0 {\n    node [style=filled];\n    5 [label=\"NameIdentifier(x)\"];\n"
            "    6 [label=\"VariableReferenceNode(x)\"];\n    7 [label=\"FunctionNode\"];\n"
            "  label = \"1\";\n}\n"
            "  5 -> 6[taillabel=\"1" + attributes + " ];\n"
            "  6 -> 7[taillabel=\"1" + attributes + " ];\n"
            "  2 -> 3[taillabel=\"(x) -> ?" + attributes + " ];\n"
            "  4 -> 1[taillabel=\"1" + attributes + " ];\n"
            "  label=\"\";\n}\n");
}

// With `type_check_debug` set, the phase logs the text before and after propagation at debug level;
// nothing reaches standard output.
TEST(DataGraphDotEmitterTest, TheCheckLogsItsGraphAtDebugLevelOnly) {
  // Owns its strings, so the records can still be read after the sink call that delivered them has
  // returned.
  struct Logged {
    std::string logger;
    core::LogLevel level;
    std::string message;
  };
  std::vector<Logged> records;
  // The sink captures records by reference and is installed for the whole process, so the previous
  // one has to be back in place before this test's locals go away.
  core::LogSink previous = core::Logger::setSink([&](const core::LogRecord& record) {
    records.push_back({std::string(record.logger), record.level, std::string(record.message)});
  });
  core::Logger& logger = core::Logger::get("corvane.typecheck");
  // Remembered so that the logger can be returned to the level it had before the test.
  const core::LogLevel level = logger.level();
  logger.setLevel(core::LogLevel::Fine);
  // Has to be set before the script is checked, because the phase runs inside the constructor of
  // Checked.
  core::SystemProperties::set("type_check_debug", "true");
  ::testing::internal::CaptureStdout();
  { Checked checked("var v = 1\n---\nv"); }
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // The second check runs with the level still at Fine, so it shows that the property alone turns
  // the graph texts on.
  core::SystemProperties::remove("type_check_debug");
  { Checked quiet("var v = 1\n---\nv"); }
  // Restored ahead of the expectations: a failing ASSERT returns from the test at once and would
  // otherwise leave a sink that refers to a destroyed vector.
  logger.setLevel(level);
  core::Logger::setSink(previous);

  EXPECT_EQ(printed, "");
  // One text from before and one from after propagation, both from the first check; a third record
  // would mean that the quiet check logged too. The accesses by index below depend on this count.
  ASSERT_EQ(records.size(), 2u);
  for (const auto& record : records) {
    EXPECT_EQ(record.logger, "corvane.typecheck");
    EXPECT_EQ(record.level, core::LogLevel::Fine);
  }
  EXPECT_TRUE(records[0].message.starts_with("digraph TypeCheckPre {\n"));
  EXPECT_TRUE(records[1].message.starts_with("digraph TypeCheckPost {\n"));
  // Before propagation no edge carries a type.
  EXPECT_NE(records[0].message.find("taillabel=\"Not Defined\""), std::string::npos);
  // Here npos is the wanted answer: after propagation, each edge of this small script has a type.
  EXPECT_EQ(records[1].message.find("taillabel=\"Not Defined\""), std::string::npos);
}

}  // namespace
}  // namespace corvane::ts
