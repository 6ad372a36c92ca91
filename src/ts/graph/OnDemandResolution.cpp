/*
 * Runs type propagation over a graph in portions. Construction numbers the nodes and notes which
 * are ready; a request for a node not yet admitted adds it and its sources, queues what can start
 * and runs the propagator, which this object gates. Admission flags, held nodes and a failure
 * carry over between requests.
 */
#include "ts/graph/OnDemandResolution.h"

#include <algorithm>

#include "parser/phase/listener/ParsingNotificationManager.h"

namespace corvane::ts {

OnDemandResolution::OnDemandResolution(TypeGraph& graph, const scope::ScopesNavigator& scopes,
                                       parser::ParsingContext& context, bool trustDeclaredSignatures)
    : graph_(graph), resolution_(std::make_unique<CorvTypeResolutionContext>(graph, context)) {
  resolution_->trustDeclaredSignatures(trustDeclaredSignatures);
  propagator_ = &resolution_->newExecutorWithContext(scopes, graph, context);
  propagator_->gateWith(this);
  const std::vector<TypeNode*>& nodes = graph.nodes();
  positions_.reserve(nodes.size());
  admitted_.assign(nodes.size(), 0);
  readyAtStart_.resize(nodes.size());
  for (std::uint32_t i = 0; i < nodes.size(); ++i) {
    positions_.update(nodes[i], i);
    // Recorded before any propagation, since later runs can change the answer.
    readyAtStart_[i] = nodes[i]->allDependenciesResolved() ? 1 : 0;
  }
}

OnDemandResolution::~OnDemandResolution() = default;

bool OnDemandResolution::admits(const TypeNode& node) const {
  const std::uint32_t* at = positions_.get(&node);
  // A node without a position passes the gate: no request could admit it later.
  return !at || admitted_[*at];
}

void OnDemandResolution::hold(TypeNode& node) { held_.push_back(&node); }

void OnDemandResolution::settle(const TypeNode& node) {
  // The mutex is not recursive, so a look-up from the propagation itself must leave before
  // locking. Relaxed order suffices because a thread only has to recognise its own id.
  if (running_.load(std::memory_order_relaxed) == std::this_thread::get_id()) return;
  std::lock_guard lock(mutex_);
  if (failure_) std::rethrow_exception(failure_);
  const std::uint32_t* at = positions_.get(&node);
  if (!at || admitted_[*at]) return;
  struct Running {
    std::atomic<std::thread::id>& owner;
    explicit Running(std::atomic<std::thread::id>& o) : owner(o) { owner.store(std::this_thread::get_id()); }
    ~Running() { owner.store(std::thread::id()); }
  } running(running_);
  parser::QuietProgressScope quiet;
  try {
    const std::vector<TypeNode*>& nodes = graph_.nodes();
    std::vector<std::uint32_t> added{*at};
    admitted_[*at] = 1;
    // The list grows while it is walked. Flags are set before a node is added, so cycles end: if A
    // feeds B and B feeds C, asking for C gives C, B, A.
    for (std::size_t next = 0; next < added.size(); ++next) {
      for (const Edge* edge : nodes[added[next]]->incomingEdges()) {
        const std::uint32_t* source = positions_.get(edge->source());
        if (!source || admitted_[*source]) continue;
        admitted_[*source] = 1;
        added.push_back(*source);
      }
    }
    std::sort(added.begin(), added.end());
    for (std::uint32_t position : added) {
      TypeNode* admittedNode = nodes[position];
      if (readyAtStart_[position]) {
        propagator_->scheduleNode(admittedNode);
        continue;
      }
      for (Edge* edge : admittedNode->incomingEdges()) {
        if (!edge->crossGraphEdge()) continue;
        std::vector<TypeNode*> stack;
        propagator_->scheduleDependencies(edge, stack);
      }
    }
    std::vector<TypeNode*> held;
    // Swapped out first, so that nodes still waiting can go back into the member during the loop.
    held.swap(held_);
    for (TypeNode* waiting : held) {
      if (admits(*waiting)) {
        propagator_->scheduleNode(waiting);
      } else {
        held_.push_back(waiting);
      }
    }
    propagator_->start();
  } catch (...) {
    // The admission flags stay set, so without the kept failure a repeated request would return as
    // if the node were resolved.
    failure_ = std::current_exception();
    throw;
  }
}

}  // namespace corvane::ts
