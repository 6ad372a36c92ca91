#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Arena.h"
#include "parser/MessageCollector.h"
#include "parser/ast/AstNode.h"
#include "ts/graph/TypeNode.h"
#include "utils/AddressMap.h"

namespace corvane::ts {

class CorvTypeReferenceResolver;

// What settles a graph's nodes on demand (a graph whose propagation runs per request).
class TypeDemand {
 public:
  virtual ~TypeDemand() = default;
  // Makes the node's type final: the node and every node it depends on are resolved.
  virtual void settle(const TypeNode& node) = 0;
};

// The nodes of one document, module or function body typed for one call; the sub-graphs of the
// function bodies typed per argument-type tuple; the index from syntax node to node, built once
// under the graph's lock so that finished module graphs are searched by many threads. Nodes,
// edges, rules and the types the run makes live in the arena the graph shares with its sub-graphs.
class TypeGraph {
 public:
  // A body typed for one list of argument types. Its messages are null while it has none.
  struct FunctionSubGraphEntry {
    const parser::AstNode* function;
    Types parameterTypes;
    std::shared_ptr<TypeGraph> graph;  // null: removed (its place is kept)
    std::shared_ptr<parser::MessageCollector> messageCollector;
  };

  TypeGraph(std::vector<TypeNode*> nodes, TypeGraph* parentGraph, std::shared_ptr<core::Arena> arena,
            std::shared_ptr<CorvTypeReferenceResolver> typeResolver);
  TypeGraph(const TypeGraph&) = delete;
  TypeGraph& operator=(const TypeGraph&) = delete;
  ~TypeGraph();

  const std::vector<TypeNode*>& nodes() const noexcept { return nodes_; }
  TypeGraph* parentGraph() const noexcept { return parentGraph_; }
  core::Arena& arena() const noexcept { return *arena_; }
  const std::shared_ptr<core::Arena>& sharedArena() const noexcept { return arena_; }
  CorvTypeReferenceResolver* typeResolver() const noexcept { return typeResolver_.get(); }
  // Keeps what the graph's types point into alive (the module graphs it links against).
  void retain(std::shared_ptr<const void> owner) { retained_.push_back(std::move(owner)); }

  // This graph's node of the syntax node (the last made for it), else the parents'. In a graph
  // resolved on demand the node found is settled first.
  TypeNode* findLocalNode(const parser::AstNode* node) const;
  // Resolution on demand: the graph's nodes are resolved when first found (or settled), each with
  // what it depends on, instead of all at once.
  void resolveOnDemand(std::unique_ptr<TypeDemand> demand) { demand_ = std::move(demand); }
  // Makes a node of this graph final (nothing to do unless the graph is resolved on demand).
  void settle(const TypeNode& node) const {
    if (demand_) demand_->settle(node);
  }
  // The same, else a depth-first search of the sub-graphs in registration order.
  TypeNode* findNode(const parser::AstNode* node) const;

  // Whether `propagator` schedules this graph's nodes through their own field: the first to ask
  // does (a graph is driven by one propagator), any later one keeps its numbers aside.
  bool claimScheduling(const void* propagator) noexcept {
    if (!scheduler_) scheduler_ = propagator;
    return scheduler_ == propagator;
  }

  // Whether two argument-type lists denote the same call (structural, order-sensitive; type
  // parameters by name and both bounds).
  bool matches(const Types& stored, const Types& requested) const;
  // The graphs of the bodies typed per call, grouped by function in the order the functions were
  // first registered, each group in registration order.
  std::vector<TypeGraph*> subGraphs() const;
  std::vector<std::pair<TypeGraph*, std::string>> subGraphsWithLabel() const;
  void addFunctionSubGraph(const parser::AstNode* function, Types parameterTypes, std::shared_ptr<TypeGraph> graph,
                           std::shared_ptr<parser::MessageCollector> collector);
  // The function's first entry in registration order whose argument types match (null: none).
  FunctionSubGraphEntry* getFunctionSubGraph(const parser::AstNode* function, const Types& parameterTypes);
  void removeFunctionSubGraph(const parser::AstNode* function, const Types& parameterTypes);
  // The function literal whose body this graph types for one call (null: none, a unit's graph).
  const parser::AstNode* typedFunction() const noexcept { return typedFunction_; }

 private:
  using Index = utils::AddressMap<const parser::AstNode, TypeNode*>;
  const Index& index() const;

  std::vector<TypeNode*> nodes_;
  TypeGraph* parentGraph_;
  std::shared_ptr<core::Arena> arena_;
  std::shared_ptr<CorvTypeReferenceResolver> typeResolver_;
  std::vector<std::shared_ptr<const void>> retained_;
  // The bodies typed per call (a unit's root graph has them; made at the first).
  class FunctionBodies;
  std::unique_ptr<FunctionBodies> bodies_;
  const parser::AstNode* typedFunction_ = nullptr;
  const void* scheduler_ = nullptr;
  mutable std::mutex indexMutex_;
  mutable std::atomic<const Index*> index_{nullptr};
  mutable std::unique_ptr<Index> indexStorage_;
  // Last: released before the nodes and the arena it resolves.
  std::unique_ptr<TypeDemand> demand_;
};

}  // namespace corvane::ts
