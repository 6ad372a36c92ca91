#include "utils/WaitForGraph.h"

namespace corvane::utils {

WaitForGraph& WaitForGraph::instance() {
  static auto* graph = new WaitForGraph();  // never destroyed: threads may still register at exit
  return *graph;
}

bool WaitForGraph::startWaiting(const void* resource, bool reentrant) {
  const std::thread::id me = std::this_thread::get_id();
  std::lock_guard guard(mutex_);
  auto held = holders_.find(resource);
  if (held != holders_.end() && held->second.thread == me) return reentrant;
  // Each resource has one holder and each thread waits for at most one resource, so the chain
  // from the resource is a path; it is at most as long as there are waiting threads.
  const void* current = resource;
  for (std::size_t steps = 0; steps <= waiting_.size(); ++steps) {
    auto holder = holders_.find(current);
    if (holder == holders_.end()) break;
    if (holder->second.thread == me) return false;
    auto next = waiting_.find(holder->second.thread);
    if (next == waiting_.end()) break;
    current = next->second;
  }
  waiting_[me] = resource;
  return true;
}

void WaitForGraph::stopWaiting() {
  std::lock_guard guard(mutex_);
  waiting_.erase(std::this_thread::get_id());
}

void WaitForGraph::acquired(const void* resource) {
  const std::thread::id me = std::this_thread::get_id();
  std::lock_guard guard(mutex_);
  waiting_.erase(me);
  Holder& holder = holders_[resource];
  holder.thread = me;
  ++holder.count;
}

void WaitForGraph::released(const void* resource) {
  std::lock_guard guard(mutex_);
  auto holder = holders_.find(resource);
  if (holder != holders_.end() && --holder->second.count == 0) holders_.erase(holder);
}

std::size_t WaitForGraph::entries() const {
  std::lock_guard guard(mutex_);
  return holders_.size() + waiting_.size();
}

}  // namespace corvane::utils
