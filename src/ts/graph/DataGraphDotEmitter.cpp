/*
 * Turns a type graph into Graphviz text. A print first declares the nodes of the graph and of its
 * labelled sub-graphs, then writes the edges; one id map serves both passes and ties an edge's
 * ends to the declared nodes. A node's label comes from its retyper or syntax node, an edge's from
 * the type it carries. Texts placed between quotes pass through one cleaning step first.
 */
#include "ts/graph/DataGraphDotEmitter.h"

#include <algorithm>

#include "core/Casting.h"
#include "core/Logger.h"
#include "core/SystemProperties.h"
#include "core/Utf.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "ts/graph/CorvTypeResolver.h"
#include "ts/graph/TypeGraph.h"
#include "ts/graph/TypeNode.h"

namespace corvane::ts {

namespace {

constexpr std::size_t kLabelLength = 40;
constexpr std::size_t kLabelEnds = 20;

// Double quotes would end the attribute early.
std::string cleaned(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '"', '\'');
  return out;
}

CorvTypeEmitterConfig edgeTypeConfig() {
  CorvTypeEmitterConfig config;
  config.prettyPrint = false;
  config.nameOnly = true;
  config.skipMetadataConstraints = true;
  config.emptyObjectWithText = false;
  config.useLiteralType = true;
  config.skipRecursive = false;
  config.simplifyTypes = false;
  config.printTypeBounds = false;
  config.printFunctionConstrains = false;
  config.printTypeParamInstanceId = true;
  config.printVariableConstrains = true;
  config.skipCorvTypeMetadata = true;
  config.followReference = true;
  return config;
}

// The first and last 20 characters (UTF-16 units) of a text longer than 40.
std::string shortened(const std::string& text) {
  std::u16string units = core::toUtf16(text);
  // A text of 40 units is returned whole; one of 41 loses just its middle unit and comes out at 43
  // with the dots.
  if (units.size() <= kLabelLength) return text;
  return core::toUtf8(units.substr(0, kLabelEnds)) + "..." + core::toUtf8(units.substr(units.size() - kLabelEnds));
}

}  // namespace

DataGraphDotEmitter::DataGraphDotEmitter() : emitter_(edgeTypeConfig()) {}

std::uint64_t DataGraphDotEmitter::idOf(const TypeNode* node) {
  // For a known node emplace changes nothing and returns the stored id; the size plus one counts
  // for a new node alone, so the first gets 1 and the second 2.
  return ids_.emplace(node, ids_.size() + 1).first->second;
}

std::string DataGraphDotEmitter::print(const TypeGraph& graph, std::string_view name) {
  // A fresh emitter starts the ids at 1, whatever was printed before.
  DataGraphDotEmitter emitter;
  utils::StringCodeWriter writer(2);
  std::string header = cleaned(name);
  // The graph's name is written without quotes, where a space would end it: "my graph" becomes
  // my_graph.
  std::replace(header.begin(), header.end(), ' ', '_');
  writer.print("digraph " + header + " {").println();
  writer.print("  node [fixedsize=shape fontsize=10]").println();
  writer.indent();
  emitter.printNodes(writer, graph);
  const auto subGraphs = graph.subGraphsWithLabel();
  for (std::size_t i = 0; i < subGraphs.size(); ++i) {
    // Graphviz draws a box around a sub-graph whose name starts with "cluster"; the index keeps
    // the names distinct.
    writer.print("subgraph cluster" + std::to_string(i) + " {").println();
    writer.indent();
    writer.print("node [style=filled];").println();
    emitter.printNodes(writer, *subGraphs[i].first);
    writer.dedent();
    writer.print("label = \"" + cleaned(subGraphs[i].second) + "\";").println();
    writer.dedent();
    writer.print("}").println();
    // The brace was written one level further out than the graph's body; this restores the depth
    // for the next cluster and the edges.
    writer.indent();
  }
  // Edges come after the node lists, so ids follow the order of those lists. An end that no list
  // held gets its id here, and Graphviz shows that bare id as its label.
  for (const auto& [sub, label] : subGraphs) emitter.printEdges(writer, *sub);
  emitter.printEdges(writer, graph);
  writer.print("label=\"\";").println();
  writer.dedent();
  writer.print("}").println();
  return writer.toString();
}

void DataGraphDotEmitter::debugLog(const TypeGraph& graph, std::string_view name) {
  // Both tests come before the print, so the graph is not walked when nothing would be logged.
  if (!core::SystemProperties::get("type_check_debug")) return;
  const core::Logger& logger = core::Logger::get("corvane.typecheck");
  if (!logger.isLoggable(core::LogLevel::Fine)) return;
  logger.fine(print(graph, name));
}

void DataGraphDotEmitter::printNodes(utils::StringCodeWriter& writer, const TypeGraph& graph) {
  for (const TypeNode* node : graph.nodes()) {
    writer.print(std::to_string(idOf(node)) + " [label=\"" + cleaned(label(*node)) + "\"];").println();
  }
}

void DataGraphDotEmitter::printEdges(utils::StringCodeWriter& writer, const TypeGraph& graph) {
  for (const TypeNode* node : graph.nodes()) {
    for (const Edge* edge : node->outgoingEdges()) {
      // The attribute list stays open and ends in a blank, so that the colour can still follow
      // before the bracket closes.
      std::string line = std::to_string(idOf(edge->source())) + " -> " + std::to_string(idOf(edge->target())) +
                         "[taillabel=\"" + cleaned(label(*edge)) +
                         "\" labeldistance=\"1\" fontname=\"times  italic\" fontsize = 10 ";
      if (edge->inError()) line += "color=\"red\"";
      writer.print(line + " ];").println();
    }
  }
}

std::string DataGraphDotEmitter::label(const TypeNode& node) {
  // Asked before the syntax node, so the label shows name and branch, as in Retyper(x, true);
  // without a referenced node the name stays empty.
  if (const auto* retyper = node.resolver().asRetyper()) {
    const parser::NameIdentifier* name = retyper->reference().referencedNode();
    return "Retyper(" + (name ? name->name() : std::string()) + ", " + (retyper->branch() ? "true" : "false") + ")";
  }
  const parser::AstNode* ast = node.astNode();
  if (!ast) return "Not Defined";
  const std::string className = ast->productPrefix();
  // The first matching test decides; a node that matches none shows its product prefix alone.
  if (const auto* binary = core::dynCast<parser::BinaryOpNode>(ast)) {
    return className + "(" + std::string(binary->opId().name()) + ")";
  }
  if (const auto* unary = core::dynCast<parser::UnaryOpNode>(ast)) {
    return className + "(" + std::string(unary->opId().name()) + ")";
  }
  if (const auto* name = core::dynCast<parser::NameIdentifier>(ast)) return "NameIdentifier(" + name->name() + ")";
  if (auto literal = parser::literalValueOf(ast)) return className + "(" + std::string(*literal) + ")";
  if (const auto* reference = core::dynCast<parser::VariableReferenceNode>(ast)) {
    return "VariableReferenceNode(" + reference->variable()->name() + ")";
  }
  return className;
}

std::string DataGraphDotEmitter::label(const Edge& edge) {
  // A type on the edge wins over the edge's label, which is printed unshortened.
  if (edge.incomingTypeDefined()) return shortened(emitter_.toString(*edge.incomingType(), false));
  if (const auto& named = edge.label()) return "[Some(" + named->toString() + ")]";
  return "Not Defined";
}

}  // namespace corvane::ts
