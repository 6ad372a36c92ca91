#pragma once

#include "core/SystemProperties.h"

#include <optional>
#include <string>

namespace corvane::testing {

// Sets (or removes) a system property for the lifetime of the object, then restores it.
class ScopedProperty {
 public:
  ScopedProperty(std::string key, std::optional<std::string> value)
      : key_(std::move(key)), previous_(core::SystemProperties::get(key_)) {
    apply(value);
  }
  ~ScopedProperty() { apply(previous_); }
  ScopedProperty(const ScopedProperty&) = delete;
  ScopedProperty& operator=(const ScopedProperty&) = delete;

 private:
  void apply(const std::optional<std::string>& value) {
    if (value) core::SystemProperties::set(key_, *value);
    else core::SystemProperties::remove(key_);
  }
  std::string key_;
  std::optional<std::string> previous_;
};

}  // namespace corvane::testing
