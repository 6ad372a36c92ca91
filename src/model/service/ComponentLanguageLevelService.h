#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/Ref.h"
#include "utils/CorvaneVersion.h"

namespace corvane::model {

// The language level configured for a component, if any.
class ComponentLanguageLevelService : public RefCounted {
 public:
  virtual std::optional<utils::CorvaneVersion> languageLevelFor(std::string_view component) const = 0;
};

// A fixed map from component name to level; the default map is empty.
class DefaultComponentLanguageLevelService final : public ComponentLanguageLevelService {
 public:
  using Levels = std::unordered_map<std::string, utils::CorvaneVersion>;
  explicit DefaultComponentLanguageLevelService(Levels levels = {}) : levels_(std::move(levels)) {}

  std::optional<utils::CorvaneVersion> languageLevelFor(std::string_view component) const override {
    auto it = levels_.find(std::string(component));
    if (it == levels_.end()) return std::nullopt;
    return it->second;
  }

 private:
  Levels levels_;
};

}  // namespace corvane::model
