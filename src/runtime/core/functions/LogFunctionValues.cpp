/*
 * Ends an evaluation with a user error, or writes a value to the log and hands it back. Logging
 * settles the level first, then asks whether it is enabled, and only after that materializes and
 * renders the value and evaluates the prefix. The helpers turn arguments into text and place
 * coercion failures at the built-in that called them.
 */
#include "runtime/core/functions/LogFunctionValues.h"

#include "core/Utf.h"
#include "core/exception/DataFormatExceptions.h"
#include "core/functions/WriteFunctionValue.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/LoggingService.h"
#include "model/structure/ObjectSeq.h"
#include "model/values/KeyValue.h"
#include "model/values/StringValue.h"
#include "module/DataFormatManager.h"

namespace corvane::runtime {

namespace {

// The text of a value coerced to String, a coercion failure located at the holder.
std::string textOfArgument(const ValueRef& value, const parser::LocationCapable& holder, EvaluationContext& ctx) {
  return model::RuntimeTypes::get(TypeKind::String).coerce(value, holder, ctx)->evaluate(ctx).asText()->toUtf8();
}

// The text of an entry of the logging context object, or nothing.
std::optional<std::string> contextEntry(const model::ObjectSeqRef& entries, const char* name,
                                        const parser::LocationCapable& holder, EvaluationContext& ctx) {
  // A missing key yields a null value, which has to be caught before the coercion dereferences it.
  const ValueRef value = entries->selectValue(*model::MaterializedKeyValue::of(name), ctx);
  if (!value) return std::nullopt;
  return textOfArgument(value, holder, ctx);
}

// The value in the language's own notation: the write built-in's text once that format is
// registered, else the engine's rendering of the same notation.
std::string renderedForLog(const ValueRef& value, const parser::LocationCapable& holder, EvaluationContext& ctx) {
  // The format is looked up on each call, so the choice follows what is registered for the current
  // context.
  if (module::DataFormatManager::byContentType(std::string("application/cv"), ctx)) {
    const auto& write = *core::WriteFunctionValue::instance();
    const ValueRef written = write.call(model::Arguments{value}, ctx);
    return textOfArgument(written, holder, ctx);
  }
  return core::WriteFunctionValue::toCvString(*value, false, ctx);
}

}  // namespace

// The default is built in the constructor, so a copy made by locatedCopy gets one as well.
FailFunctionValue::FailFunctionValue(parser::LocationRef location)
    : LocatedBuiltIn(std::move(location)), default_(model::ValueProvider::constant(model::StringValue::fromUtf8(""))) {}

ValueRef FailFunctionValue::doExecute(const ValueRef& message, EvaluationContext& ctx) const {
  // The message is evaluated while the exception is being built; if its coercion or evaluation
  // fails, that failure is raised in place of UserException.
  core::UserException failure(location(), textOfArgument(message, *this, ctx));
  failure.fillInStackTrace();
  throw failure;
}

ValueRef LogFunctionValue::doExecute(const ValueRef& context, const ValueRef& level, const ValueRef& prefix,
                                     const ValueRef& value, EvaluationContext& ctx) const {
  const model::LoggingService& service = *ctx.serviceManager().loggingService();
  // The level text is evaluated even when nothing will be logged, since the enabled check needs
  // it. An unknown name gives a null pointer, replaced by Debug below.
  const model::LogLevel* named = model::LogLevel::fromString(textOfArgument(level, *this, ctx));
  const model::LogLevel& chosen = named ? *named : model::LogLevel::Debug();
  if (!logLevelEnabled(context, chosen, service, ctx)) return value;
  // Rendering reads the value through, so it works on the materialized form, and the same object
  // is returned for the caller to read again.
  const ValueRef materialized = value->materialize(ctx);
  const std::string rendered = renderedForLog(materialized, *this, ctx);
  const std::string prefixText = textOfArgument(prefix, *this, ctx);
  const std::string message = prefixText.empty() ? rendered : prefixText + " - " + rendered;
  // Levels are compared by address, here and in logLevelEnabled, which relies on one shared object
  // per level. Whatever is not Debug, Info or Warn goes to the error log.
  if (&chosen == &model::LogLevel::Debug()) {
    service.logDebug(message);
  } else if (&chosen == &model::LogLevel::Info()) {
    service.logInfo(message);
  } else if (&chosen == &model::LogLevel::Warn()) {
    service.logWarn(message);
  } else {
    service.logError(message);
  }
  return materialized;
}

bool LogFunctionValue::logLevelEnabled(const ValueRef& context, const model::LogLevel& level,
                                       const model::LoggingService& service, EvaluationContext& ctx) const {
  // These two tests come before the context is coerced, so a disabled Debug or Info call costs
  // little and does not notice a malformed context. Warn and Error skip the service's switches.
  if (&level == &model::LogLevel::Debug() && !service.isDebugEnabled()) return false;
  if (&level == &model::LogLevel::Info() && !service.isInfoEnabled()) return false;
  const model::LoggingConfiguration& configuration =
      ctx.serviceManager().loggingConfigurationService()->configuration(ctx);
  const model::ObjectSeqRef entries = model::RuntimeTypes::get(TypeKind::Object)
                                          .coerce(context, *this, ctx)
                                          ->evaluate(ctx)
                                          .as<model::ObjectSeqRef>();
  // The logging-context rewrite always names the module; a hand-made context without one is
  // taken as the module "".
  const std::string module = contextEntry(entries, "module", *this, ctx).value_or("");
  // Empty means that the configuration has no verdict, which is different from false. If the
  // function's entry says false and the module's would say true, the answer is false, because the
  // module is asked only while this is still empty.
  std::optional<bool> answer;
  if (const std::optional<std::string> function = contextEntry(entries, "function", *this, ctx)) {
    answer = configuration.canLogFunctionAtLevel(module, *function, level);
  }
  if (!answer) answer = configuration.canLogModuleAtLevel(module, level);
  if (answer) return *answer;
  return level.isAtLeast(configuration.defaultLevel());
}

}  // namespace corvane::runtime
