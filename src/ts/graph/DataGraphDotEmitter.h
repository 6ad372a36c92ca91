#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ts/printer/CorvTypeEmitter.h"
#include "utils/StringCodeWriter.h"

namespace corvane::ts {

class Edge;
class TypeGraph;
class TypeNode;

// The Graphviz text of a type graph, for debugging the checker: its nodes, its function sub-graphs
// one level deep as clusters, then every edge once (among its source's graph). Node ids are numbered
// in order of first mention within one printer, so two prints of one graph give the same text.
// Reads the graph only. One printing job, one thread.
class DataGraphDotEmitter {
 public:
  DataGraphDotEmitter();

  // The whole text, ending with a line feed.
  static std::string print(const TypeGraph& graph, std::string_view name);
  // Logs the text at debug level (logger "corvane.typecheck") when the system property
  // `type_check_debug` is set; never to standard output.
  static void debugLog(const TypeGraph& graph, std::string_view name);

  void printNodes(utils::StringCodeWriter& writer, const TypeGraph& graph);
  void printEdges(utils::StringCodeWriter& writer, const TypeGraph& graph);

  static std::string label(const TypeNode& node);
  // The printed type the edge carries (shortened past 40 characters), else its label.
  std::string label(const Edge& edge);

 private:
  std::uint64_t idOf(const TypeNode* node);

  CorvTypeEmitter emitter_;
  std::unordered_map<const TypeNode*, std::uint64_t> ids_;
};

}  // namespace corvane::ts
