#pragma once

#include <string>

#include "interpreted/module/OnlyDataSettings.h"
#include "module/option/Settings.h"

namespace corvane::interpreted {

// The options of one "application/cv" reader, declared in this order: onlyData (true: read as
// literal data), externalResources, hostModule and privileges (security options: setting them
// needs the "Root" privilege; they only narrow what a script read in script mode may do), astMode
// (internal: the input's syntax tree). A script is read and run only with onlyData set to false.
class CorvReaderSettings final : public WithOnlyData<module::Settings> {
 public:
  bool externalResources() const noexcept { return externalResources_; }
  bool hostModule() const noexcept { return hostModule_; }
  bool astMode() const noexcept { return astMode_; }
  const std::string& privileges() const noexcept { return privileges_; }

  module::OptionMap loadSettingsOptions() const override;
  void writeSettingsValue(const std::string& name, const module::SettingValue& value) override;

 private:
  bool externalResources_ = false;
  bool hostModule_ = false;
  bool astMode_ = false;
  std::string privileges_;
};

}  // namespace corvane::interpreted
