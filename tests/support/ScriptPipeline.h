#pragma once

// A script run the way the engine will run it, for tests: the script chain to its scope stage,
// then the runtime chain (common-subexpression reduction and constant folding unless turned off,
// the pre-compiler's marks, the translation), then one run with JSON inputs written as JSON. Modules resolve from the engine's
// embedded resources first, then from the texts given with `module`. One pipeline keeps one
// module cache and one module node compiler for all its compilations.

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "interpreted/ExecutableCorv.h"
#include "parser/phase/ModuleParsingPhasesManagers.h"
#include "parser/phase/ParsingContext.h"
#include "support/HostResolverStub.h"
#include "support/TestContexts.h"

namespace corvane::interpreted {
class DefaultRuntimeModuleNodeCompiler;
}

namespace corvane::testing {

// Named JSON texts, in order.
using JsonInputs = std::vector<std::pair<std::string, std::string>>;

class ScriptPipeline {
 public:
  // What a run gave: the written JSON, or the message of the failure (compile or run).
  struct Outcome {
    bool ok = false;
    std::string text;
  };

  explicit ScriptPipeline(bool folding = true, bool reduction = true);
  // Modules resolve from `first` before the engine's resources, and load from their pre-compiled
  // form when `first` has one (the "bcvl" loader over the whole chain).
  explicit ScriptPipeline(sdk::ResolverRef first);
  ~ScriptPipeline();

  ScriptPipeline& module(const std::string& name, std::string text);
  // Runs read their JSON inputs as UTF-8 bytes held in memory, as a host hands them, instead of
  // as text.
  ScriptPipeline& inputsAsBytes(bool on) {
    inputsAsBytes_ = on;
    return *this;
  }

  // The executable, or the compilation's error text. The inputs are declared to the script as
  // the host declares its inputs (of any type).
  std::variant<std::shared_ptr<interpreted::InterpretedExecutable>, std::string> compile(
      const std::string& script, const std::vector<std::string>& inputs = {});
  // One run of a compiled script on the calling thread, under the services given (a security
  // manager...), the logging service given, and the defaults for the rest.
  Outcome run(const interpreted::InterpretedExecutable& executable, const JsonInputs& inputs = {},
              TestContext::Services services = {}, Ref<model::LoggingService> logging = nullptr);
  // compile, then run.
  Outcome run(const std::string& script, const JsonInputs& inputs = {});

  HostResolverStub& host() { return *host_; }
  interpreted::DefaultRuntimeModuleNodeCompiler& moduleNodeCompiler() { return *compiler_; }
  // A new compilation context over the pipeline's module cache.
  parser::ParsingContext& context();

 private:
  bool folding_;
  bool reduction_;
  bool inputsAsBytes_ = false;
  std::shared_ptr<HostResolverStub> host_;
  std::shared_ptr<parser::DefaultModuleParsingPhasesManager> manager_;
  std::shared_ptr<interpreted::DefaultRuntimeModuleNodeCompiler> compiler_;
  // Compilations' contexts live as long as the pipeline: compiled modules may point at them.
  std::vector<std::unique_ptr<parser::ParsingContext>> contexts_;
};

}  // namespace corvane::testing
