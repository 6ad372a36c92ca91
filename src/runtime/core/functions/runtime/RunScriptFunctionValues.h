#pragma once

// run and eval of cv::Runtime: compile a script held as data, with its modules in an `fs` object,
// and run it in a nested engine of the host engine with its own inputs, limits, security manager
// and logging. Both answer a Result object; run writes the nested result, eval answers the value.

#include <exception>

#include "core/functions/QuinaryFunctionValue.h"
#include "runtime/core/functions/BuiltInShapes.h"
#include "runtime/engine/NestedEngines.h"

namespace corvane::model {
class InMemoryLoggingService;
class ServiceManager;
}

namespace corvane::runtime {

class CompiledCorvaneScript;
class ScriptingBindings;

// The common algorithm, which needs the "Execution" privilege. Failures before the compilation
// (arguments, configuration, a missing main script, malformed reader inputs) always reach the
// caller; later ones become {success: false, error} unless "onException" is not "HANDLE".
class BaseRunFunctionValue : public core::SecureQuinaryFunctionValue {
 public:
  BaseRunFunctionValue();

  TypeRef First() const override { return model::RuntimeTypes::ref(TypeKind::String); }
  TypeRef Second() const override { return model::RuntimeTypes::ref(TypeKind::Object); }
  TypeRef Third() const override { return model::RuntimeTypes::ref(TypeKind::Object); }
  TypeRef Forth() const override { return model::RuntimeTypes::ref(TypeKind::Object); }
  TypeRef Fifth() const override { return model::RuntimeTypes::ref(TypeKind::Object); }
  std::string firstParamName() const override { return "fileToExecute"; }
  std::string secondParamName() const override { return "fs"; }
  std::string thirdParamName() const override { return "readerInputs"; }
  std::string forthParamName() const override { return "inputValues"; }
  std::string fifthParamName() const override { return "configuration"; }
  core::DefaultValue thirdDefaultValue() const override { return emptyObject_; }
  core::DefaultValue forthDefaultValue() const override { return emptyObject_; }
  core::DefaultValue fifthDefaultValue() const override { return emptyObject_; }
  const model::CorvRuntimePrivilege& requiredPrivilege() const override {
    return model::CorvRuntimePrivilege::Execution();
  }

  ValueRef onSecureExecution(const ValueRef& fileToExecute, const ValueRef& fs, const ValueRef& readerInputs,
                             const ValueRef& inputValues, const ValueRef& configuration,
                             EvaluationContext& ctx) const final;

  // "HANDLE" exactly.
  static bool isHandle(std::string_view mode) noexcept { return mode == "HANDLE"; }
  static ValueRef buildLogs(const model::InMemoryLoggingService& logs);
  // The failure object of a nested failure, by its family: the compilation (located at its first
  // error), a located failure (with the script call stack of a runtime error), anything else (also
  // reported to the caller's logging service).
  static ValueRef buildErrorObject(std::exception_ptr failure, const model::InMemoryLoggingService& logs,
                                   EvaluationContext& ctx);

 protected:
  virtual NestedEngines::Kind kind() const = 0;
  // The success object of the nested script, run with the bindings under the nested services.
  virtual ValueRef resultStep(const CompiledCorvaneScript& script, const ScriptingBindings& bindings,
                              model::ServiceManager& nested, const model::InMemoryLoggingService& logs,
                              EvaluationContext& ctx) const = 0;

 private:
  core::DefaultValue emptyObject_;
};

// {value: the written output as Binary, mimeType, encoding, logs}.
class RunScriptFunctionValue final : public LocatedBuiltIn<BaseRunFunctionValue, RunScriptFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const RunScriptFunctionValue>& instance() { return sharedInstance<RunScriptFunctionValue>(); }

 protected:
  NestedEngines::Kind kind() const override { return NestedEngines::Kind::Run; }
  ValueRef resultStep(const CompiledCorvaneScript& script, const ScriptingBindings& bindings,
                      model::ServiceManager& nested, const model::InMemoryLoggingService& logs,
                      EvaluationContext& ctx) const override;
};

// {value: the nested script's value, materialised, logs}; the nested run stays open, for the
// value's lazy parts, until the calling execution closes.
class EvalScriptFunctionValue final : public LocatedBuiltIn<BaseRunFunctionValue, EvalScriptFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const EvalScriptFunctionValue>& instance() { return sharedInstance<EvalScriptFunctionValue>(); }

 protected:
  NestedEngines::Kind kind() const override { return NestedEngines::Kind::Eval; }
  ValueRef resultStep(const CompiledCorvaneScript& script, const ScriptingBindings& bindings,
                      model::ServiceManager& nested, const model::InMemoryLoggingService& logs,
                      EvaluationContext& ctx) const override;
};

}  // namespace corvane::runtime
