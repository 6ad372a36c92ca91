#pragma once

// Which component (a named group of modules) owns a module. Managers are shared by the
// compilations of an engine and may be called from any thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::parser {

// A component: its name, the module names it owns (as written, duplicates kept) and the URL of
// the descriptor file it came from ("unnamed" for the catch-all component).
struct ComponentDescriptor {
  std::string name;
  std::vector<std::string> resources;
  std::string definedAt;
  bool operator==(const ComponentDescriptor&) const = default;
};

class ComponentManager {
 public:
  virtual ~ComponentManager() = default;
  // The component owning the module of that name (exact text).
  virtual std::optional<ComponentDescriptor> byResource(const std::string& resource) const = 0;
  virtual std::vector<ComponentDescriptor> getComponents() const = 0;

  // A CompositeComponentManager over the managers, earlier ones winning clashes.
  static std::shared_ptr<ComponentManager> composite(std::vector<std::shared_ptr<const ComponentManager>> managers);
};

using ComponentManagerRef = std::shared_ptr<const ComponentManager>;

// No components.
class EmptyComponentManager final : public ComponentManager {
 public:
  static const ComponentManagerRef& instance();
  std::optional<ComponentDescriptor> byResource(const std::string&) const override { return std::nullopt; }
  std::vector<ComponentDescriptor> getComponents() const override { return {}; }
};

// Another manager plus a catch-all component that owns every module nobody else claims.
class UnnamedComponentManager final : public ComponentManager {
 public:
  UnnamedComponentManager(ComponentManagerRef delegate, std::string componentName);
  static std::shared_ptr<UnnamedComponentManager> apply(ComponentManagerRef delegate, std::string componentName);

  std::optional<ComponentDescriptor> byResource(const std::string& resource) const override;
  std::vector<ComponentDescriptor> getComponents() const override;
  const ComponentDescriptor& unnamedComponent() const noexcept { return unnamed_; }

 private:
  ComponentManagerRef delegate_;
  ComponentDescriptor unnamed_;
};

}  // namespace corvane::parser
