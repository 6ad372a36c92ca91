/*
 * Defines the options of the XML format and turns their values into typed settings. Each function
 * in xmloptions builds one option with its default and allowed values; loadSettingsOptions adds
 * some of them to the inherited ones, and writeSettingsValue stores a value by the option's name.
 * The last methods derive what a reader needs from the stored values.
 */
#include "module/core/xml/reader/XmlReaderSettings.h"

#include "core/RuntimeConfigProperties.h"
#include "core/Utf.h"
#include "core/util/BinaryHelper.h"

namespace corvane::module {

namespace xmloptions {

// The option's name is also its file name: "nullValueOn" gives
// "data-format/xml/nullValueOn.asciidoc".
std::string docResource(const char* option) { return std::string("data-format/xml/") + option + ".asciidoc"; }

ModuleOptionRef boolean(const char* name, bool defaultValue) {
  return makeRef<BooleanModuleOption>(name, defaultValue, "", false, 2, docResource(name));
}

ModuleOptionRef indexedReader() { return boolean("indexedReader", true); }

// The allowed values are the ones nullRule tells apart; a new one needs a case there, or it acts
// as "none".
ModuleOptionRef nullValueOn() {
  return makeRef<OptionalStringModuleOption>(
      "nullValueOn", std::string("blank"), "",
      std::set<SettingValue>{std::string("empty"), std::string("none"), std::string("blank")}, false, 2,
      docResource("nullValueOn"));
}

ModuleOptionRef optimizeFor() {
  return makeRef<StringModuleOption>("optimizeFor", "speed", "",
                                     std::set<SettingValue>{std::string("speed"), std::string("memory")}, false, 2,
                                     docResource("optimizeFor"));
}

// A text option without a default: the empty text, which means none.
ModuleOptionRef collectionPath() {
  return makeRef<StringModuleOption>("collectionPath", "", "", std::set<SettingValue>{}, false, 2,
                                     docResource("collectionPath"));
}

ModuleOptionRef externalEntities() {
  return makeRef<BooleanModuleOption>("externalEntities", false, "", false, 2, docResource("externalEntities"))
      ->markAsSecurity();
}

// Takes its default from the runtime configuration, through the same function as the constructor,
// so the option and the field start out with the same source.
ModuleOptionRef supportDtd() {
  return makeRef<BooleanModuleOption>("supportDtd", XmlReaderSettings::supportDtdDefault(), "", false, 2,
                                      docResource("supportDtd"))
      ->markAsSecurity();
}

}  // namespace xmloptions

XmlReaderSettings::XmlReaderSettings() : supportDtd_(supportDtdDefault()) {}

bool XmlReaderSettings::supportDtdDefault() { return core::RuntimeConfigProperties::SUPPORT_DTD_DEFAULT_VALUE(); }

OptionMap XmlReaderSettings::loadSettingsOptions() const {
  // An option added here also needs a branch in writeSettingsValue, else its value is handed to
  // WithMaxEntityCount.
  return WithMaxEntityCount::loadSettingsOptions()
      .add(xmloptions::optimizeFor())
      .add(xmloptions::collectionPath())
      .add(xmloptions::externalEntities())
      .add(xmloptions::supportDtd());
}

void XmlReaderSettings::writeSettingsValue(const std::string& name, const SettingValue& value) {
  if (name == "collectionPath") {
    // std::get throws when the value holds another type, so each branch must ask for the type its
    // option was declared with.
    collectionPath_ = std::get<std::string>(value);
  } else if (name == "optimizeFor") {
    optimizeFor_ = std::get<std::string>(value);
  } else if (name == "externalEntities") {
    externalEntities_ = std::get<bool>(value);
  } else if (name == "supportDtd") {
    supportDtd_ = std::get<bool>(value);
  } else {
    WithMaxEntityCount::writeSettingsValue(name, value);
  }
}

bool XmlReaderSettings::hasCollectionPath() const {
  // An absent, empty or blank path counts as none, which fits the option's default of the empty
  // text.
  return collectionPath_ && !core::CharSequenceUtils::isBlank(core::toUtf16(*collectionPath_));
}

XmlNullRule XmlReaderSettings::nullRule() const {
  const auto& rule = nullValueOn();
  if (rule && *rule == "blank") return XmlNullRule::Blank;
  if (rule && *rule == "empty") return XmlNullRule::Empty;
  // Reached for "none" and equally when the option has no value.
  return XmlNullRule::None;
}

std::int64_t XmlReaderSettings::attributeSizeLimit() const {
  // Only -1 is replaced, by 524288 (512 * 1024); any other value, zero included, is returned as it
  // is.
  return maxAttributeSize() == -1 ? 524288 : maxAttributeSize();
}

}  // namespace corvane::module
