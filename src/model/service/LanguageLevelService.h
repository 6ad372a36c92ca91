#pragma once

#include <string>

#include "core/Ref.h"
#include "utils/CorvaneVersion.h"

namespace corvane::model {

// The language version the engine behaves as; the defaults of compatibility flags follow it.
class LanguageLevelService : public RefCounted {
 public:
  virtual utils::CorvaneVersion get() const = 0;
};

// The engine's own level (utils::CorvaneVersion::engine()).
class DefaultLanguageLevelService final : public LanguageLevelService {
 public:
  static const Ref<DefaultLanguageLevelService>& instance();
  utils::CorvaneVersion get() const override;

 private:
  DefaultLanguageLevelService() = default;
};

// A fixed level, for example the one resolved for a script.
class CorvLanguageLevelService final : public LanguageLevelService {
 public:
  explicit CorvLanguageLevelService(utils::CorvaneVersion version) : version_(version) {}
  utils::CorvaneVersion get() const override { return version_; }
  friend bool operator==(const CorvLanguageLevelService& a, const CorvLanguageLevelService& b) noexcept {
    return a.version_ == b.version_;
  }
  std::string toString() const { return "CorvLanguageLevelService(" + version_.toString() + ")"; }

 private:
  utils::CorvaneVersion version_;
};

}  // namespace corvane::model
