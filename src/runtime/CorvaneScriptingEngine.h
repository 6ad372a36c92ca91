#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Ref.h"
#include "runtime/ScriptingBindings.h"
#include "sdk/CorvResourceResolver.h"

namespace corvane::model {
class LoggingService;
}

namespace corvane::runtime {

// A compiled script as the engine hands it out; run any number of times, from any thread.
class CorvaneScript {
 public:
  virtual ~CorvaneScript() = default;
  // Executes the script with the bindings and writes its result with the script's output format.
  // Failures of the run are the engine's run-time errors.
  virtual CorvaneResult writeCVResult(const BaseScriptingBindings& bindings) const = 0;
  // The same, the output written into `target` as the writer makes it, bounded as the engine's own
  // output buffer is (past max_output_buffer_size, and past what that buffer keeps in memory, a
  // write fails). The result has no stream then, unless the writer handed its output over as a
  // stream of its own (a deferred write), which the caller reads instead.
  virtual CorvaneResult writeCVResultInto(const BaseScriptingBindings& bindings,
                                          const Ref<core::OutputStream>& target) const = 0;
};

// Compiles scripts; shared by every run of one engine.
class CorvaneScriptingEngine {
 public:
  virtual ~CorvaneScriptingEngine() = default;
  // Compiles the script (UTF-8) with the given names as its implicit inputs. A script that does not
  // compile fails with a message that lists its errors. A time limit of 0 or more milliseconds
  // bounds the compilation, and one of 1 or more each run of the script (negative: none). The
  // compilation's warnings, and every line the runs of the script log, go to `log`; without one,
  // to the engine's own log.
  virtual std::shared_ptr<const CorvaneScript> compile(std::string_view script, const std::vector<std::string>& inputNames,
                                                       std::int64_t maxTime = -1,
                                                       Ref<model::LoggingService> log = nullptr) const = 0;
  // The engine is going: nothing keeps its runs waiting from here on (a debugged run waiting for a
  // client, or paused, goes on without the debugger). Runs still in flight end as they would.
  virtual void shutdown() const noexcept {}
};

// What a host asks of an engine when it makes it: the engine's switches, and its own log.
struct EngineSettings {
  bool parsingMetricsEnabled = false;               // every compilation collects parsing metrics
  bool commonSubexpressionReductionEnabled = true;  // off: repeated selector chains stay as written
  bool debugEnabled = false;                        // runs wait for a debugging client and run under it
  std::int32_t debugPort = 6565;                    // 0: a port the system picks
  std::string debugAddress = "127.0.0.1";           // numeric IPv4; the debugger listens there only
  // The engine's own lines (the debugger's) and what compilations asked without a log of their own
  // log; null: standard error.
  Ref<model::LoggingService> log;
};

// The engine of the C interface: modules from the built-in resources first, then from the host's
// resolver when one is given. Fails with ScriptingEngineSetupException when it cannot be built.
std::shared_ptr<const CorvaneScriptingEngine> makeScriptingEngine(sdk::ResolverRef hostResolver,
                                                                  const EngineSettings& settings = {});

}  // namespace corvane::runtime
