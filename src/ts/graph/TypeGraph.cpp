#include "ts/graph/TypeGraph.h"

#include <algorithm>

#include "ts/CorvTypeTraverse.h"
#include "ts/ReferenceTypes.h"
#include "ts/TypeHelper.h"

namespace corvane::ts {

TypeGraph::TypeGraph(std::vector<TypeNode*> nodes, TypeGraph* parentGraph, std::shared_ptr<core::Arena> arena,
                     std::shared_ptr<CorvTypeReferenceResolver> typeResolver)
    : nodes_(std::move(nodes)), parentGraph_(parentGraph), arena_(std::move(arena)), typeResolver_(std::move(typeResolver)) {
  for (TypeNode* node : nodes_) node->withParent(this);
}

const TypeGraph::Index& TypeGraph::index() const {
  if (const Index* built = index_.load(std::memory_order_acquire)) return *built;
  std::lock_guard<std::mutex> lock(indexMutex_);
  if (const Index* built = index_.load(std::memory_order_relaxed)) return *built;
  auto index = std::make_unique<Index>();
  index->reserve(nodes_.size());
  for (TypeNode* node : nodes_) index->update(node->astNode(), node);  // the last one made wins
  indexStorage_ = std::move(index);
  index_.store(indexStorage_.get(), std::memory_order_release);
  return *indexStorage_;
}

TypeNode* TypeGraph::findLocalNode(const parser::AstNode* node) const {
  for (const TypeGraph* graph = this; graph; graph = graph->parentGraph_) {
    const Index& index = graph->index();
    if (TypeNode* const* found = index.get(node)) {
      graph->settle(**found);
      return *found;
    }
  }
  return nullptr;
}

TypeNode* TypeGraph::findNode(const parser::AstNode* node) const {
  if (TypeNode* found = findLocalNode(node)) return found;
  for (TypeGraph* sub : subGraphs()) {
    if (TypeNode* found = sub->findNode(node)) return found;
  }
  return nullptr;
}

bool TypeGraph::matches(const Types& stored, const Types& requested) const {
  if (stored.size() != requested.size()) return false;
  TypeHelper helper(*arena_);
  for (std::size_t i = 0; i < stored.size(); ++i) {
    auto guard = answeringGuard(true);
    if (!CorvTypeTraverse::equalsWith(*stored[i], *requested[i], guard, helper)) return false;
  }
  return true;
}

std::vector<TypeGraph*> TypeGraph::subGraphs() const {
  std::vector<TypeGraph*> graphs;
  for (const auto& entry : subGraphs_) {
    if (entry.graph) graphs.push_back(entry.graph.get());
  }
  return graphs;
}

std::vector<std::pair<TypeGraph*, std::string>> TypeGraph::subGraphsWithLabel() const {
  std::vector<std::pair<TypeGraph*, std::string>> graphs;
  for (const auto& entry : subGraphs_) {
    if (!entry.graph) continue;
    std::string label;
    for (std::size_t i = 0; i < entry.parameterTypes.size(); ++i) {
      if (i > 0) label += ",";
      label += entry.parameterTypes[i]->toString();
    }
    graphs.emplace_back(entry.graph.get(), std::move(label));
  }
  return graphs;
}

void TypeGraph::addFunctionSubGraph(const parser::AstNode* function, Types parameterTypes,
                                    std::shared_ptr<TypeGraph> graph,
                                    std::shared_ptr<parser::MessageCollector> collector) {
  if (subGraphs_.empty()) subGraphs_.reserve(8);
  // After the function's last entry (its group), else a group of its own at the end.
  auto at = subGraphs_.end();
  for (auto it = subGraphs_.begin(); it != subGraphs_.end(); ++it) {
    if (it->function == function) at = it + 1;
  }
  if (at != subGraphs_.begin() && (at - 1)->function == function && !(at - 1)->graph) {
    // The place kept for a function whose entries were all removed.
    *(at - 1) = FunctionSubGraphEntry{function, std::move(parameterTypes), std::move(graph), std::move(collector)};
    return;
  }
  subGraphs_.insert(at, FunctionSubGraphEntry{function, std::move(parameterTypes), std::move(graph), std::move(collector)});
}

TypeGraph::FunctionSubGraphEntry* TypeGraph::getFunctionSubGraph(const parser::AstNode* function,
                                                                 const Types& parameterTypes) {
  for (auto& entry : subGraphs_) {
    if (entry.function == function && entry.graph && matches(entry.parameterTypes, parameterTypes)) return &entry;
  }
  return nullptr;
}

void TypeGraph::removeFunctionSubGraph(const parser::AstNode* function, const Types& parameterTypes) {
  for (auto it = subGraphs_.begin(); it != subGraphs_.end(); ++it) {
    if (it->function != function || !it->graph || !matches(it->parameterTypes, parameterTypes)) continue;
    const bool alone = (it == subGraphs_.begin() || (it - 1)->function != function) &&
                       (it + 1 == subGraphs_.end() || (it + 1)->function != function);
    if (alone) {
      // The function keeps its place among the groups for a later entry.
      *it = FunctionSubGraphEntry{function, {}, nullptr, nullptr};
    } else {
      subGraphs_.erase(it);
    }
    return;
  }
}

}  // namespace corvane::ts
