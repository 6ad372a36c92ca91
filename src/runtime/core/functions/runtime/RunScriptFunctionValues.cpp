/*
 * Runs a script held in an object as a nested run inside the calling execution and answers its
 * outcome as a value. onSecureExecution carries the shared path: it reads the arguments, compiles
 * the main script, builds a service manager layered over the caller's, and leaves the actual run
 * to resultStep, where run writes output bytes and eval keeps a value. Failures from compilation
 * onwards either become an error object through buildErrorObject or are rethrown, depending on the
 * configured mode. Resources opened for the nested run are registered with the caller's context,
 * because results may be read after this call has returned.
 */
#include "runtime/core/functions/runtime/RunScriptFunctionValues.h"

#include <algorithm>
#include <typeinfo>

#include "core/Utf.h"
#include "core/exception/ExecutionException.h"
#include "core/exception/FunctionCallExceptions.h"
#include "core/functions/WriteFunctionValue.h"
#include "core/util/ObjectValueUtils.h"
#include "model/CorvServicesProvider.h"
#include "model/ServiceManager.h"
#include "model/service/CpuLimitService.h"
#include "model/service/ExecutionSettings.h"
#include "model/service/LoggingService.h"
#include "model/service/PatternService.h"
#include "model/service/RuntimeSettings.h"
#include "model/service/SettingsService.h"
#include "model/service/ThreadRun.h"
#include "model/structure/ObjectSeq.h"
#include "model/values/ArrayValue.h"
#include "model/values/BinaryValue.h"
#include "model/values/BooleanValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "module/ResourceManager.h"
#include "module/option/SharedOptions.h"
#include "parser/MessageCollector.h"
#include "parser/exception/CorvRuntimeException.h"
#include "parser/phase/PhaseResult.h"
#include "platform/charset/Charset.h"
#include "runtime/ScriptingBindings.h"
#include "runtime/core/functions/runtime/FailureNames.h"
#include "runtime/core/functions/runtime/LocationFunctionValue.h"
#include "runtime/core/functions/runtime/NestedRunAdapters.h"
#include "runtime/engine/CompiledCorvaneScript.h"
#include "runtime/engine/ScriptingEngine.h"
#include "sdk/NameIdentifierHelper.h"

namespace corvane::runtime {

namespace {

using core::ObjectValueUtils;

// Materialises before reading, because the object may be searched more than once: `fs` is read for
// the main script and again on module lookups.
model::ObjectSeqRef objectOf(const ValueRef& value, EvaluationContext& ctx) {
  return value->materialize(ctx)->evaluate(ctx).as<model::ObjectSeqRef>();
}

std::optional<std::string> selectText(model::ObjectSeq& object, std::u16string_view field, EvaluationContext& ctx) {
  const std::optional<std::u16string> value = ObjectValueUtils::selectString(object, field, ctx);
  return value ? std::optional<std::string>(core::toUtf8(*value)) : std::nullopt;
}

// An absent field gives an empty map. The map is sorted by name, and of two members with the same
// name the first is kept, as emplace does not overwrite.
std::map<std::string, module::OptionValue> selectOptions(model::ObjectSeq& object, std::u16string_view field,
                                                         EvaluationContext& ctx) {
  std::map<std::string, module::OptionValue> options;
  if (const auto members = ObjectValueUtils::selectStringAnyMap(object, field, ctx)) {
    for (const auto& [name, content] : *members) options.emplace(core::toUtf8(name), module::optionValueOf(content));
  }
  return options;
}

// What the configuration object can set; the initial values hold for members it leaves out. A
// timeOut below 1 selects the pattern service without a CPU limit, and maxStackSize is a wish that
// the caller's own stack size caps.
struct RunConfiguration {
  std::int64_t timeOut = -1;
  std::int64_t maxStackSize = 256;
  std::optional<model::FunctionValueRef> securityManager;
  std::optional<model::ObjectSeqRef> loggerService;
  std::optional<std::string> outputMimeType;
  std::map<std::string, module::OptionValue> writerProperties;
  std::string onException = "HANDLE";
  std::optional<model::FunctionValueRef> onUnhandledTimeout;
};

// Reads the whole configuration up front, outside the guarded part of the run, so a member of the
// wrong type fails in the caller whatever "onException" says.
RunConfiguration readConfiguration(model::ObjectSeq& object, EvaluationContext& ctx) {
  RunConfiguration config;
  if (const auto timeOut = ObjectValueUtils::selectNumber(object, u"timeOut", ctx)) config.timeOut = timeOut->toLong();
  if (const auto stack = ObjectValueUtils::selectNumber(object, u"maxStackSize", ctx)) config.maxStackSize = stack->toLong();
  config.securityManager = ObjectValueUtils::selectFunction(object, u"securityManager", ctx);
  config.loggerService = ObjectValueUtils::selectObject(object, u"loggerService", ctx);
  config.outputMimeType = selectText(object, u"outputMimeType", ctx);
  config.writerProperties = selectOptions(object, u"writerProperties", ctx);
  if (auto mode = selectText(object, u"onException", ctx)) config.onException = std::move(*mode);
  config.onUnhandledTimeout = ObjectValueUtils::selectFunction(object, u"onUnhandledTimeout", ctx);
  return config;
}

// The reader inputs first, in their order, then the input values, materialised. A reader input
// without "mimeType" or "value" fails at the inputValues argument.
ScriptingBindings loadBindings(const ValueRef& inputValues, model::ObjectSeq& readerInputs, EvaluationContext& ctx) {
  ScriptingBindings bindings;
  const model::PairIteratorRef inputs = readerInputs.toIterator(ctx);
  while (inputs->hasNext()) {
    const model::KeyValuePair pair = inputs->next();
    const std::string name = core::toUtf8(pair.key()->evaluate(ctx).as<model::QualifiedName>().name());
    // Coerced and materialised once per entry, since up to four members are selected from it and
    // the error text may write it out again.
    const ValueRef entry = model::RuntimeTypes::get(TypeKind::Object).coerce(pair.value(), ctx)->materialize(ctx);
    model::ObjectSeq& input = *entry->evaluate(ctx).as<model::ObjectSeqRef>();
    // Builds the exception without throwing it, so that the throw stands visibly at the check. The
    // message contains the offending entry written as script text.
    auto missing = [&](std::string_view property) {
      return core::InvalidParameterException(
          "inputs",
          "Missing `" + std::string(property) + "` property on : " + core::WriteFunctionValue::toCvString(*entry, false, ctx) + ".",
          inputValues->location());
    };
    const std::optional<std::string> mimeType = selectText(input, u"mimeType", ctx);
    if (!mimeType) throw missing("mimeType");
    const std::optional<model::BinaryRef> value = ObjectValueUtils::selectInputStream(input, u"value", ctx);
    if (!value) throw missing("value");
    const std::string encoding = selectText(input, u"encoding", ctx).value_or("UTF-8");
    // A charset name the platform does not know is refused here, before anything is compiled; an
    // entry without "encoding" is read as UTF-8.
    const platform::Charset* charset = platform::Charset::forName(encoding);
    if (!charset) throw module::UnsupportedCharsetException(inputValues->location(), encoding);
    // A reader input is bound as its raw stream with media type, options and charset, so decoding
    // is left to a reader, whereas the input values below are bound as finished language values.
    bindings.addBinding(name, BindingValue(Ref<core::InputStream>(*value), mimeType,
                                           selectOptions(input, u"properties", ctx), *charset));
  }
  const model::PairIteratorRef values = inputValues->materialize(ctx)->evaluate(ctx).as<model::ObjectSeqRef>()->toIterator(ctx);
  while (values->hasNext()) {
    const model::KeyValuePair pair = values->next();
    bindings.addBinding(core::toUtf8(pair.key()->evaluate(ctx).as<model::QualifiedName>().name()),
                        pair.value()->materialize(ctx));
  }
  return bindings;
}

// The "stack" member appears only when a stack was handed over, even an empty one; failures
// without a script stack have no such member.
ValueRef failureObject(std::string_view kind, std::string_view message, ValueRef location,
                       std::optional<std::vector<ValueRef>> stack, const model::InMemoryLoggingService& logs) {
  model::ObjectValueBuilder object;
  object.addPair("kind", model::StringValue::fromUtf8(kind)).addPair("message", model::StringValue::fromUtf8(message)).addPair("location", std::move(location));
  if (stack) object.addPair("stack", model::ArrayValues::of(std::move(*stack)));
  return object.addPair("logs", BaseRunFunctionValue::buildLogs(logs)).build();
}

// The second member's name depends on the outcome: {success: true, result: ...} or {success:
// false, error: ...}, so a script should test "success" before selecting either.
ValueRef resultObject(bool success, ValueRef content) {
  return model::ObjectValueBuilder()
      .addPair("success", model::BooleanValue::of(success))
      .addPair(success ? "result" : "error", std::move(content))
      .build();
}


// The nested run's settings: the stack size first, then the caller's runtime settings.
Ref<model::SettingsService> nestedSettings(std::int64_t stackSize, model::SettingsService& caller) {
  // A fresh table for each run holds just the stack size as text, for example "256". Other runtime
  // settings, the language level and the notifications are taken from the caller.
  auto table = makeRef<model::MapPropertyTable>();
  table->set(model::RuntimeSettings::STACK_SIZE(), std::to_string(stackSize));
  return makeRef<model::SimpleSettingsService>(
      makeRef<model::CompositeRuntimeSettings>(makeRef<model::PropertiesSettings>(table), caller.runtimeSettings()),
      caller.languageLevelService(), caller.notificationService());
}

// The engines of the caller's host engine; a caller outside any engine gets those over the
// embedded resources alone.
std::shared_ptr<NestedEngines> nestedEnginesOf(EvaluationContext& ctx) {
  // Both steps can come up empty: the service may not be registered, or it may hold no engines.
  // Either way the fallback is used.
  if (const Ref<NestedEnginesService> service = ctx.serviceManager().lookupCustomService<NestedEnginesService>()) {
    if (std::shared_ptr<NestedEngines> engines = service->engines()) return engines;
  }
  // Created on first use and then shared by later callers; the initialisation of a local static is
  // thread-safe.
  static const std::shared_ptr<NestedEngines> fallback =
      std::make_shared<NestedEngines>(sdk::ClassLoaderCorvResourceResolver::apply());
  return fallback;
}

// Closes a nested run's resources with the calling execution.
class ResourcesCloser final : public core::Closeable {
 public:
  explicit ResourcesCloser(Ref<module::ResourceManager> resources) : resources_(std::move(resources)) {}
  void close() override { resources_->close(); }

 private:
  Ref<module::ResourceManager> resources_;
};

// Keeps an eval's nested run open until the calling execution closes.
class ExecuteResultCloser final : public core::Closeable {
 public:
  // Shares ownership of the result, so the nested context stays alive after resultStep has
  // returned its value.
  explicit ExecuteResultCloser(std::shared_ptr<ExecuteResult> result) : result_(std::move(result)) {}
  void close() override { result_->close(); }

 private:
  std::shared_ptr<ExecuteResult> result_;
};

}  // namespace

BaseRunFunctionValue::BaseRunFunctionValue() : emptyObject_(model::ValueProvider::constant(model::ObjectValues::empty())) {}

// Rethrows the failure to sort it by type. Handlers are tried from top to bottom, so the specific
// types have to stay above std::exception. Something thrown that is not a std::exception matches
// none of them and leaves this method as it came.
ValueRef BaseRunFunctionValue::buildErrorObject(std::exception_ptr failure, const model::InMemoryLoggingService& logs,
                                                EvaluationContext& ctx) {
  try {
    std::rethrow_exception(failure);
  } catch (const parser::CompilationException& compilation) {
    // The location is that of the first error message, while the text is the exception's own;
    // without error messages the unknown location stands in.
    const auto& errors = compilation.messages().errorMessages();
    const ValueRef location = LocationBuilder::buildLocation(
        errors.empty() ? *parser::UnknownLocation::ref() : static_cast<const parser::Location&>(*errors.front().location));
    return failureObject("CompilationException", compilation.getMessage(), location, std::nullopt, logs);
  } catch (const parser::LocatableException& located) {
    std::optional<std::vector<ValueRef>> stack;
    // An exception's class: exceptions keep no kind tag, the cast is their test.
    if (auto* error = dynamic_cast<const core::ExecutionException*>(&located)) {
      // Set even before a frame is known, so a script failure with no frames shows an empty
      // "stack" array, while other located failures show no "stack".
      stack.emplace();
      for (const core::CorvStackTraceElement& frame : error->corvStacktrace().buildStackTrace()) {
        stack->push_back(frame.stringValue());
      }
    }
    return failureObject(located.getKind(), located.getMessage(),
                         LocationBuilder::buildLocation(*core::orUnknown(located.location())), std::move(stack), logs);
  } catch (const std::exception& other) {
    // These failures have no place in a script, so the type name goes into the text: a
    // std::runtime_error with the text "boom" reads "std::runtime_error boom" and, not being a
    // CorvException, gets the kind "InternalCorvError". The line is logged with the caller's
    // logging service, not in the nested logs.
    const std::string message = failureTypeName(other) + " " + other.what();
    ctx.serviceManager().loggingService()->logError("Nested script execution failed: " + message);
    // An exception's class: exceptions keep no kind tag, the cast is their test.
    auto* engineFailure = dynamic_cast<const parser::CorvException*>(&other);
    return failureObject(engineFailure ? engineFailure->getKind() : "InternalCorvError", message,
                         LocationBuilder::buildLocation(*parser::UnknownLocation::ref()), std::nullopt, logs);
  }
}

// Copies the entries present at this moment; lines logged later do not appear in the array. With a
// "loggerService" configured the nested lines go to the script's functions instead, and the array
// stays empty.
ValueRef BaseRunFunctionValue::buildLogs(const model::InMemoryLoggingService& logs) {
  std::vector<ValueRef> entries;
  for (const model::LogEntry& entry : *logs.entries()) entries.push_back(entry.toCvValue());
  return model::ArrayValues::of(std::move(entries));
}

ValueRef BaseRunFunctionValue::onSecureExecution(const ValueRef& fileToExecute, const ValueRef& fsArgument,
                                                 const ValueRef& readerInputs, const ValueRef& inputValues,
                                                 const ValueRef& configuration, EvaluationContext& ctx) const {
  // Arguments, configuration, main script, bindings: their failures always reach the caller.
  const std::shared_ptr<NestedEngines> engines = nestedEnginesOf(ctx);
  const DefaultCorvaneScriptingEngine& engine = engines->engine(kind());
  const std::string file = core::toUtf8(fileToExecute->evaluate(ctx).asText()->text());
  const model::ObjectSeqRef fs = objectOf(fsArgument, ctx);
  const model::ObjectSeqRef inputs = objectOf(readerInputs, ctx);
  const RunConfiguration config = readConfiguration(*objectOf(configuration, ctx), ctx);
  // The main script is looked up under the given file text exactly as it stands, without the path
  // conversion that module names go through in the resolver.
  const std::optional<std::string> script = selectText(*fs, core::toUtf16(file), ctx);
  if (!script) throw parser::CorvRuntimeException("Unable to find resource with name " + file, parser::UnknownLocation::ref());
  const ScriptingBindings bindings = loadBindings(inputValues, *inputs, ctx);
  // Must be a named local that lives to the end of the method: both the compilation and the run
  // below need modules to be resolved from `fs`.
  const NestedEngines::ThreadResolverScope resolverScope(std::make_shared<ObjectBasedResourceResolver>(fs, ctx));
  // Created outside the try block because the handler at the end needs the collected lines for the
  // error object.
  const auto logs = makeRef<model::InMemoryLoggingService>(std::make_shared<model::InMemoryLoggingService::Entries>());
  const Ref<CorvFunctionLoggingService> functionLogging =
      config.loggerService ? makeRef<CorvFunctionLoggingService>(*config.loggerService, ctx) : nullptr;

  try {
    CompilationConfig request;
    request.script = *script;
    request.identifier = sdk::NameIdentifierHelper::fromCorvFilePath(file, sdk::NameIdentifierHelper::fileSeparator());
    request.inputs = bindings.bindingNames();
    // Writer properties count only together with "outputMimeType"; given alone they are read but
    // not passed on.
    if (config.outputMimeType) {
      request.defaultOutputMimeType = *config.outputMimeType;
      request.defaultWriterProperties.assign(config.writerProperties.begin(), config.writerProperties.end());
    }
    request.maxTime = config.timeOut;
    request.followRunOf(ctx);
    const std::shared_ptr<const CompiledCorvaneScript> compiled = engine.compileWith(request);

    model::ServiceManager& caller = ctx.serviceManager();
    // A configured security function is combined with the caller's manager rather than put in its
    // place, so the caller's rules remain part of the check.
    Ref<model::SecurityManagerService> security = caller.securityManager();
    if (config.securityManager) {
      security = makeRef<model::CompositeSecurityMangerService>(
          std::move(security), makeRef<CorvFunctionSecurityManager>(*config.securityManager, ctx));
    }
    // A nested run cannot get a deeper stack than its caller: with a caller at 256, a configured
    // 1000 becomes 256 and a configured 100 stays 100.
    const std::int64_t stackSize =
        std::min<std::int64_t>(config.maxStackSize, caller.settingsService()->executionSettings().stackSize());
    const Ref<model::SettingsService> settings = nestedSettings(stackSize, *caller.settingsService());
    model::DefaultCpuLimitService::UnhandledTimeout onUnhandledTimeout;
    if (config.onUnhandledTimeout) {
      // The callback owns its copy of the function and a captured context, so it does not depend
      // on the local configuration when the CPU limit service calls it. Without the setting it
      // stays empty.
      onUnhandledTimeout = [callback = *config.onUnhandledTimeout, context = model::CapturedContext(ctx)](
                               const std::string& thread, const std::string& stack, const std::string& code) {
        callback->call(model::StringValue::fromUtf8(thread), model::StringValue::fromUtf8(stack), model::StringValue::fromUtf8(code), context.get());
      };
    }
    using Services = model::UserDefinedServicesProvider;
    // The services that differ from the caller's. The CPU limit service is built on the caller's
    // one, and regular expressions get the CPU-limited pattern service from a timeOut of 1
    // upwards; 0 and the default -1 use the plain one.
    Services::Services services{
        Services::entry<model::SecurityManagerService>(std::move(security)),
        Services::entry<model::SettingsService>(settings),
        Services::entry<model::CpuLimitService>(
            makeRef<model::DefaultCpuLimitService>(settings, caller.cpuLimitService(), std::move(onUnhandledTimeout))),
        Services::entry<model::PatternService>(
            config.timeOut >= 1 ? Ref<model::PatternService>(model::CpuLimitedPatternService::instance())
                                : Ref<model::PatternService>(model::DefaultPatternService::instance())),
    };
    // Placed after compilation, so a script that does not compile never calls the logger's
    // "initialize" or "shutdown". A failure in "initialize" is treated like a failure of the run.
    if (functionLogging) functionLogging->initialize();
    const auto resources = makeRef<module::ResourceManager>();
    // Registered before the script starts, so the resources are closed with the caller even when
    // the run fails. They are not closed at the end of this method, since a result stream may
    // still read from them.
    ctx.registerCloseable(makeRef<ResourcesCloser>(resources));
    // The run's own services are listed ahead of the caller's provider, which supplies the others.
    const auto nested = makeRef<model::ServiceManager>(
        functionLogging ? Ref<model::LoggingService>(functionLogging) : Ref<model::LoggingService>(logs), resources,
        makeRef<model::CompositeCorvServicesProvider>(makeRef<Services>(std::move(services)), caller.serviceProvider()));
    ValueRef success;
    try {
      // The step that run and eval implement differently. The inner try exists so that the
      // logger's "shutdown" is also called when the script fails, before the failure goes on to
      // the outer handler.
      success = resultStep(*compiled, bindings, *nested, *logs, ctx);
    } catch (...) {
      if (functionLogging) functionLogging->shutdown();
      throw;
    }
    // Still inside the outer try: if "shutdown" fails here, the run counts as failed although the
    // script produced a result.
    if (functionLogging) functionLogging->shutdown();
    return resultObject(true, std::move(success));
  } catch (...) {
    std::exception_ptr failure = std::current_exception();
    // In the other modes the original exception goes on to the caller unchanged, with its type and
    // stack.
    if (!isHandle(config.onException)) throw;
    return resultObject(false, buildErrorObject(failure, *logs, ctx));
  }
}

ValueRef RunScriptFunctionValue::resultStep(const CompiledCorvaneScript& script, const ScriptingBindings& bindings,
                                            model::ServiceManager& nested, const model::InMemoryLoggingService& logs,
                                            EvaluationContext& ctx) const {
  // The script writes its output here, so the logs taken further down include the lines logged
  // during the write.
  const CorvaneResult written = script.write(bindings, nested);
  const platform::Charset& charset = written.charset ? *written.charset : platform::Charset::utf8();
  ValueRef value;
  if (written.stream) {
    // The stream is handed on unread, and the caller's context owns its closing; closing it here
    // would leave the script with an unreadable value.
    value = model::BinaryValues::apply(ctx.registerCloseable(written.stream), ctx);
  } else {
    // Without a stream, the kind of the other content becomes the text, encoded in the result's
    // charset. An empty kind gives "null", which is four bytes in UTF-8.
    const std::string content = written.otherContentKind.empty() ? "null" : written.otherContentKind;
    value = model::BinaryValues::apply(std::make_shared<const std::vector<std::uint8_t>>(
        charset.encode(core::toUtf16(content))));
  }
  return model::ObjectValueBuilder()
      .addPair("value", std::move(value))
      .addPair("mimeType", model::StringValue::fromUtf8(written.mimeType))
      .addPair("encoding", model::StringValue::fromUtf8(charset.name()))
      .addPair("logs", buildLogs(logs))
      .build();
}

ValueRef EvalScriptFunctionValue::resultStep(const CompiledCorvaneScript& script, const ScriptingBindings& bindings,
                                             model::ServiceManager& nested, const model::InMemoryLoggingService& logs,
                                             EvaluationContext& ctx) const {
  // The result is shared with the closer before the value is touched, so the nested run is closed
  // with the caller even if materialising fails.
  auto result = std::make_shared<ExecuteResult>(script.doExec(bindings, nested));
  ctx.registerCloseable(makeRef<ExecuteResultCloser>(result));
  // Materialised under the nested run, so that its limits and privileges hold for the lazy parts
  // (those of the values its modules keep too).
  const model::ThreadRun::Scope nestedRun(result->context().serviceManager());
  // Evaluated before the logs are collected, so that lines logged by lazy parts of the value are
  // included. Deferring it would run those parts after the scope has ended.
  const ValueRef value = result->value()->eagerMaterialize(result->context());
  return model::ObjectValueBuilder().addPair("value", value).addPair("logs", buildLogs(logs)).build();
}

}  // namespace corvane::runtime
