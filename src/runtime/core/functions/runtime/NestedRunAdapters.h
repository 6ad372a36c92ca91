#pragma once

// What a nested run of run and eval calls back into: the module resolver over the call's `fs`
// object, the logging service over a script's logger object and the security manager over a
// script's function. The script's functions are called under the calling script's context.

#include <mutex>
#include <optional>

#include "model/CapturedContext.h"
#include "model/service/LoggingService.h"
#include "model/service/SecurityManagerService.h"
#include "model/values/Content.h"
#include "model/values/FunctionValue.h"
#include "sdk/CorvResourceResolver.h"

namespace corvane::runtime {

// Modules from the `fs` object: the module a::B is the entry "/a/B.cvl", its value coerced to
// String; no binary modules, no cache (every lookup searches `fs` again).
class ObjectBasedResourceResolver final : public sdk::CorvResourceResolver {
 public:
  ObjectBasedResourceResolver(model::ObjectSeqRef fs, model::EvaluationContext& ctx) : fs_(std::move(fs)), ctx_(ctx) {}

  bool canResolveResource(const parser::ResourceIdentifier& id) const override;
  std::optional<sdk::CorvResourceRef> resolve(const parser::ResourceIdentifier& id) const override;
  std::optional<Ref<const sdk::BinaryCorvResource>> resolveBinaryPath(std::string_view) const override {
    return std::nullopt;
  }

 private:
  model::ObjectSeqRef fs_;
  model::CapturedContext ctx_;
};

// Forwards info, warning and error lines to the logger object's "log" function with the level,
// the message and the context that "initialize" answered ({} without it); debug lines are
// dropped. Without "log" every line fails with CorvRuntimeException "`log` field is required in
// LoggingService at the RuntimeConfiguration".
class CorvFunctionLoggingService final : public model::LoggingService {
 public:
  CorvFunctionLoggingService(model::ObjectSeqRef loggerService, model::EvaluationContext& ctx);

  bool isDebugEnabled() const override { return false; }
  bool isInfoEnabled() const override { return true; }
  void logDebug(std::string_view) const override {}
  void logError(std::string_view message) const override { forward(errorLevel_, message); }
  void logInfo(std::string_view message) const override { forward(infoLevel_, message); }
  void logWarn(std::string_view message) const override { forward(warnLevel_, message); }

  // Calls "initialize" when present and keeps its answer as the context of every log call.
  void initialize();
  // Calls "shutdown" when present.
  void shutdown();

 private:
  void forward(const model::ValueRef& level, std::string_view message) const;

  model::ObjectSeqRef loggerService_;
  model::CapturedContext ctx_;
  model::ValueRef infoLevel_;
  model::ValueRef warnLevel_;
  model::ValueRef errorLevel_;
  model::ValueRef context_;
  mutable std::mutex lock_;
  mutable model::FunctionValueRef logger_;
};

// Grants a privilege when the script's function, called with its name and the guarded call's
// arguments as an array, answers a value that coerces to true.
class CorvFunctionSecurityManager final : public model::SecurityManagerService {
 public:
  CorvFunctionSecurityManager(model::FunctionValueRef function, model::EvaluationContext& ctx)
      : function_(std::move(function)), ctx_(ctx) {}
  bool doSupports(const model::CorvRuntimePrivilege& privilege, CallArguments arguments) const override;

 private:
  model::FunctionValueRef function_;
  model::CapturedContext ctx_;
};

}  // namespace corvane::runtime
