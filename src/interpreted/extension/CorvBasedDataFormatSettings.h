#pragma once

// The options of a data format written as a module: the options its settings types declare, held
// by name, and the options object its reader and writer functions receive. The writer's settings
// add "bufferSize" and "deferred", which stay with the writer and never reach the module.

#include <map>
#include <string>

#include "model/values/Value.h"
#include "module/option/SharedOptions.h"

namespace corvane::interpreted {

class CorvBasedDataFormatSettings : public module::Settings {
 public:
  CorvBasedDataFormatSettings() = default;
  explicit CorvBasedDataFormatSettings(module::OptionMap declared) : declared_(std::move(declared)) {}

  module::OptionMap loadSettingsOptions() const override { return declared_; }
  void writeSettingsValue(const std::string& name, const module::SettingValue& value) override;
  // Every declared option with its value (its default unless one was set): texts, Booleans,
  // integers, null for an absent text; in declaration order.
  model::ValueRef toObjectValue() const;

 protected:
  void declare(module::OptionMap declared) { declared_ = std::move(declared); }

 private:
  module::OptionMap declared_;
  std::map<std::string, module::SettingValue> values_;
};

class CorvBasedDataFormatWriterSettings final
    : public module::WithDeferred<module::WithBufferSize<CorvBasedDataFormatSettings>> {
 public:
  // The mix-ins pass no arguments to their base.
  explicit CorvBasedDataFormatWriterSettings(module::OptionMap declared) { declare(std::move(declared)); }
};

}  // namespace corvane::interpreted
