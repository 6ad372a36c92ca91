/*
 * Supplies two small managers: one without components, shared as a single instance, and one that
 * asks a delegate first and falls back to a catch-all component. The catch-all's module list is
 * empty, so it owns modules only through that fallback, not by naming them.
 */
#include "parser/component/ComponentManager.h"

namespace corvane::parser {

const ComponentManagerRef& EmptyComponentManager::instance() {
  // Allocated on the first call and not deleted, so the reference stays valid while other statics
  // are being destroyed.
  static const auto* instance = new ComponentManagerRef(std::make_shared<EmptyComponentManager>());
  return *instance;
}

UnnamedComponentManager::UnnamedComponentManager(ComponentManagerRef delegate, std::string componentName)
    : delegate_(std::move(delegate)), unnamed_{std::move(componentName), {}, "unnamed"} {}

std::shared_ptr<UnnamedComponentManager> UnnamedComponentManager::apply(ComponentManagerRef delegate,
                                                                        std::string componentName) {
  return std::make_shared<UnnamedComponentManager>(std::move(delegate), std::move(componentName));
}

std::optional<ComponentDescriptor> UnnamedComponentManager::byResource(const std::string& resource) const {
  if (std::optional<ComponentDescriptor> owner = delegate_->byResource(resource)) return owner;
  return unnamed_;
}

std::vector<ComponentDescriptor> UnnamedComponentManager::getComponents() const {
  std::vector<ComponentDescriptor> all = delegate_->getComponents();
  all.push_back(unnamed_);
  return all;
}

}  // namespace corvane::parser
