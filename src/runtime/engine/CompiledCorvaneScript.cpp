/*
 * Runs a compiled script against a caller's bindings. A CompiledUnit keeps the executable and the
 * formats the script's header declares; a CompiledCorvaneScript wraps a shared unit with a time
 * limit, settings, language levels and extension services. A run layers those services behind the
 * caller's, opens an evaluation context, makes a reader for each binding, and then follows one of
 * two paths. One hands back the value with its context still open, the other writes it through a
 * chosen writer to a stream or to the caller's target. The context counts its holders, so a
 * failing run has to close it once for each holder it has.
 */
#include "runtime/engine/CompiledCorvaneScript.h"
#include "runtime/engine/NestedEngines.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <variant>

#include "core/Casting.h"
#include "core/Immortal.h"
#include "core/RuntimeConfigProperties.h"
#include "debugger/DebugHost.h"
#include "debugger/ExecutionTelemetryListener.h"
#include "core/exception/ContextBoundary.h"
#include "core/exception/DataFormatExceptions.h"
#include "core/io/Base64TextSeekableStream.h"
#include "core/io/ByteArraySeekableStream.h"
#include "core/io/FileHelper.h"
#include "core/io/service/WorkingDirectoryService.h"
#include "model/CorvServicesProvider.h"
#include "model/EvaluationContext.h"
#include "model/service/ComponentLanguageLevelService.h"
#include "model/service/CpuLimitService.h"
#include "model/service/LoggingConfigurationService.h"
#include "model/service/LoggingService.h"
#include "model/service/NotificationService.h"
#include "model/service/PatternService.h"
#include "model/service/SettingsService.h"
#include "interpreted/extension/CorvBasedDataFormatExtensionLoaderService.h"
#include "module/AutoPersistedOutputStream.h"
#include "module/DataFormatManager.h"
#include "module/ResourceManager.h"
#include "module/option/SharedOptions.h"
#include "module/reader/Reader.h"
#include "module/reader/SourceProvider.h"
#include "module/writer/BytePipe.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/structure/DocumentNode.h"
#include "parser/location/CorvLocation.h"
#include "parser/module/MimeType.h"
#include "parser/phase/ParsingContext.h"
#include "runtime/engine/EmbeddingSecurity.h"

namespace corvane::runtime {

namespace {

// Null when the executable's root is some other kind of node. The unit then records no declared
// output and no inputs, and runs fall back on the default output type and the bindings' own media
// types.
const parser::DocumentNode* scriptDocument(const interpreted::InterpretedExecutable& executable) {
  return core::dynCast<const parser::DocumentNode>(executable.astDocument());
}

// Either pointer may be null, and with both null only the location is filled in. The media type's
// text is kept even when it does not parse, so that chooseWriter can tell a malformed type from an
// absent one.
DeclaredFormat declaredFormatOf(const parser::ContentType* mime, const parser::DataFormatId* id,
                                parser::LocationRef location) {
  DeclaredFormat declared;
  declared.location = std::move(location);
  if (mime) {
    declared.mimeText = mime->mime();
    try {
      declared.mimeType = parser::MimeType::fromSimpleString(mime->mime());
    } catch (const std::bad_alloc&) {
      // Running out of memory says nothing about the text, so it must not be taken for a malformed
      // media type by the handler below.
      throw;
    } catch (...) {
      // Parsed again by the run that needs it, which fails as it did.
    }
  }
  // After "with", the id names the format and the media type is the one it writes under.
  if (id) declared.id = id->id();
  return declared;
}

// The input must have a variable, which the unit's constructor checks first. A variable without
// the annotation counts as not streamable, so its input is read whole.
bool streamingCapable(const parser::InputDirective& input) {
  const auto* mark = input.variable()->annotation<parser::StreamingCapableVariableAnnotation>();
  return mark && mark->canStream();
}

// A caller's Base64 text is decoded as a streaming reader reads it; a reader that takes its input
// whole gets the decoded bytes, which its fast paths read in place.
Ref<module::SourceProvider> bindingSource(const BindingValue& binding, const parser::MimeType& mimeType, bool streamed) {
  if (const auto* bytes = std::get_if<BindingValue::Bytes>(&binding.content())) {
    // The binding's bytes are shared, not copied.
    return module::SourceProvider::apply(Ref<core::InputStream>(makeRef<core::ByteArraySeekableStream>(*bytes)),
                                         binding.charset(), mimeType);
  }
  if (const auto* encoded = std::get_if<BindingValue::Encoded>(&binding.content())) {
    // Both arms are cast to the base stream type because the conditional needs one common type.
    // The streamed arm decodes as it goes, while the other decodes the whole text here and can run
    // out of memory, which createReaders catches.
    Ref<core::InputStream> stream = streamed ? Ref<core::InputStream>(makeRef<core::Base64TextSeekableStream>(*encoded))
                                             : Ref<core::InputStream>(makeRef<core::ByteArraySeekableStream>((*encoded)->bytes()));
    return module::SourceProvider::apply(std::move(stream), binding.charset(), mimeType);
  }
  // The last alternative is the host's own stream. Only the reference is copied, so the run reads
  // from the very object the host bound, at the position where it stands.
  return module::SourceProvider::apply(std::get<Ref<core::InputStream>>(binding.content()), binding.charset(), mimeType);
}

// Closes a run's context once per holder left, after the failure being raised has rendered what it
// reads from the context.
void closeFailedRun(model::EvaluationContext& ctx, int holders) {
  // Call this only from a catch block: elsewhere there is no current exception to render.
  core::renderLeavingError(std::current_exception());
  // The count must match the holders the run has at that point: 2 in doExec, which adds one with
  // newAsyncExecution, and 1 in write before the executable takes over.
  for (int i = 0; i < holders; ++i) {
    try {
      // The try is inside the loop, so a close that throws neither skips the remaining closes nor
      // replaces the failure the caller is about to rethrow.
      ctx.close();
    } catch (...) {
    }
  }
}

}  // namespace

// The executable must not be null. The header is read once here, so runs look up declared formats
// without walking the tree again.
CompiledUnit::CompiledUnit(std::unique_ptr<parser::ParsingContext> context,
                           std::shared_ptr<interpreted::InterpretedExecutable> executable, std::vector<std::string> warnings,
                           bool warningsLogged)
    : context_(std::move(context)),
      executable_(std::move(executable)),
      warnings_(std::move(warnings)),
      warningsLogged_(warningsLogged) {
  // Reads the member, not the parameter of nearly the same name, which has been moved from by now.
  if (const parser::DocumentNode* document = scriptDocument(*executable_)) {
    // The header's own list (the document's directives), read in place.
    const parser::DirectiveNodes& directives = document->header()->directives();
    for (const parser::DirectiveNode* directive : directives) {
      // The first output directive wins, and any later one is ignored because the loop stops here.
      if (const auto* output = core::dynCast<const parser::OutputDirective>(directive)) {
        output_ = declaredFormatOf(output->mime(), output->dataFormat(), output->location());
        break;
      }
    }
    for (const parser::DirectiveNode* directive : directives) {
      const auto* input = core::dynCast<const parser::InputDirective>(directive);
      if (!input || !input->variable()) continue;
      // try_emplace keeps the first entry for a name: if `payload` were declared as JSON and then
      // again as XML, the JSON declaration would stay.
      inputs_.try_emplace(input->variable()->name(),
                          DeclaredInput{declaredFormatOf(input->mime(), input->dataFormat(), input->location()),
                                        streamingCapable(*input)});
    }
  }
}

// Defined here, where ParsingContext is a complete type, as the deleter of context_ requires.
CompiledUnit::~CompiledUnit() = default;

// Null for a name the header does not declare. The pointer leads into the unit's own table, so it
// is valid only while the unit lives.
const DeclaredInput* CompiledUnit::input(const std::string& name) const {
  const auto found = inputs_.find(name);
  return found == inputs_.end() ? nullptr : &found->second;
}

// An estimate: the object itself, the executable's arena and the text of the warnings. Two
// warnings of 40 and 60 characters add 100. The input table's entries and spare string capacity
// are not counted.
std::size_t CompiledUnit::approximateBytes() const noexcept {
  std::size_t bytes = sizeof(*this) + executable_->arenaBytes();
  for (const std::string& warning : warnings_) bytes += warning.size();
  return bytes;
}

// Initialisation order matters: executable_ is taken from unit_ after the parameter has been moved
// into it, and settings_ reads properties_ and, through languageLevelService(), languageLevel_.
// Those members must stay declared ahead of the ones that use them. The executable is a plain
// pointer, kept valid by unit_ holding the unit.
CompiledCorvaneScript::CompiledCorvaneScript(std::shared_ptr<const CompiledUnit> unit, std::string defaultOutputMimeType,
                                             interpreted::OptionProperties defaultWriterProperties, std::int64_t maxTime,
                                             std::optional<utils::CorvaneVersion> languageLevel,
                                             std::map<std::string, utils::CorvaneVersion> componentLanguageLevels,
                                             ModuleComponents components, std::shared_ptr<debugger::DebugHost> debugHost,
                                             Ref<model::LoggingService> log)
    : unit_(std::move(unit)),
      executable_(&unit_->executable()),
      defaultOutputMimeType_(std::move(defaultOutputMimeType)),
      defaultWriterProperties_(std::move(defaultWriterProperties)),
      maxTime_(maxTime),
      languageLevel_(languageLevel),
      componentLanguageLevels_(std::move(componentLanguageLevels)),
      properties_(makeRef<model::MapPropertyTable>()),
      settings_(makeRef<model::SimpleSettingsService>(
          makeRef<model::CompositeRuntimeSettings>(makeRef<model::PropertiesSettings>(properties_),
                                                   makeRef<model::SystemPropertiesSettings>()),
          languageLevelService(),
          // The notices of the script's flags go to its log: the run's.
          log ? Ref<model::NotificationService>(makeRef<model::LoggingNotificationService>(log))
              : Ref<model::NotificationService>(model::LoggingNotificationService::instance()))) {
  debugHost_ = std::move(debugHost);
  // Moved only now, in the body, because the initialiser of settings_ still reads the parameter to
  // choose the notification service.
  log_ = std::move(log);
  // These two are copied out before components is moved into the format loader below; taken
  // afterwards they could be empty.
  nestedEngines_ = components.nestedEngines;
  scriptInputs_ = components.scriptInputs;
  // Formats written as script modules need both a resolver to find them and a compiler to build
  // them. Without either one dataFormats_ stays null, and the script offers no format loader of
  // its own.
  if (components.resourceResolver && components.moduleCompiler) {
    // The built-in loader comes first in the list, followed by the script-based one. The
    // shared_ptr around the Ref is what lets ScriptDataFormats watch the loader weakly.
    dataFormats_ = std::make_shared<const Ref<module::DataFormatExtensionsLoaderService>>(
        makeRef<module::CompositeDataFormatExtensionsLoaderService>(std::vector<Ref<module::DataFormatExtensionsLoaderService>>{
            module::DefaultDataFormatExtensionsLoaderService::instance(),
            makeRef<interpreted::CorvBasedDataFormatExtensionLoaderService>(std::move(components))}));
  }
}

CompiledCorvaneScript::~CompiledCorvaneScript() = default;

namespace {

// The embedding's one service, its security manager (what a map of that one entry answers).
class EmbeddingServicesProvider final : public model::CorvServicesProvider {
 public:
  explicit EmbeddingServicesProvider(Ref<model::SecurityManagerService> security) : security_(std::move(security)) {}
  Ref<model::SecurityManagerService> secManagerService() const override { return security_; }
  // Has to agree with secManagerService, so that the security manager is found both by its
  // operation and by its type. Any other type gets null, which tells the layers above to look
  // further.
  Ref<RefCounted> lookupCustomService(std::type_index serviceInterface) const override {
    return serviceInterface == typeid(model::SecurityManagerService) ? security_ : nullptr;
  }

 private:
  Ref<model::SecurityManagerService> security_;
};

}  // namespace

// The security manager is built from the process's default settings, not from those of a script. A
// log, when given, becomes the manager's logging service and comes with a fresh resource manager.
Ref<model::ServiceManager> embeddingServiceManager(Ref<model::LoggingService> log) {
  const Ref<model::SettingsService>& settings = model::DefaultSettingsService::instance();
  Ref<model::CorvServicesProvider> provider = makeRef<EmbeddingServicesProvider>(embeddingSecurityManager(*settings));
  if (!log) return model::ServiceManager::apply(std::move(provider));
  return makeRef<model::ServiceManager>(std::move(log), makeRef<module::ResourceManager>(), std::move(provider));
}

// The nesting gives the order of precedence: the caller's provider, then the script's services,
// then the service lists. The caller's logging service and resource manager are carried over, so
// both managers share them.
Ref<model::ServiceManager> resolvedServiceManager(model::ServiceManager& caller,
                                                  model::UserDefinedServicesProvider::Services scriptServices) {
  auto provider = makeRef<model::CompositeCorvServicesProvider>(
      makeRef<model::CompositeCorvServicesProvider>(
          caller.serviceProvider(), makeRef<model::UserDefinedServicesProvider>(std::move(scriptServices))),
      makeRef<model::SPICorvServicesProvider>());
  return makeRef<model::ServiceManager>(caller.loggingService(), caller.resourceManager(), std::move(provider));
}

namespace {

// The formats of a compiled script while it lives, else the built-in ones.
class ScriptDataFormats final : public module::DataFormatExtensionsLoaderService {
 public:
  explicit ScriptDataFormats(std::weak_ptr<const Ref<module::DataFormatExtensionsLoaderService>> formats)
      : formats_(std::move(formats)) {}

  // This and the methods below ask target() afresh on each call, so a call that starts after the
  // script is gone is answered by the built-in formats.
  const module::DataFormat* byContentType(const std::string& mimeType, model::EvaluationContext& ctx) override {
    return target()->byContentType(mimeType, ctx);
  }
  const module::DataFormat* byExtension(const std::string& extension, model::EvaluationContext& ctx) override {
    return target()->byExtension(extension, ctx);
  }
  const module::DataFormat* byName(const std::string& name, model::EvaluationContext& ctx) override {
    return target()->byName(name, ctx);
  }
  // Valid while the script lives (the built-in list: always).
  const Formats& getModules(model::EvaluationContext& ctx) override { return target()->getModules(ctx); }
  // Returns a copy of the list the target already answers with, and does not ask the target to
  // load its modules again.
  Formats loadModules(model::EvaluationContext& ctx) override { return target()->getModules(ctx); }
  // Comes from whichever loader answers now, so the number can change when the script goes and the
  // built-in loader takes over.
  std::uint64_t formatsVersion() const noexcept override { return target()->formatsVersion(); }

 private:
  // Returns a counted reference, not a pointer, so the loader outlives the call even if the script
  // is destroyed on another thread meanwhile.
  Ref<module::DataFormatExtensionsLoaderService> target() const {
    if (const auto formats = formats_.lock()) return *formats;
    return module::DefaultDataFormatExtensionsLoaderService::instance();
  }

  // Weak, so that a service manager still held after the script has gone does not keep the
  // script's loader alive.
  std::weak_ptr<const Ref<module::DataFormatExtensionsLoaderService>> formats_;
};

}  // namespace

// Also called while the constructor is still initialising members, so it may read nothing but
// languageLevel_. With a level set, each call makes a new service; otherwise the shared default
// answers.
Ref<model::LanguageLevelService> CompiledCorvaneScript::languageLevelService() const {
  if (languageLevel_) return makeRef<model::CorvLanguageLevelService>(*languageLevel_);
  return model::DefaultLanguageLevelService::instance();
}

namespace {
namespace run {

// The provided services' operations name their interfaces as the model does.
using namespace model;  // NOLINT(google-build-using-namespace)

// A run's services: the caller's provider first, then the script's own, then the service lists
// (what resolvedServiceManager layers over a map of the script's services, without the map).
class RunServicesProvider final : public model::CorvServicesProvider {
 public:
  // A null field means the script offers nothing for that service, and the lookup goes on to the
  // service lists.
  struct Own {
    Ref<model::SettingsService> settings;
    Ref<model::LanguageLevelService> languageLevel;
    Ref<model::ComponentLanguageLevelService> componentLanguageLevel;
    Ref<core::WorkingDirectoryService> workingDirectory;
    Ref<model::CpuLimitService> cpuLimit;
    Ref<model::PatternService> patterns;
    Ref<model::LoggingConfigurationService> loggingConfiguration;
    Ref<module::DataFormatExtensionsLoaderService> dataFormats;
    Ref<NestedEnginesService> nestedEngines;
    Ref<ScriptInputComponentsService> scriptInputs;
  };

  // The caller's provider must not be null, as every lookup asks it first without a test.
  RunServicesProvider(Ref<model::CorvServicesProvider> caller, Own own)
      : caller_(std::move(caller)), own_(std::move(own)), lists_(serviceLists()) {}

// The body of one named operation. The first layer that answers with something other than null
// wins: a caller with its own settings service hides the script's, and the service lists are asked
// only when both others have none.
#define CORVANE_RUN_OPERATION(operation, Interface)                      \
  Ref<Interface> operation() const override {                            \
    if (Ref<Interface> service = caller_->operation()) return service;   \
    if (Ref<Interface> service = own<Interface>()) return service;       \
    return lists_->operation();                                           \
  }
  // Expands the body above over the model's list of provided services. A service with no branch in
  // own() still compiles, and simply passes from the caller to the service lists.
  CORVANE_PROVIDED_SERVICES(CORVANE_RUN_OPERATION)
#undef CORVANE_RUN_OPERATION

  Ref<RefCounted> lookupCustomService(std::type_index serviceInterface) const override {
    // The same three layers in the same order as the named operations, so that a service asked for
    // by type and by operation comes from the same layer.
    if (Ref<RefCounted> service = caller_->lookupCustomService(serviceInterface)) return service;
    if (Ref<RefCounted> service = ownOf(serviceInterface)) return service;
    return lists_->lookupCustomService(serviceInterface);
  }

 private:
  // Picks the field at compile time, because each branch returns a different type. The data
  // formats, nested engines and script inputs have no branch here and are handed out by ownOf
  // alone.
  template <class Interface>
  Ref<Interface> own() const {
    if constexpr (std::is_same_v<Interface, model::SettingsService>) {
      return own_.settings;
    } else if constexpr (std::is_same_v<Interface, model::LanguageLevelService>) {
      return own_.languageLevel;
    } else if constexpr (std::is_same_v<Interface, model::ComponentLanguageLevelService>) {
      return own_.componentLanguageLevel;
    } else if constexpr (std::is_same_v<Interface, core::WorkingDirectoryService>) {
      return own_.workingDirectory;
    } else if constexpr (std::is_same_v<Interface, model::CpuLimitService>) {
      return own_.cpuLimit;
    } else if constexpr (std::is_same_v<Interface, model::PatternService>) {
      return own_.patterns;
    } else if constexpr (std::is_same_v<Interface, model::LoggingConfigurationService>) {
      return own_.loggingConfiguration;
    } else {
      return nullptr;
    }
  }

  // The run-time counterpart of own(). A service added to Own needs a line here, and a branch
  // there as well if the model has a named operation for it; otherwise the two ways of asking
  // would give different answers.
  Ref<RefCounted> ownOf(std::type_index type) const {
    if (type == typeid(model::SettingsService)) return own_.settings;
    if (type == typeid(model::LanguageLevelService)) return own_.languageLevel;
    if (type == typeid(model::ComponentLanguageLevelService)) return own_.componentLanguageLevel;
    if (type == typeid(core::WorkingDirectoryService)) return own_.workingDirectory;
    if (type == typeid(model::CpuLimitService)) return own_.cpuLimit;
    if (type == typeid(model::PatternService)) return own_.patterns;
    if (type == typeid(model::LoggingConfigurationService)) return own_.loggingConfiguration;
    if (type == typeid(module::DataFormatExtensionsLoaderService)) return own_.dataFormats;
    if (type == typeid(NestedEnginesService)) return own_.nestedEngines;
    if (type == typeid(ScriptInputComponentsService)) return own_.scriptInputs;
    return nullptr;
  }

  // The service lists' services, read once per process: one provider answers for every run.
  static const Ref<model::CorvServicesProvider>& serviceLists() {
    // A function-local static is initialised once even when several runs arrive together: the
    // first builds the provider and the others wait for it.
    static const Ref<model::CorvServicesProvider> lists = core::immortal(new model::SPICorvServicesProvider());
    return lists;
  }

  Ref<model::CorvServicesProvider> caller_;
  Own own_;
  Ref<model::CorvServicesProvider> lists_;
};

}  // namespace run
}  // namespace

// Builds a new manager and provider for every run, while the settings and the caller's logging
// service and resource manager are shared between runs.
Ref<model::ServiceManager> CompiledCorvaneScript::createResolvedServiceManager(model::ServiceManager& caller) const {
  // A limit of 0 or less means no limit: 0 and -1 give the no-op service, 1 already gives a real
  // one.
  const bool limited = maxTime_ >= 1;
  run::RunServicesProvider::Own own;
  own.settings = settings_;
  own.languageLevel = languageLevelService();
  // The levels are copied into the service's own container type, so the run does not refer back to
  // the script's map.
  own.componentLanguageLevel = makeRef<model::DefaultComponentLanguageLevelService>(
      model::DefaultComponentLanguageLevelService::Levels(componentLanguageLevels_.begin(), componentLanguageLevels_.end()));
  own.workingDirectory = core::CustomWorkingDirectoryService::apply([] { return core::FileHelper::tmpDir(); }, *settings_);
  // The casts give both arms of the conditional one type, since the two services are unrelated
  // classes to the compiler.
  own.cpuLimit = limited ? Ref<model::CpuLimitService>(makeRef<model::DefaultCpuLimitService>(settings_))
                         : Ref<model::CpuLimitService>(model::NoOpCpuLimitService::instance());
  // Follows the same flag as the CPU limit, so that pattern matching is limited exactly when the
  // run is. Change the two together.
  own.patterns = limited ? Ref<model::PatternService>(model::CpuLimitedPatternService::instance())
                         : Ref<model::PatternService>(model::DefaultPatternService::instance());
  own.loggingConfiguration = model::DefaultLoggingConfigurationService::instance();
  // Wrapped, not passed on directly, so the run's services hold the script's formats only weakly.
  // This and the next two fields stay null when the script has no such component.
  if (dataFormats_) own.dataFormats = makeRef<ScriptDataFormats>(dataFormats_);
  if (nestedEngines_) own.nestedEngines = makeRef<NestedEnginesService>(nestedEngines_);
  if (scriptInputs_) own.scriptInputs = makeRef<ScriptInputComponentsService>(scriptInputs_);
  return makeRef<model::ServiceManager>(caller.loggingService(), caller.resourceManager(),
                                        makeRef<run::RunServicesProvider>(caller.serviceProvider(), std::move(own)));
}

namespace {

// Holds a script while a run's context is open.
class ScriptKeeper final : public core::Closeable {
 public:
  // Holding the script is this object's whole work. The context owns the keeper as a closeable,
  // and the keeper owns the script.
  explicit ScriptKeeper(std::shared_ptr<const CompiledCorvaneScript> script) : script_(std::move(script)) {}
  // Nothing to do here: the script is released when the keeper itself is destroyed, not when it is
  // closed.
  void close() override {}

 private:
  std::shared_ptr<const CompiledCorvaneScript> script_;
};

}  // namespace

// Without a target the output comes back as the result's stream.
CorvaneResult CompiledCorvaneScript::writeCVResult(const BaseScriptingBindings& bindings) const {
  return write(bindings, *embeddingServiceManager(log_));
}

// On success the output is in the target and the result's stream stays unset, while the charset,
// media type and extension are filled in as usual. A null target behaves like writeCVResult.
CorvaneResult CompiledCorvaneScript::writeCVResultInto(const BaseScriptingBindings& bindings,
                                                       const Ref<core::OutputStream>& target) const {
  return write(bindings, *embeddingServiceManager(log_), target);
}

// The id goes before the media type, with no second try: given the id `csv` and the text
// `application/json`, only `csv` is looked up, even if it is unknown. Null means either an unknown
// format or nothing declared, so callers check the declaration to tell these apart.
const module::DataFormat* CompiledCorvaneScript::declaredFormat(const DeclaredFormat& declared,
                                                                model::EvaluationContext& ctx) {
  if (declared.id) return module::DataFormatManager::byName(*declared.id, ctx);
  if (declared.mimeText) return module::DataFormatManager::byContentType(*declared.mimeText, ctx);
  return nullptr;
}

// The script's declared output comes first, and the default media type is used only when the
// script declares none. The two cases also take their options from different places: the
// executable configures a declared writer, the default properties configure the other.
Ref<module::Writer> CompiledCorvaneScript::chooseWriter(const Ref<core::OutputStream>& target,
                                                        model::EvaluationContext& ctx) const {
  const module::TargetProvider::Target into = target ? module::TargetProvider::Target(target) : module::TargetProvider::Target();
  const DeclaredFormat& output = unit_->output();
  if (output.declared()) {
    // A declared format that is unknown is an error: writing another format instead would be wrong.
    const module::DataFormat* format = declaredFormat(output, ctx);
    // The error names what was looked up: the id when there is one, else the media type's text.
    if (!format && output.id) throw core::UnknownDataFormatException(output.location, *output.id, ctx);
    if (!format) throw core::UnknownContentTypeException(output.location, *output.mimeText, ctx);
    std::optional<parser::MimeType> mimeType = output.mimeType;
    // Text without a parsed type means that parsing failed when the unit was built. Parsing it
    // again raises that error inside the run, where it can be reported.
    if (output.mimeText && !mimeType) mimeType = parser::MimeType::fromSimpleString(*output.mimeText);
    Ref<module::Writer> writer = format->writer(into, mimeType, ctx);
    executable_->configureWriter(*writer, ctx);
    return writer;
  }
  if (const module::DataFormat* format = module::DataFormatManager::byContentType(defaultOutputMimeType_, ctx)) {
    Ref<module::Writer> writer = format->writer(into, std::nullopt, ctx);
    // The default properties were given for the default format, so they are not applied to a
    // writer the script declared.
    interpreted::ConfigurationHelper::configure(*writer, defaultWriterProperties_, ctx.serviceManager().loggingService());
    return writer;
  }
  // Reached only when the script declares no output and no format is known for the default media
  // type.
  throw std::runtime_error("Writer was not specified. Please declare: output <mimeType> in your script file.");
}

// Goes through the bindings, not the declarations: a declared input that is not bound gets no
// reader, and a bound one that is not declared is read by its own media type. A failure drops the
// readers made so far with the local map.
interpreted::Readers CompiledCorvaneScript::createReaders(const BaseScriptingBindings& bindings, bool streamingPermitted,
                                                          model::EvaluationContext& ctx) const {
  // Read before any input is: a bound that does not read fails the run naming it, whatever reads
  // or spills next. So does the length of a value shown in an error, which only the text of a
  // failure reads otherwise (and leaves the value out when the read fails).
  ctx.serviceManager().settingsService()->workingDirectorySettings().maxInputBufferSize();
  core::RuntimeConfigProperties::MAX_STRING_VALUE_MESSAGE_LENGTH();
  interpreted::Readers readers;
  for (const auto& [name, binding] : bindings.bindings()) {
    const DeclaredInput* declared = unit_->input(name);
    std::string mimeText;
    // A declared format takes precedence over the binding's media type: an input declared as JSON
    // and bound as `text/plain` is read as JSON. If the declared format is not found, the
    // binding's type is used.
    if (const module::DataFormat* format = declared ? declaredFormat(declared->format, ctx) : nullptr) {
      mimeText = format->defaultMimeType().toString();
    } else if (binding.getMimeType()) {
      mimeText = *binding.getMimeType();
    } else {
      throw ScriptingEngineSetupException("Unable to detect reader type for `" + name +
                                          "`, as no MimeType was set. Please declare the input directive i.e. input `" +
                                          name + "` application/xml");
    }
    const module::DataFormat* format = module::DataFormatManager::byContentType(mimeText, ctx);
    if (!format) throw ScriptingEngineSetupException("Data Format not supported " + mimeText + " for input " + name + ".");
    // Three conditions must hold: the run permits streaming, the header declares the input, and
    // its variable was marked as streamable. An undeclared input is therefore read whole.
    const bool streamed = streamingPermitted && declared && declared->streamingCapable;
    // A host's input read through its callback ends with the run's time, however it is drained.
    if (const auto* piped = std::get_if<Ref<core::InputStream>>(&binding.content())) {
      if (auto* pipe = core::dynCast<module::PipeInputStream>(piped->get())) pipe->limitTimeBy(ctx);
    }
    Ref<module::SourceProvider> source;
    // Only making the source is guarded, since that is where Base64 text may be decoded in full.
    // Other failures, such as a malformed media type, pass through unchanged.
    try {
      source = bindingSource(binding, parser::MimeType::fromSimpleString(mimeText), streamed);
    } catch (const std::bad_alloc&) {
      // The host's text decoded for a reader that takes it whole: named as the reader names it.
      const std::string readerName = format->reader(module::SourceProvider::apply(std::vector<std::uint8_t>{}), ctx)->getName();
      throw module::ReaderOutOfMemoryException(module::ReaderOutOfMemoryException::textFor(readerName, name));
    }
    Ref<module::Reader> reader = format->reader(std::move(source), ctx);
    // The caller's options go in before the streaming step below, which checks whether they
    // already asked for streaming.
    for (const auto& [option, value] : binding.getProperties()) {
      reader->setOption(parser::UnknownLocation::ref(), option, value, ctx);
    }
    // A cross cast: ConfigurableStreaming is an optional interface beside the object's class.
    auto* streaming = streamed ? dynamic_cast<module::ConfigurableStreaming*>(&reader->settings()) : nullptr;
    // Null when the input is not streamed or when this reader's settings have no streaming
    // support. The reader then keeps its ordinary way of reading.
    if (streaming) {
      // A read asked for whole (the option off) still fails as a whole read does.
      const bool asked = streaming->streaming();
      // Must come after asked is read; otherwise the option would look as if the caller had set
      // it, and markStreamedByChoice would never be called.
      reader->setOption(parser::UnknownLocation::ref(), "streaming", true, ctx);
      streaming->markReadOnce();
      if (!asked) streaming->markStreamedByChoice();
    }
    readers.emplace(name, std::move(reader));
  }
  return readers;
}

// Call this before executing, so that the listeners see the run from its start. It is const
// because only the executable behind the pointer changes; that executable belongs to the unit and
// is the same for every script wrapping it.
void CompiledCorvaneScript::attachRunListeners() const {
  if (settings_->telemetrySettings().enabled()) executable_->addExecutionListener(debugger::ExecutionTelemetryListener::instance());
  if (debugHost_) {
    debugHost_->startDebugSession();
    executable_->addExecutionListener(debugHost_->executor());
    executable_->materializedValuesExecution(true);
  }
}

// An exception leaving a destructor would end the process, so a failing close is swallowed here.
// Callers who need to see that failure call close() themselves.
ExecuteResult::~ExecuteResult() {
  try {
    close();
  } catch (...) {
  }
}

// May be called repeatedly, and does nothing for a result without a context.
void ExecuteResult::close() {
  if (closed_ || !context_) return;
  // Set before the context is closed: if that throws, the destructor does not close a second time
  // and release a holder that is not its own.
  closed_ = true;
  context_->close();
}

// Returns the value itself instead of writing it. The result keeps the context open, because the
// value may still need the context when the caller reads it.
ExecuteResult CompiledCorvaneScript::doExec(const BaseScriptingBindings& bindings, model::ServiceManager& caller) const {
  const Ref<model::ServiceManager> services = createResolvedServiceManager(caller);
  Ref<model::EvaluationContext> ctx = model::EvaluationContext::create(services);
  // One holder for the run itself, released when the value is handed out; the result holds the other.
  ctx->newAsyncExecution();
  model::ValueRef value;
  try {
    // Streaming is refused whatever the header says: a streamed input can be read only once, while
    // the caller may go over the returned value again.
    const interpreted::Readers readers = createReaders(bindings, false, *ctx);
    const interpreted::NamedValues values(bindings.literalValues().begin(), bindings.literalValues().end());
    attachRunListeners();
    if (debugHost_) {
      // The value is made whole under the debugger: nothing of it runs after the debugged run.
      value = debugHost_->debuggedRun<model::ValueRef>(
          [&] { return executable_->execute(readers, values, *ctx)->materialize(*ctx); });
    } else {
      // Not materialized here, unlike under the debugger, so parts of the value may be computed
      // only when the caller reads them.
      value = executable_->execute(readers, values, *ctx);
    }
  } catch (...) {
    // No result will hold the context: release what the run registered now.
    closeFailedRun(*ctx, 2);
    throw;
  }
  // Two holders become one. The context stays open until the result is closed or destroyed.
  ctx->close();
  return ExecuteResult(std::move(value), std::move(ctx));
}

namespace {

// The caller's target behind the bound of the engine's own output buffer: that buffer keeps its
// first max_memory_allocation bytes in memory and bounds its file by max_output_buffer_size, so a
// write fails once the bytes pass both.
Ref<core::OutputStream> boundedTarget(const Ref<core::OutputStream>& target, const Ref<model::SettingsService>& settings) {
  const std::int64_t limit = settings->workingDirectorySettings().maxOutputBufferSize();
  // A negative setting means no bound, and the target is used without a wrapper.
  if (limit < 0) return target;
  const std::int64_t inMemory = settings->memorySettings().maxMemoryAllocation();
  // The larger of the two is the bound: a limit of 100 with 400 bytes allowed in memory gives 400,
  // and a limit of 1000 gives 1000.
  return makeRef<module::LimitedOutputStream>(target, settings, std::max(limit, inMemory));
}

}  // namespace

// Services come first, then the context, the writer, the readers and the run itself. The writer
// must precede the readers, because whether it supports streaming decides how the inputs are read.
CorvaneResult CompiledCorvaneScript::write(const BaseScriptingBindings& bindings, model::ServiceManager& caller,
                                           const Ref<core::OutputStream>& target) const {
  const Ref<model::ServiceManager> services = createResolvedServiceManager(caller);
  const Ref<model::EvaluationContext> ctx = model::EvaluationContext::create(services);
  // A deferred write evaluates the script's values on a task after the run has returned: the
  // script stays while the run's context is open.
  if (std::shared_ptr<const CompiledCorvaneScript> self = weak_from_this().lock()) {
    // Needs a shared_ptr owning the script. When there is none, lock() gives null, nothing is
    // registered, and the script's owner has to keep it alive until the context closes.
    ctx->registerCloseable(makeRef<ScriptKeeper>(std::move(self)));
  }
  Ref<module::Writer> writer;
  interpreted::Readers readers;
  Ref<core::OutputStream> into;
  try {
    // The bounds come from the run's resolved services, so a settings service provided by the
    // caller takes precedence over the script's.
    if (target) into = boundedTarget(target, services->settingsService());
    writer = chooseWriter(into, *ctx);
    // A debugged run reads its inputs whole: a paused frame shows them and they are read again.
    readers = createReaders(bindings, writer->supportsStreaming() && !debugHost_, *ctx);
    attachRunListeners();
    if (debugHost_) debugHost_->startDebugSession();
  } catch (...) {
    // The executable closes the context once it writes; before that the run closes it itself.
    closeFailedRun(*ctx, 1);
    throw;
  }
  interpreted::NamedValues values(bindings.literalValues().begin(), bindings.literalValues().end());
  // Captures by reference, so it has to finish before this function's locals go away; both uses
  // below wait for its result.
  const auto run = [&] { return executable_->writeWith(writer, readers, values, true, *ctx); };
  auto [content, charset] = debugHost_ ? debugHost_->debuggedRun<interpreted::WrittenResult>(run) : run();

  CorvaneResult result;
  // The content is one of three things: an input stream to hand back, an output stream, or
  // nothing.
  const auto* written = std::get_if<Ref<core::OutputStream>>(&content);
  if (auto* stream = std::get_if<Ref<core::InputStream>>(&content)) {
    result.stream = *stream;
  } else if (into && written && written->get() == into.get()) {
    // The output is in the caller's target.
  } else {
    // Records why the result has no stream, for a caller who expected one. An output stream lands
    // here when it is not the one made for the caller's target.
    result.otherContentKind = std::holds_alternative<std::monostate>(content) ? "nothing" : "an output stream";
  }
  result.charset = charset;
  const module::DataFormat* format = writer->dataFormat();
  // This is the format's default media type, which may differ from the one the script declared.
  // The configured default stands in when the writer names no format.
  result.mimeType = format ? format->defaultMimeType().toString() : defaultOutputMimeType_;
  const std::vector<std::string> extensions = format ? format->fileExtensions() : std::vector<std::string>{};
  // The first extension listed is taken as the main one, and `.txt` covers both an empty list and
  // a writer without a format.
  result.extension = extensions.empty() ? ".txt" : extensions.front();
  result.binary = format && format->binaryFormat();
  return result;
}

}  // namespace corvane::runtime
