#pragma once

#include <map>
#include <string>

#include "core/Ref.h"

namespace corvane::model {

// The environment variables of the process. Reading them is not restricted here: the built-ins
// that expose them check the script's privileges first.
class EnvironmentService : public RefCounted {
 public:
  // A snapshot: later changes of the environment do not reach a map already returned.
  virtual std::map<std::string, std::string> envVars() const = 0;
};

// The whole environment of the process, every variable under its own name.
class DefaultEnvironmentService final : public EnvironmentService {
 public:
  static const Ref<DefaultEnvironmentService>& instance();
  std::map<std::string, std::string> envVars() const override;

 private:
  DefaultEnvironmentService() = default;
};

// The system properties of the process (core::SystemProperties).
class RuntimePropertiesService : public RefCounted {
 public:
  // A snapshot, unfiltered.
  virtual std::map<std::string, std::string> props() const = 0;
};

class PlatformSystemPropertiesService final : public RuntimePropertiesService {
 public:
  static const Ref<PlatformSystemPropertiesService>& instance();
  std::map<std::string, std::string> props() const override;

 private:
  PlatformSystemPropertiesService() = default;
};

}  // namespace corvane::model
