#pragma once

// The built-ins that write to the log and that end an evaluation: logInternal (the body of log,
// logWith and the level functions of cv::Core) and fail of cv::Runtime.

#include "core/functions/BaseQuaternaryFunctionValue.h"
#include "model/service/LoggingConfigurationService.h"
#include "runtime/core/functions/BuiltInShapes.h"

namespace corvane::model {
class LoggingService;
}

namespace corvane::runtime {

// fail(message = ""): raises UserException with the message's text at the built-in's place. The
// built-in's own default governs calls, so a call without argument fails with the empty message.
class FailFunctionValue final : public LocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::String>, FailFunctionValue> {
 public:
  explicit FailFunctionValue(parser::LocationRef location = parser::UnknownLocation::ref());
  static const Ref<const FailFunctionValue>& instance() { return sharedInstance<FailFunctionValue>(); }
  core::DefaultValue rightDefaultValue() const override { return default_; }
  ValueRef doExecute(const ValueRef& message, EvaluationContext& ctx) const override;

 private:
  core::DefaultValue default_;
};

// logInternal(context, level, prefix, value): writes the value, rendered in the language's own
// notation after the prefix and " - " (no separator for an empty prefix), to the logging service
// at the level ("Debug", "Info", "Warn", "Error"; any other text logs at Debug), and answers the
// value, materialized. When the level is not enabled for the context's module and function, the
// value is answered untouched and the prefix is not evaluated.
class LogFunctionValue final : public LocatedBuiltIn<core::BaseQuaternaryFunctionValue, LogFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const LogFunctionValue>& instance() { return sharedInstance<LogFunctionValue>(); }

  TypeRef First() const override { return model::RuntimeTypes::ref(TypeKind::Object); }
  TypeRef Second() const override { return model::RuntimeTypes::ref(TypeKind::String); }
  TypeRef Third() const override { return model::RuntimeTypes::ref(TypeKind::String); }
  TypeRef Forth() const override { return model::RuntimeTypes::ref(TypeKind::Any); }
  ValueRef doExecute(const ValueRef& context, const ValueRef& level, const ValueRef& prefix, const ValueRef& value,
                     EvaluationContext& ctx) const override;

  // Debug and Info need the service's consent; then the last configuration entry of the calling
  // function, else of its module, decides; else the level must reach the configured default.
  bool logLevelEnabled(const ValueRef& context, const model::LogLevel& level, const model::LoggingService& service,
                       EvaluationContext& ctx) const;
};

}  // namespace corvane::runtime
