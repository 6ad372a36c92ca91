#pragma once

// One compiled script as the engine hands it out: the compiled unit (the executable and what the
// compilation resolved) and what every run of it needs that does not depend on the inputs. Each run
// builds its own service manager (over the caller's), evaluation context, readers and writer, so
// runs on several threads share one compiled script; nothing a run registers is left on the shared
// executable. Several scripts handed out may share one unit (the engine's cache of compiled scripts).

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "interpreted/ConfigurationHelper.h"
#include "interpreted/ExecutableCorv.h"
#include "model/CorvServicesProvider.h"
#include "model/ServiceManager.h"
#include "model/service/RuntimeSettings.h"
#include "model/service/SettingsService.h"
#include "parser/location/Location.h"
#include "parser/module/MimeType.h"
#include "utils/CorvaneVersion.h"
#include "runtime/CorvaneScriptingEngine.h"
#include "runtime/engine/ModuleComponents.h"

namespace corvane::module {
class DataFormatExtensionsLoaderService;
}

namespace corvane::debugger {
class DebugHost;
}

namespace corvane::parser {
class ParsingContext;
}

namespace corvane::runtime {

// The service manager of a run over the caller's: the caller's logging service, resource manager
// and services first (so a nested run keeps its caller's security manager), then the script's own,
// then the service lists, then the built-in defaults.
Ref<model::ServiceManager> resolvedServiceManager(model::ServiceManager& caller,
                                                  model::UserDefinedServicesProvider::Services scriptServices);

// The caller's manager of a run through the embedding interface: the interface's security manager
// and nothing else of its own, over the log given (null: the default logging service).
Ref<model::ServiceManager> embeddingServiceManager(Ref<model::LoggingService> log = nullptr);

// What an execution run answers: the script's value, unwritten, and the run's context, kept open
// so that the value can still read its inputs lazily. Closing it (once; later closes do nothing)
// closes the context and releases what the run registered.
class ExecuteResult final {
 public:
  ExecuteResult(model::ValueRef value, Ref<model::EvaluationContext> context)
      : value_(std::move(value)), context_(std::move(context)) {}
  ExecuteResult(ExecuteResult&&) noexcept = default;
  ExecuteResult& operator=(ExecuteResult&&) = delete;
  ~ExecuteResult();

  const model::ValueRef& value() const noexcept { return value_; }
  model::EvaluationContext& context() const noexcept { return *context_; }
  void close();

 private:
  model::ValueRef value_;
  Ref<model::EvaluationContext> context_;
  bool closed_ = false;
};

// A data format as a directive of the script names it, taken from the tree once, when the script
// is compiled: by media type (its text, and the text parsed when it parses), by format id, or by
// both ("output text/markdown with text": the id names the format, which writes under the type).
struct DeclaredFormat {
  std::optional<std::string> mimeText;
  std::optional<parser::MimeType> mimeType;
  std::optional<std::string> id;
  parser::LocationRef location;

  bool declared() const noexcept { return mimeText || id; }
};

// What a script declares of one input: its format, and whether the compiler marked it for streaming.
struct DeclaredInput {
  DeclaredFormat format;
  bool streamingCapable = false;
};

// What one compilation made, shared by every compiled script handed out for it and never changed
// once made (the executable's listeners aside, each of which joins once): the compilation's context,
// kept as long as the executable built under it; the executable, whose time limit is set before the
// unit is made; the output and input directives resolved from the tree; and the compilation's
// warnings rendered with their places, which the engine hands the log of every request the unit
// answers (its own log once).
class CompiledUnit final {
 public:
  // warningsLogged: the engine's own log was given the warnings when they were made.
  CompiledUnit(std::unique_ptr<parser::ParsingContext> context, std::shared_ptr<interpreted::InterpretedExecutable> executable,
               std::vector<std::string> warnings = {}, bool warningsLogged = false);
  ~CompiledUnit();
  CompiledUnit(const CompiledUnit&) = delete;
  CompiledUnit& operator=(const CompiledUnit&) = delete;

  interpreted::InterpretedExecutable& executable() const noexcept { return *executable_; }
  const DeclaredFormat& output() const noexcept { return output_; }
  // The declared input of the name; null for an undeclared one.
  const DeclaredInput* input(const std::string& name) const;
  const std::vector<std::string>& warnings() const noexcept { return warnings_; }
  // True for the first caller only, unless the warnings were logged when made: whether the engine's
  // own log is still to be told them.
  bool claimWarningsForEngineLog() const noexcept { return !warningsLogged_.exchange(true); }
  // The memory the unit holds, roughly: its trees' arenas and its warnings (not its source text).
  std::size_t approximateBytes() const noexcept;

 private:
  std::unique_ptr<parser::ParsingContext> context_;
  std::shared_ptr<interpreted::InterpretedExecutable> executable_;
  // Runs look the directives' formats up in their own data-format service: a caller's services may
  // offer other formats, and formats written as modules load with a run's context.
  DeclaredFormat output_;
  std::unordered_map<std::string, DeclaredInput> inputs_;
  std::vector<std::string> warnings_;
  mutable std::atomic<bool> warningsLogged_;
};

class CompiledCorvaneScript final : public CorvaneScript, public std::enable_shared_from_this<CompiledCorvaneScript> {
 public:
  // components: the compilation's module components; with a resolver, the data formats written as
  // modules that it finds are offered after the built-in ones (loaded on the first lookup that
  // needs them, then kept for every run of this script). maxTime: the runs' limit, the one the
  // unit's executable was given.
  CompiledCorvaneScript(std::shared_ptr<const CompiledUnit> unit, std::string defaultOutputMimeType,
                        interpreted::OptionProperties defaultWriterProperties, std::int64_t maxTime,
                        std::optional<utils::CorvaneVersion> languageLevel = std::nullopt,
                        std::map<std::string, utils::CorvaneVersion> componentLanguageLevels = {},
                        ModuleComponents components = {}, std::shared_ptr<debugger::DebugHost> debugHost = nullptr,
                        Ref<model::LoggingService> log = nullptr);
  ~CompiledCorvaneScript() override;

  // A write run over a new service manager holding the embedding interface's security manager and
  // the script's log (the default logging service when it was given none).
  CorvaneResult writeCVResult(const BaseScriptingBindings& bindings) const override;
  CorvaneResult writeCVResultInto(const BaseScriptingBindings& bindings, const Ref<core::OutputStream>& target) const override;
  // A write run whose services come from the caller's manager first (a nested run inherits its
  // caller's security manager that way). The caller's manager is not changed. With a target, the
  // output goes into it (writeCVResultInto).
  CorvaneResult write(const BaseScriptingBindings& bindings, model::ServiceManager& caller,
                      const Ref<core::OutputStream>& target = {}) const;
  // An execution run: the script's value, its inputs read without streaming. The caller closes the
  // result. A failed run closes its context and releases what it registered before the failure
  // leaves.
  ExecuteResult doExec(const BaseScriptingBindings& bindings, model::ServiceManager& caller) const;

  // The readers of every binding, whether or not the script uses it; none has read anything.
  interpreted::Readers createReaders(const BaseScriptingBindings& bindings, bool streamingPermitted,
                                     model::EvaluationContext& ctx) const;
  // Over the caller's manager, the script's services made anew: its settings service, language
  // levels, working directory (the system's temporary directory), and with a time limit of 1 or
  // more the CPU-limited services (the no-op ones otherwise); and the script's data formats.
  Ref<model::ServiceManager> createResolvedServiceManager(model::ServiceManager& caller) const;

  // The script's settings: its own properties, then the process's system properties for every key
  // they lack. Shared by all runs; a group is read once, on first use.
  const Ref<model::SimpleSettingsService>& settingsService() const noexcept { return settings_; }
  model::MapPropertyTable& properties() const noexcept { return *properties_; }

  const interpreted::InterpretedExecutable& executable() const noexcept { return unit_->executable(); }
  const std::shared_ptr<const CompiledUnit>& unit() const noexcept { return unit_; }

 private:
  Ref<module::Writer> chooseWriter(const Ref<core::OutputStream>& target, model::EvaluationContext& ctx) const;
  // The listeners a run's settings ask for: the telemetry listener; for a debugged run the
  // engine's debugger, with values materialised. Each joins the executable once.
  void attachRunListeners() const;
  // The format a declaration names among the run's formats; null when it names none or an unknown one.
  static const module::DataFormat* declaredFormat(const DeclaredFormat& declared, model::EvaluationContext& ctx);
  // The script's level when the compilation gave one, else the engine's.
  Ref<model::LanguageLevelService> languageLevelService() const;

  std::shared_ptr<const CompiledUnit> unit_;
  interpreted::InterpretedExecutable* executable_;
  std::string defaultOutputMimeType_;
  interpreted::OptionProperties defaultWriterProperties_;
  std::int64_t maxTime_;
  std::optional<utils::CorvaneVersion> languageLevel_;
  std::map<std::string, utils::CorvaneVersion> componentLanguageLevels_;
  Ref<model::MapPropertyTable> properties_;
  Ref<model::SimpleSettingsService> settings_;
  // The built-in formats, then those written as modules; null without module components. Runs
  // reach it through a weak handle: module contexts keep a run's services past the script, and the
  // formats keep compiled modules.
  std::shared_ptr<const Ref<module::DataFormatExtensionsLoaderService>> dataFormats_;
  // The nested engines of the host engine, offered to runs as a service; null for a nested script.
  std::shared_ptr<NestedEngines> nestedEngines_;
  std::shared_ptr<const ModuleComponents> scriptInputs_;
  // The engine's debugger when its runs are debugged, else null.
  std::shared_ptr<debugger::DebugHost> debugHost_;
  // What the runs log, and the warnings of its compilation; null: the default logging service.
  Ref<model::LoggingService> log_;
};

}  // namespace corvane::runtime
