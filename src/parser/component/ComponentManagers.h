#pragma once

// The managers that load and merge components: DefaultComponentManager reads one descriptor
// loader once (a failure is kept and reported again, the files are not read again);
// CompositeComponentManager merges managers, earlier ones winning; ParentFirstComponentManager
// lets a child add only components that clash with nothing of the parent. States are built once
// under the manager's lock and published for lock-free reads.

#include <atomic>
#include <exception>
#include <map>
#include <memory>
#include <mutex>

#include "parser/component/ComponentDescriptorLoader.h"
#include "parser/component/ComponentManager.h"

namespace corvane::parser {

struct ComponentState {
  std::vector<ComponentDescriptor> items;
  std::map<std::string, std::size_t> resources;  // module name -> index into items
  std::optional<ComponentDescriptor> owner(const std::string& resource) const;
};

namespace detail {
// A state built once: a failed build is kept and thrown again on every later call.
class OnceState {
 public:
  template <class Build>
  const ComponentState& get(Build&& build) const {
    if (const ComponentState* ready = state_.load(std::memory_order_acquire)) return *ready;
    std::lock_guard guard(mutex_);
    if (failure_) std::rethrow_exception(failure_);
    if (!owned_) {
      try {
        owned_ = std::make_unique<ComponentState>(build());
      } catch (...) {
        failure_ = std::current_exception();
        throw;
      }
      state_.store(owned_.get(), std::memory_order_release);
    }
    return *owned_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::unique_ptr<ComponentState> owned_;
  mutable std::atomic<const ComponentState*> state_{nullptr};
  mutable std::exception_ptr failure_;
};
}  // namespace detail

class DefaultComponentManager final : public ComponentManager {
 public:
  explicit DefaultComponentManager(std::shared_ptr<const ComponentDescriptorLoader> loader)
      : loader_(std::move(loader)) {}
  std::optional<ComponentDescriptor> byResource(const std::string& resource) const override;
  std::vector<ComponentDescriptor> getComponents() const override;
  const ComponentState& ensureState() const;

 private:
  std::shared_ptr<const ComponentDescriptorLoader> loader_;
  detail::OnceState state_;
};

class CompositeComponentManager final : public ComponentManager {
 public:
  explicit CompositeComponentManager(std::vector<ComponentManagerRef> managers) : managers_(std::move(managers)) {}
  std::optional<ComponentDescriptor> byResource(const std::string& resource) const override;
  std::vector<ComponentDescriptor> getComponents() const override;
  const ComponentState& ensureState() const;

 private:
  std::vector<ComponentManagerRef> managers_;
  detail::OnceState state_;
};

class ParentFirstComponentManager final : public ComponentManager {
 public:
  ParentFirstComponentManager(ComponentManagerRef parent, ComponentManagerRef child)
      : parent_(std::move(parent)), child_(std::move(child)) {}
  std::optional<ComponentDescriptor> byResource(const std::string& resource) const override;
  std::vector<ComponentDescriptor> getComponents() const override;
  // items: the parent's components, then the accepted child components; resources: the accepted
  // child components' modules only.
  const ComponentState& ensureMerged() const;

 private:
  ComponentManagerRef parent_;
  ComponentManagerRef child_;
  detail::OnceState merged_;
};

}  // namespace corvane::parser
