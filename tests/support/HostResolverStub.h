#pragma once

// A host module resolver for tests: serves module texts by module name ("a::b::C"), as a host's
// resolve callback would, and counts the look-ups. Several texts may be given for one name (each
// with its own URL); resolve answers the first, resolveAll all of them in order. Thread-safe once
// filled.

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sdk/CorvResourceResolver.h"
#include "sdk/NameIdentifierHelper.h"

namespace corvane::testing {

class HostResolverStub final : public sdk::CorvResourceResolver {
 public:
  HostResolverStub() = default;
  HostResolverStub(std::initializer_list<std::pair<std::string, std::string>> modules) {
    for (const auto& [name, text] : modules) add(name, text);
  }

  // The text of a module; the URL defaults to "host:" and the module's path.
  HostResolverStub& add(const std::string& name, std::string text, std::string url = {}) {
    if (url.empty()) url = "host:" + sdk::NameIdentifierHelper::toCorvFilePath(parser::ResourceIdentifier(name));
    modules_[name].push_back(sdk::DefaultCorvResource::make(std::move(url), std::move(text)));
    return *this;
  }

  std::optional<sdk::CorvResourceRef> resolve(const parser::ResourceIdentifier& id) const override {
    resolveCalls_.fetch_add(1, std::memory_order_relaxed);
    auto it = modules_.find(key(id));
    if (it == modules_.end()) return std::nullopt;
    return it->second.front();
  }
  std::vector<sdk::CorvResourceRef> resolveAll(const parser::ResourceIdentifier& id) const override {
    auto it = modules_.find(key(id));
    return it == modules_.end() ? std::vector<sdk::CorvResourceRef>{} : it->second;
  }

  int resolveCalls() const { return resolveCalls_.load(); }

 private:
  // A loader name is part of what the host is asked for ("json!x::Y").
  static std::string key(const parser::ResourceIdentifier& id) { return id.fullQualifiedName(); }

  std::map<std::string, std::vector<sdk::CorvResourceRef>> modules_;
  mutable std::atomic<int> resolveCalls_{0};
};

}  // namespace corvane::testing
