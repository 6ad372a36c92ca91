#pragma once

// The runtime queries: version() of cv::Runtime, envVars() of cv::System and props() of
// cv::Runtime.

#include "core/functions/EmptyFunctionValue.h"
#include "runtime/core/functions/BuiltInShapes.h"

namespace corvane::runtime {

// The language version the engine implements, major and minor only ("2.12").
class CorvaneVersionFunctionValue final : public UnlocatedBuiltIn<core::EmptyFunctionValue> {
 public:
  static const Ref<const CorvaneVersionFunctionValue>& instance() {
    return sharedInstance<CorvaneVersionFunctionValue>();
  }
  ValueRef doExecute(EvaluationContext& ctx) const override;
};

// A snapshot of the process environment from the execution's environment service, name to text;
// needs the "Environment" privilege (SecurityPrivilegeViolation at the built-in).
class EnvFunctionValue final : public LocatedBuiltIn<core::SecureEmptyFunctionValue, EnvFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const EnvFunctionValue>& instance() { return sharedInstance<EnvFunctionValue>(); }
  ValueRef onSecureExecution(EvaluationContext& ctx) const override;
  const model::CorvRuntimePrivilege& requiredPrivilege() const override {
    return model::CorvRuntimePrivilege::Environment();
  }
};

// A snapshot of the runtime properties from the execution's properties service, name to text;
// needs the "Properties" privilege.
class SystemPropFunctionValue final : public LocatedBuiltIn<core::SecureEmptyFunctionValue, SystemPropFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const SystemPropFunctionValue>& instance() { return sharedInstance<SystemPropFunctionValue>(); }
  ValueRef onSecureExecution(EvaluationContext& ctx) const override;
  const model::CorvRuntimePrivilege& requiredPrivilege() const override {
    return model::CorvRuntimePrivilege::Properties();
  }
};

}  // namespace corvane::runtime
