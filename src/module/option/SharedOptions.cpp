/*
 * Builds the declaration records of the options that several formats share and turns an encoding
 * setting into a charset. The mix-ins call the factories from loadSettingsOptions and use named to
 * pick out their own values in writeSettingsValue.
 */
#include "module/option/SharedOptions.h"

#include "core/RuntimeConfigProperties.h"
#include "module/DataFormat.h"
#include "module/ModuleServices.h"

namespace corvane::module {

UnsupportedCharsetException::UnsupportedCharsetException(parser::LocationRef location, std::string charsetName)
    : core::LocatedExecutionException(core::orUnknown(std::move(location))), charsetName_(std::move(charsetName)) {}

namespace options {

namespace {
// The option name doubles as the file name: "indent" gives data-format/commons/indent.asciidoc.
std::string commons(const char* option) { return std::string("data-format/commons/") + option + ".asciidoc"; }

ModuleOptionRef boolean(const char* name, bool defaultValue, std::int32_t kind) {
  return makeRef<BooleanModuleOption>(name, defaultValue, "", false, kind, commons(name));
}
}  // namespace

ModuleOptionRef deferred() { return boolean("deferred", false, 1); }

// The default is read from the runtime configuration on each call. It is separate from
// charBufferSize, which the mix-in's field holds until defaults are applied.
ModuleOptionRef bufferSize() {
  return makeRef<IntModuleOption>("bufferSize", core::RuntimeConfigProperties::INITIAL_BUFFER_SIZE(), "",
                                  std::set<SettingValue>{}, false, 1, commons("bufferSize"), 8);
}

// A format without a default charset declares no default name, which leaves the choice to the
// fallback in resolveCharset.
ModuleOptionRef encoding(const DataFormat& format) {
  std::optional<std::string> defaultName;
  if (const platform::Charset* charset = format.defaultCharset()) defaultName = charset->name();
  return makeRef<OptionalStringModuleOption>("encoding", defaultName, "", std::set<SettingValue>{}, false, 2,
                                             commons("encoding"));
}

ModuleOptionRef skipNullOn(std::set<SettingValue> possibleValues, std::string descriptionUrl) {
  return makeRef<OptionalStringModuleOption>("skipNullOn", std::nullopt, "", std::move(possibleValues), false, 1,
                                             std::move(descriptionUrl));
}

ModuleOptionRef indent() { return boolean("indent", true, 2); }
ModuleOptionRef duplicateKeyAsArray() { return boolean("duplicateKeyAsArray", false, 2); }
ModuleOptionRef writeAttributes() { return boolean("writeAttributes", false, 2); }
ModuleOptionRef streaming() { return boolean("streaming", false, 2); }

// The default of -1 equals the initial value of the mix-in's field, so the limit reads the same
// before and after defaults are applied. Keep the two in step.
ModuleOptionRef maxAttributeSize() {
  return makeRef<IntModuleOption>("maxAttributeSize", -1, "", std::set<SettingValue>{}, false, 2,
                                  commons("maxAttributeSize"));
}

ModuleOptionRef maxEntityCount() {
  return makeRef<IntModuleOption>("maxEntityCount", 1, "", std::set<SettingValue>{}, false, 2, commons("maxEntityCount"))
      ->markAsSecurity();
}

const platform::Charset& resolveCharset(const std::optional<std::string>& encoding, const DataFormat& format,
                                        model::EvaluationContext& ctx) {
  // A given name is binding: if it is unknown the call throws and does not go on to the format's
  // default. Only an absent name reaches the steps below.
  if (encoding) {
    if (const platform::Charset* charset = platform::Charset::forName(*encoding)) return *charset;
    // Just the name reaches this function, not the place in the script where it was set, so the
    // error carries the unknown location.
    throw UnsupportedCharsetException(parser::UnknownLocation::ref(), *encoding);
  }
  if (const platform::Charset* charset = format.defaultCharset()) return *charset;
  return ModuleServices::fallbackCharset(ctx);
}

std::int32_t charBufferSize() { return core::RuntimeConfigProperties::CHAR_BUFFER_SIZE(); }

// Comparing views allocates nothing, which matters as each mix-in layer asks in turn until one
// matches. Case counts: "Indent" does not match "indent".
bool named(const std::string& name, std::string_view option) noexcept { return std::string_view(name) == option; }

}  // namespace options
}  // namespace corvane::module
