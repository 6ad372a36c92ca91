/*
 * Loads components and merges them into a state that answers both lookups and listings. Each
 * manager hands a build function to its once-only state, and the first lookup or listing that
 * needs the state runs it. Builds enter components in order of precedence, and one that shares a
 * module with an earlier entry is dropped whole.
 */
#include "parser/component/ComponentManagers.h"

#include <algorithm>
#include <set>

namespace corvane::parser {
namespace {

bool claimsAny(const ComponentDescriptor& d, const std::map<std::string, std::size_t>& owned) {
  return std::any_of(d.resources.begin(), d.resources.end(), [&](const auto& r) { return owned.count(r) > 0; });
}

// Appends the descriptor and enters its modules, unless one of them is owned already.
void accept(ComponentState& state, const ComponentDescriptor& d) {
  // The check covers the whole list before anything is changed, so a rejected component leaves no
  // partial entries behind.
  if (claimsAny(d, state.resources)) return;
  state.items.push_back(d);
  // The index is that of the item just appended. A module repeated within one component is
  // harmless, as emplace keeps the first entry.
  for (const std::string& r : d.resources) state.resources.emplace(r, state.items.size() - 1);
}

}  // namespace

std::optional<ComponentDescriptor> ComponentState::owner(const std::string& resource) const {
  auto it = resources.find(resource);
  if (it == resources.end()) return std::nullopt;
  return items[it->second];
}

std::shared_ptr<ComponentManager> ComponentManager::composite(std::vector<ComponentManagerRef> managers) {
  return std::make_shared<CompositeComponentManager>(std::move(managers));
}

const ComponentState& DefaultComponentManager::ensureState() const {
  return state_.get([&] {
    ComponentState state;
    for (const ComponentDescriptor& d : loader_->loadComponents()) accept(state, d);
    return state;
  });
}

std::optional<ComponentDescriptor> DefaultComponentManager::byResource(const std::string& resource) const {
  return ensureState().owner(resource);
}

std::vector<ComponentDescriptor> DefaultComponentManager::getComponents() const { return ensureState().items; }

const ComponentState& CompositeComponentManager::ensureState() const {
  return state_.get([&] {
    std::vector<ComponentDescriptor> all;
    for (const ComponentManagerRef& m : managers_) {
      // Only listed components are merged. A catch-all with no modules is therefore listed here,
      // but the composite's lookup finds no owner for an unclaimed module.
      std::vector<ComponentDescriptor> more = m->getComponents();
      all.insert(all.end(), more.begin(), more.end());
    }
    std::set<std::pair<std::string, std::string>> pairs;
    std::set<std::string> names;
    ComponentState state;
    for (const ComponentDescriptor& d : all) {
      if (!pairs.insert({d.name, d.definedAt}).second) continue;
      // The name is taken before accept checks the modules, so a component dropped for a shared
      // module still blocks later ones of its name.
      if (!names.insert(d.name).second) continue;
      accept(state, d);
    }
    return state;
  });
}

std::optional<ComponentDescriptor> CompositeComponentManager::byResource(const std::string& resource) const {
  return ensureState().owner(resource);
}

std::vector<ComponentDescriptor> CompositeComponentManager::getComponents() const { return ensureState().items; }

const ComponentState& ParentFirstComponentManager::ensureMerged() const {
  return merged_.get([&] {
    ComponentState merged;
    std::set<std::string> parentNames, parentResources;
    for (const ComponentDescriptor& d : parent_->getComponents()) {
      // Parent components bypass accept and stay out of the module map, since byResource asks the
      // parent itself. This is why clashes with the parent need the separate sets.
      merged.items.push_back(d);
      parentNames.insert(d.name);
      parentResources.insert(d.resources.begin(), d.resources.end());
    }
    for (const ComponentDescriptor& d : child_->getComponents()) {
      if (parentNames.count(d.name)) continue;
      if (std::any_of(d.resources.begin(), d.resources.end(), [&](const auto& r) { return parentResources.count(r) > 0; }))
        continue;
      // Settles clashes between two child components: the earlier one wins.
      accept(merged, d);
    }
    return merged;
  });
}

std::optional<ComponentDescriptor> ParentFirstComponentManager::byResource(const std::string& resource) const {
  // A parent with a catch-all answers for every module, so the child's components are then listed
  // but not reached by lookup.
  if (std::optional<ComponentDescriptor> owner = parent_->byResource(resource)) return owner;
  return ensureMerged().owner(resource);
}

std::vector<ComponentDescriptor> ParentFirstComponentManager::getComponents() const { return ensureMerged().items; }

}  // namespace corvane::parser
