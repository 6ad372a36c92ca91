#pragma once

#include <string>

#include "module/option/ModuleOption.h"
#include "module/option/Settings.h"

namespace corvane::interpreted {

// "onlyData": an input in the language's notation is read as literal data, never compiled or run.
// Declared by the reader and the writer settings of the format, true by default on both.
template <class Base>
class WithOnlyData : public Base {
 public:
  bool onlyData() const noexcept { return onlyData_; }
  module::OptionMap loadSettingsOptions() const override {
    return Base::loadSettingsOptions().add(makeRef<module::BooleanModuleOption>(
        "onlyData", true, "", false, 2, "data-format/cv/onlyData.asciidoc"));
  }
  void writeSettingsValue(const std::string& name, const module::SettingValue& value) override {
    if (name == "onlyData") {
      onlyData_ = std::get<bool>(value);
      return;
    }
    Base::writeSettingsValue(name, value);
  }

 private:
  bool onlyData_ = true;
};

}  // namespace corvane::interpreted
