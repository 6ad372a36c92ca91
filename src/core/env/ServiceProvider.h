#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane::core {

// One set of service lists: for each extension point (an interface type), the implementations
// registered for it, in registration order. A source is filled completely before it is handed to
// a provider and is read-only afterwards, so reads from several threads need no lock.
class ServiceSource {
 public:
  template <class I>
  using Factory = std::function<std::unique_ptr<I>()>;

  template <class I>
  struct Entry {
    std::string implementationName;
    Factory<I> factory;
  };

  template <class I>
  void add(std::string implementationName, Factory<I> factory) {
    // A registry keyed by the interface's type: its entry is cast back to that interface.
    auto& slot = lists_[std::type_index(typeid(I))];
    if (!slot) slot = std::make_shared<std::vector<Entry<I>>>();
    static_cast<std::vector<Entry<I>>*>(slot.get())->push_back({std::move(implementationName), std::move(factory)});
  }

  // The list of the interface, or null when nothing is registered for it.
  template <class I>
  const std::vector<Entry<I>>* list() const {
    // A registry keyed by the interface's type: its entry is cast back to that interface.
    auto it = lists_.find(std::type_index(typeid(I)));
    return it == lists_.end() ? nullptr : static_cast<const std::vector<Entry<I>>*>(it->second.get());
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> lists_;
};

// Finds the implementations of an extension point: the provider's additional sources in their
// order, then the engine's built-in source unless it is already among them.
class SpiServiceProvider final {
 public:
  SpiServiceProvider(const ServiceSource* builtIn, std::vector<const ServiceSource*> additional = {})
      : builtIn_(builtIn), additional_(std::move(additional)) {}

  // One new instance per listed implementation; an interface without a list gives none.
  template <class I>
  std::vector<std::unique_ptr<I>> serviceImplementations() const {
    std::vector<std::unique_ptr<I>> result;
    for (const ServiceSource* source : sources()) {
      if (const auto* entries = source->list<I>()) {
        for (const auto& entry : *entries) result.push_back(entry.factory());
      }
    }
    return result;
  }

  template <class I>
  std::vector<std::string> implementationNames() const {
    std::vector<std::string> result;
    for (const ServiceSource* source : sources()) {
      if (const auto* entries = source->list<I>()) {
        for (const auto& entry : *entries) result.push_back(entry.implementationName);
      }
    }
    return result;
  }

 private:
  std::vector<const ServiceSource*> sources() const;

  const ServiceSource* builtIn_;
  std::vector<const ServiceSource*> additional_;
};

// Fills a set of service lists: the engine's composition root, which stands above every folder
// that offers implementations.
using ServiceRegistration = void (*)(ServiceSource&);

// Holds the provider all engine code uses, over the built-in service lists. The lists are filled
// once, by the registration handed in with install (an engine does so when it starts); until then
// they are empty.
class CorvRuntime {
 public:
  // Fills the built-in lists with the first registration handed in; later calls do nothing.
  static void install(ServiceRegistration registration);
  static const SpiServiceProvider& serviceProvider();
  static const ServiceSource& builtInServices();
};

}  // namespace corvane::core
