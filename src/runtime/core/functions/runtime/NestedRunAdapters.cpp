/*
 * Lets a nested run reach back into objects and functions of the calling script. The adapters hold
 * the script's object or function together with a captured context, and select or call under that
 * context whenever the nested run asks for a module, logs a line or checks a privilege. The
 * logging adapter also has an order: initialize comes before the first log line, and shutdown
 * after the last.
 */
#include "runtime/core/functions/runtime/NestedRunAdapters.h"

#include "core/Utf.h"
#include "core/util/ObjectValueUtils.h"
#include "model/structure/ObjectSeq.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/ArrayValue.h"
#include "model/values/FunctionValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "parser/exception/CorvRuntimeException.h"
#include "sdk/CorvResource.h"
#include "sdk/NameIdentifierHelper.h"

namespace corvane::runtime {

// Tests just that the entry exists; its value is first coerced to String in resolve, so an entry
// found here can still fail there.
bool ObjectBasedResourceResolver::canResolveResource(const parser::ResourceIdentifier& id) const {
  const std::u16string path = core::toUtf16(sdk::NameIdentifierHelper::toCorvFilePath(id));
  return core::ObjectValueUtils::select(*fs_, path, ctx_.get()).has_value();
}

std::optional<sdk::CorvResourceRef> ObjectBasedResourceResolver::resolve(const parser::ResourceIdentifier& id) const {
  const std::string path = sdk::NameIdentifierHelper::toCorvFilePath(id);
  model::EvaluationContext& ctx = ctx_.get();
  const std::optional<std::u16string> content = core::ObjectValueUtils::selectString(*fs_, core::toUtf16(path), ctx);
  if (!content) return std::nullopt;
  return sdk::DefaultCorvResource::make("file:" + path, core::toUtf8(*content));
}

CorvFunctionLoggingService::CorvFunctionLoggingService(model::ObjectSeqRef loggerService, model::EvaluationContext& ctx)
    : loggerService_(std::move(loggerService)),
      ctx_(ctx),
      infoLevel_(model::StringValue::fromUtf8("INFO")),
      warnLevel_(model::StringValue::fromUtf8("WARN")),
      errorLevel_(model::StringValue::fromUtf8("ERROR")),
      context_(model::ObjectValues::empty()) {}

// Must run before the nested script logs, since lines forwarded earlier would carry the empty
// object set by the constructor.
void CorvFunctionLoggingService::initialize() {
  model::EvaluationContext& ctx = ctx_.get();
  const std::optional<model::FunctionValueRef> initialize =
      core::ObjectValueUtils::selectFunction(*loggerService_, u"initialize", ctx);
  context_ = initialize ? (*initialize)->call(ctx) : model::ObjectValues::empty();
}

void CorvFunctionLoggingService::shutdown() {
  model::EvaluationContext& ctx = ctx_.get();
  if (const auto shutdown = core::ObjectValueUtils::selectFunction(*loggerService_, u"shutdown", ctx)) {
    (*shutdown)->call(ctx);
  }
}

// The "log" function is looked up on the first line and then kept. The lock covers that lookup and
// the copy, not the call: the mutex is not recursive, so a "log" function that itself causes a log
// line would otherwise block on it.
void CorvFunctionLoggingService::forward(const model::ValueRef& level, std::string_view message) const {
  model::EvaluationContext& ctx = ctx_.get();
  model::FunctionValueRef logger;
  {
    std::lock_guard guard(lock_);
    if (!logger_) {
      if (auto log = core::ObjectValueUtils::selectFunction(*loggerService_, u"log", ctx)) logger_ = std::move(*log);
    }
    logger = logger_;
  }
  if (!logger) {
    throw parser::CorvRuntimeException("`log` field is required in LoggingService at the RuntimeConfiguration",
                                       parser::UnknownLocation::ref());
  }
  logger->call(level, model::StringValue::fromUtf8(message), context_, ctx);
}

bool CorvFunctionSecurityManager::doSupports(const model::CorvRuntimePrivilege& privilege,
                                             CallArguments arguments) const {
  model::EvaluationContext& ctx = ctx_.get();
  const model::ValueRef answer = function_->call(model::StringValue::fromUtf8(privilege.name()),
                                          model::ArrayValues::of(std::vector<model::ValueRef>(arguments.begin(), arguments.end())), ctx);
  // The answer need not be a Boolean itself; one that cannot be coerced fails the check with the
  // coercion's error instead of counting as a refusal.
  return model::RuntimeTypes::get(model::TypeKind::Boolean).coerce(answer, ctx)->evaluate(ctx).asBoolean();
}

}  // namespace corvane::runtime
