/*
 * Supplies the option handling and media-type matching that formats share. A format's settings
 * class is asked for its options once per side, and the resulting definition is given to each
 * settings object created for that side; setOption later looks names up in the definition its
 * settings carry.
 */
#include "module/DataFormat.h"

#include "core/exception/OptionExceptions.h"
#include "model/ServiceManager.h"
#include "model/service/LoggingService.h"
#include "module/ModuleServices.h"

namespace corvane::module {

void ConfigurableReaderWriter::setOption(const parser::LocationRef& location, const std::string& name,
                                         const OptionValue& value, model::EvaluationContext& ctx) {
  Settings& own = settings();
  const SettingsDefinition& definition = own.settingsOptions();
  ModuleOptionRef option = definition.getOption(name);
  const parser::LocationRef place = core::orUnknown(location);
  if (!option) throw core::InvalidOptionException(place, name, definition.optionNames());
  // Checked before the conversion, so a caller without the privilege gets that error whatever the
  // value is.
  if (option->isSecurityKind()) ModuleServices::checkPropertyPrivilege(place, name, ctx);
  // The conversion runs before set is entered, so a value that fails to convert leaves the earlier
  // setting in place.
  own.set(name, option->toSettingValue(value, place, *ctx.serviceManager().loggingService()));
}

bool DataFormat::acceptsMimeType(const std::optional<parser::MimeType>& mimeType) const {
  if (!mimeType) return false;
  for (const auto& pattern : acceptedMimeTypes()) {
    if (pattern.includes(*mimeType)) return true;
  }
  return false;
}

const SettingsDefinitionRef& DataFormat::readerSettingsDefinition() const {
  return readerDefinition_.get(lock_, [&] {
    // The settings object made here serves only to list its options and is then dropped;
    // createReaderSettings makes another one for actual use.
    return std::make_shared<const SettingsDefinition>(readerSettings()->loadSettingsOptions());
  });
}

const SettingsDefinitionRef& DataFormat::writerSettingsDefinition() const {
  return writerDefinition_.get(lock_, [&] {
    return std::make_shared<const SettingsDefinition>(writerSettings()->loadSettingsOptions());
  });
}

Ref<Settings> DataFormat::createReaderSettings() const {
  Ref<Settings> settings = readerSettings();
  settings->initSettings(readerSettingsDefinition());
  return settings;
}

Ref<Settings> DataFormat::createWriterSettings() const {
  Ref<Settings> settings = writerSettings();
  settings->initSettings(writerSettingsDefinition());
  return settings;
}

std::string DataFormat::docsFromResource(std::string_view) {
  // The engine's resources hold no option documentation.
  return {};
}

}  // namespace corvane::module
