#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/graph/TypeGraph.h"
#include "utils/AddressMap.h"

namespace corvane::ts {

// Resolves a finished module graph per request: settling a node admits it and every node it
// depends on (over incoming edges, transitively) and runs the one propagator of the graph until
// its queue is empty. Nodes the propagation reaches outside the admitted set are held and queued
// when a later request admits them; nodes ready at the start are queued in graph order, as a whole
// run does. Requests from other threads take the lock; the propagation's own look-ups (the thread
// that runs it) pass. Progress notifications are quiet meanwhile, so a request's time limit does not
// leave the shared graph half resolved; a failure is kept and rethrown to every later request.
class OnDemandResolution final : public TypeDemand, private CorvTypePropagator::Gate {
 public:
  OnDemandResolution(TypeGraph& graph, const scope::ScopesNavigator& scopes, parser::ParsingContext& context,
                     bool trustDeclaredSignatures);
  ~OnDemandResolution() override;

  void settle(const TypeNode& node) override;

 private:
  bool admits(const TypeNode& node) const override;
  void hold(TypeNode& node) override;

  TypeGraph& graph_;
  std::unique_ptr<CorvTypeResolutionContext> resolution_;
  CorvTypePropagator* propagator_ = nullptr;
  utils::AddressMap<const TypeNode, std::uint32_t> positions_;
  std::vector<std::uint8_t> admitted_;
  std::vector<std::uint8_t> readyAtStart_;
  std::vector<TypeNode*> held_;
  std::mutex mutex_;
  std::atomic<std::thread::id> running_{};
  std::exception_ptr failure_;
};

}  // namespace corvane::ts
