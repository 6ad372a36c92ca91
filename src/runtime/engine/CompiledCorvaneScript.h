#pragma once

// One compiled script as the engine hands it out: the executable and what every run of it needs
// that does not depend on the inputs. Each run builds its own service manager (over the caller's),
// evaluation context, readers and writer, so runs on several threads share one compiled script;
// nothing a run registers is left on the shared executable.

#include <cstdint>
#include <memory>
#include <string>

#include "interpreted/ConfigurationHelper.h"
#include "interpreted/ExecutableCorv.h"
#include "model/ServiceManager.h"
#include "runtime/CorvaneScriptingEngine.h"

namespace corvane::parser {
class ParsingContext;
}

namespace corvane::runtime {

// The service manager of a run over the caller's: the caller's logging service, resource manager
// and services first (so a nested run keeps its caller's security manager), then the script's own
// (the no-op CPU-limit service without a time limit), then the built-in defaults.
Ref<model::ServiceManager> resolvedServiceManager(model::ServiceManager& caller, std::int64_t maxTime);

// The caller's manager of a run through the embedding interface: the interface's security manager
// and nothing else of its own.
Ref<model::ServiceManager> embeddingServiceManager();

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

class CompiledCorvaneScript final : public CorvaneScript {
 public:
  // context: the compilation's context, kept as long as the executable built under it.
  CompiledCorvaneScript(std::unique_ptr<parser::ParsingContext> context,
                        std::shared_ptr<interpreted::InterpretedExecutable> executable, std::string defaultOutputMimeType,
                        interpreted::OptionProperties defaultWriterProperties, std::int64_t maxTime);
  ~CompiledCorvaneScript() override;

  // A write run over a new service manager holding the embedding interface's security manager.
  CorvaneResult writeCVResult(const BaseScriptingBindings& bindings) const override;
  // A write run whose services come from the caller's manager first (a nested run inherits its
  // caller's security manager that way). The caller's manager is not changed.
  CorvaneResult write(const BaseScriptingBindings& bindings, model::ServiceManager& caller) const;
  // An execution run: the script's value, its inputs read without streaming. The caller closes the
  // result. A failed run closes its context and releases what it registered before the failure
  // leaves.
  ExecuteResult doExec(const BaseScriptingBindings& bindings, model::ServiceManager& caller) const;

  // The readers of every binding, whether or not the script uses it; none has read anything.
  interpreted::Readers createReaders(const BaseScriptingBindings& bindings, bool streamingPermitted,
                                     model::EvaluationContext& ctx) const;
  Ref<model::ServiceManager> createResolvedServiceManager(model::ServiceManager& caller) const {
    return resolvedServiceManager(caller, maxTime_);
  }

  const interpreted::InterpretedExecutable& executable() const noexcept { return *executable_; }

 private:
  Ref<module::Writer> chooseWriter(model::EvaluationContext& ctx) const;

  std::unique_ptr<parser::ParsingContext> context_;
  std::shared_ptr<interpreted::InterpretedExecutable> executable_;
  std::string defaultOutputMimeType_;
  interpreted::OptionProperties defaultWriterProperties_;
  std::int64_t maxTime_;
};

}  // namespace corvane::runtime
