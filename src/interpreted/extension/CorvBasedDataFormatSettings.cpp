/*
 * Stores the values set for a module format's options and later builds the object its functions
 * receive. A write under a declared name lands in values_, and any other goes to the base
 * settings. The object is built by walking the declarations rather than the stored values, so an
 * option never set still appears.
 */
#include "interpreted/extension/CorvBasedDataFormatSettings.h"

#include "model/values/BooleanValue.h"
#include "model/values/NullValue.h"
#include "model/values/NumberValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "parser/exception/CorvRuntimeException.h"

namespace corvane::interpreted {

void CorvBasedDataFormatSettings::writeSettingsValue(const std::string& name, const module::SettingValue& value) {
  // Storing an undeclared name here would lose it, since toObjectValue looks up declared names
  // only.
  if (!declared_.contains(name)) return module::Settings::writeSettingsValue(name, value);
  values_.insert_or_assign(name, value);
}

model::ValueRef CorvBasedDataFormatSettings::toObjectValue() const {
  model::ObjectValueBuilder object;
  for (const module::ModuleOptionRef& option : declared_) {
    const auto found = values_.find(option->name());
    const module::SettingValue& value = found != values_.end() ? found->second : option->defaultValue();
    // The alternative the value holds picks the branch, not the option's declared kind, because
    // writeSettingsValue stores what it gets without a check.
    if (const auto* text = std::get_if<std::string>(&value)) {
      object.addPair(option->name(), model::StringValue::fromUtf8(*text));
    } else if (const bool* flag = std::get_if<bool>(&value)) {
      object.addPair(option->name(), model::BooleanValue::of(*flag));
    } else if (const std::int32_t* number = std::get_if<std::int32_t>(&value)) {
      object.addPair(option->name(), model::NumberValue::apply(*number));
    } else if (const auto* optional = std::get_if<std::optional<std::string>>(&value)) {
      // An empty optional keeps its key, with null as the value.
      object.addPair(option->name(), *optional ? model::StringValue::fromUtf8(**optional) : model::NullValue::instance());
    } else {
      throw parser::CorvRuntimeException("`" + module::settingValueText(value) +
                                             "` is not supported only String, Boolean and Number are supported",
                                         parser::UnknownLocation::ref());
    }
  }
  return object.build();
}

}  // namespace corvane::interpreted
