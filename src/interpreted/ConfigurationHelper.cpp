/*
 * Turns option names and values into setOption calls on a reader or writer, looking each name up
 * in the settings the target declares. The directive route computes name and value as script
 * expressions and checks the type before the call. The property route takes ready values and makes
 * one context for the whole list. A failure leaves as an exception, so no later property is
 * applied.
 */
#include "interpreted/ConfigurationHelper.h"

#include "core/Utf.h"
#include "core/exception/OptionExceptions.h"
#include "interpreted/ExecutionContext.h"
#include "interpreted/node/header/HeaderNode.h"
#include "model/ServiceManager.h"
#include "model/service/LoggingService.h"
#include "model/types/Type.h"
#include "model/values/Value.h"
#include "module/ResourceManager.h"
#include "module/writer/Writer.h"

namespace corvane::interpreted {

namespace {

// Gives the text used for the lookup: a text is converted to UTF-8, a qualified name contributes
// only its name() part, and other content falls back to toString.
std::string optionNameText(const model::Content& name) {
  if (const model::TextRef* text = name.getIf<model::TextRef>()) return (*text)->toUtf8();
  if (const model::QualifiedName* qualified = name.getIf<model::QualifiedName>()) return core::toUtf8(qualified->name());
  return name.toString();
}

// Closes the context of a configuration when it is done.
struct ClosingContext {
  // The counted reference is released after the destructor's body, so close() still has its
  // context, also when an option throws.
  Ref<model::EvaluationContext> ctx;
  ~ClosingContext() { ctx->close(); }
};

}  // namespace

void ConfigurationHelper::configure(module::ConfigurableReaderWriter& readerWriter, const DirectiveOption& option,
                                    model::EvaluationContext& ctx) {
  ExecutionContext::Parameters apart;
  apart.evaluationContext = &ctx;
  Ref<ExecutionContext> optionContext = ExecutionContext::create(apart);
  // The value runs before the name is looked up, so a value that fails to compute is reported even
  // when the option is undeclared.
  const model::ValueRef value = option.value().execute(*optionContext);
  const parser::LocationRef location = option.location();
  const std::string name = optionNameText(option.name().execute(*optionContext)->evaluate(ctx));
  const module::SettingsDefinition& declared = readerWriter.settings().settingsOptions();
  if (!declared.containsOption(name)) throw core::InvalidOptionException(location, name, declared.optionNames());
  const module::ModuleOptionRef moduleOption = declared.getOption(name);
  const model::TypeRef dataType = moduleOption->dataType();
  // The type is tested on the value as executed; evaluate comes only once it is accepted.
  if (!dataType->accepts(*value, ctx)) {
    throw core::InvalidOptionTypeException(core::orUnknown(value->location()), name, value->valueType(ctx)->name(),
                                           dataType);
  }
  readerWriter.setOption(location, moduleOption->name(), module::optionValueOf(value->evaluate(ctx)), ctx);
}

module::ConfigurableReaderWriter& ConfigurationHelper::configure(module::ConfigurableReaderWriter& readerWriter,
                                                                 const OptionProperties& options,
                                                                 Ref<model::LoggingService> log) {
  // Without properties no context or service manager is made.
  if (options.empty()) return readerWriter;
  ClosingContext own{model::EvaluationContext::create(makeRef<model::ServiceManager>(
      std::move(log), makeRef<module::ResourceManager>(), makeRef<model::SPICorvServicesProvider>()))};
  const parser::LocationRef unknown = parser::UnknownLocation::ref();
  for (const auto& [name, value] : options) {
    const module::SettingsDefinition& declared = readerWriter.settings().settingsOptions();
    const module::ModuleOptionRef moduleOption = declared.getOption(name);
    if (!moduleOption) throw core::InvalidOptionException(unknown, name, declared.optionNames());
    readerWriter.setOption(unknown, moduleOption->name(), value, *own.ctx);
  }
  return readerWriter;
}

}  // namespace corvane::interpreted
