#pragma once

#include <string>

#include "core/Ref.h"
#include "model/values/ValueFwd.h"
#include "versioncheck/SVersion.h"

namespace corvane::runtime {

// Whether an overload is visible under the context of a call. The answer depends on the filter
// and the context only (the run's language level and the function settings of its settings
// service), never on the function; it is asked anew at every use, so one compiled overload set
// serves runs at different levels.
class FunctionFilter : public RefCounted {
 public:
  virtual bool accept(const model::FunctionValue& function, model::EvaluationContext& ctx) const = 0;
};
using FunctionFilterRef = Ref<const FunctionFilter>;

// Always visible.
class NoFilter final : public FunctionFilter {
 public:
  static const FunctionFilterRef& instance();
  bool accept(const model::FunctionValue&, model::EvaluationContext&) const override { return true; }
};

// Visible when hiding by language level (the function setting hide_based_on_language_level) is
// off, or the run's language level (the one the context's settings service decides its flags by),
// read as major.minor.0, is at least the version.
class VersionFilter final : public FunctionFilter {
 public:
  explicit VersionFilter(versioncheck::SVersion version) : version_(version) {}
  bool accept(const model::FunctionValue& function, model::EvaluationContext& ctx) const override;
  const versioncheck::SVersion& version() const noexcept { return version_; }

 private:
  versioncheck::SVersion version_;
};

// Visible when hiding by component level (hide_based_on_component_language_level) is off, no level
// is configured for the component, or the configured level is at least the version.
class ComponentVersionFilter final : public FunctionFilter {
 public:
  ComponentVersionFilter(versioncheck::SVersion version, std::string component)
      : version_(version), component_(std::move(component)) {}
  bool accept(const model::FunctionValue& function, model::EvaluationContext& ctx) const override;

 private:
  versioncheck::SVersion version_;
  std::string component_;
};

}  // namespace corvane::runtime
