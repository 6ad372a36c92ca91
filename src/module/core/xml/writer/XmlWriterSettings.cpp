/*
 * Declares the options of an XML write and keeps the values given for them in typed fields.
 * loadSettingsOptions adds its eight options to those the base declares; writeSettingsValue
 * receives a value by option name, stores it when the name is one of the eight and hands it to the
 * base otherwise. The two lists have to name the same options.
 */
#include "module/core/xml/writer/XmlWriterSettings.h"

#include "module/core/xml/reader/XmlReaderSettings.h"

namespace corvane::module {

namespace xmloptions {

namespace {
ModuleOptionRef optionalText(const char* name, std::optional<std::string> defaultValue, std::set<SettingValue> values,
                             std::string resource) {
  return makeRef<OptionalStringModuleOption>(name, std::move(defaultValue), "", std::move(values), false, 2,
                                             std::move(resource));
}
}  // namespace

ModuleOptionRef inlineCloseOn() {
  return optionalText("inlineCloseOn", std::string("empty"), {std::string("empty"), std::string("none")},
                      docResource("inlineCloseOn"));
}

}  // namespace xmloptions

OptionMap XmlWriterSettings::loadSettingsOptions() const {
  using namespace xmloptions;
  // The defaults equal the initialisers of the fields in the class, so a getter read before a
  // value is written answers with the declared default.
  return WithInlineCloseOn::loadSettingsOptions()
      .add(boolean("escapeGT", false))
      .add(boolean("escapeCR", false))
      .add(boolean("writeDeclaration", true))
      .add(boolean("doubleQuoteInDeclaration", false))
      .add(boolean("writeNilOnNull", false))
      .add(optionalText("onInvalidChar", std::nullopt,
                        {std::string("base64"), std::string("ignore"), std::string("none")}, ""))
      .add(optionalText("writeDeclaredNamespaces", std::nullopt, {}, docResource("writeDeclaredNamespaces")))
      .add(optionalText("defaultNamespace", std::nullopt, {}, docResource("defaultNamespace")));
}

// Each branch asks for the alternative its option was declared with, bool or optional string
// (nullopt for not set); std::get throws std::bad_variant_access when the value holds another one.
void XmlWriterSettings::writeSettingsValue(const std::string& name, const SettingValue& value) {
  if (name == "escapeGT") {
    escapeGT_ = std::get<bool>(value);
  } else if (name == "escapeCR") {
    escapeCR_ = std::get<bool>(value);
  } else if (name == "writeDeclaration") {
    writeDeclaration_ = std::get<bool>(value);
  } else if (name == "doubleQuoteInDeclaration") {
    doubleQuoteInDeclaration_ = std::get<bool>(value);
  } else if (name == "writeNilOnNull") {
    writeNilOnNull_ = std::get<bool>(value);
  } else if (name == "onInvalidChar") {
    onInvalidChar_ = std::get<std::optional<std::string>>(value);
  } else if (name == "writeDeclaredNamespaces") {
    writeDeclaredNamespaces_ = std::get<std::optional<std::string>>(value);
  } else if (name == "defaultNamespace") {
    defaultNamespace_ = std::get<std::optional<std::string>>(value);
  } else {
    WithInlineCloseOn::writeSettingsValue(name, value);
  }
}

}  // namespace corvane::module
