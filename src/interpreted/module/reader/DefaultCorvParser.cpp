/*
 * Compiles the input as a script and runs it inside a read, under limits taken from the reading
 * run. parse() opens the document, compiles it with a listener that asks the time limit, hands the
 * compiled script to the reading context for keeping, and passes on the time left. It then
 * executes the script in a second context built on runServices, reads the value whole and closes
 * that context before returning.
 */
#include "interpreted/module/reader/DefaultCorvParser.h"

#include <algorithm>
#include <vector>

#include "core/Closeable.h"
#include "core/exception/ContextBoundary.h"
#include "interpreted/module/reader/CorvDocumentInput.h"
#include "model/CorvServicesProvider.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/CpuLimitService.h"
#include "model/service/LoggingService.h"
#include "model/service/SecurityManagerService.h"
#include "model/service/UrlSourceProviderResolverService.h"
#include "module/ResourceManager.h"
#include "parser/phase/ParsingContext.h"
#include "parser/phase/listener/ParsingNotificationListener.h"
#include "parser/phase/listener/ParsingNotificationManager.h"
#include "runtime/engine/ScriptingEngine.h"
#include "runtime/exception/ScriptExceptions.h"

namespace corvane::interpreted {

namespace {

// Keeps the compiled script (its nodes and their arena) as long as the reading run: values read
// may still refer to it.
class CompiledInput final : public core::Closeable {
 public:
  CompiledInput(std::unique_ptr<parser::ParsingContext> context, std::shared_ptr<InterpretedExecutable> executable)
      : context_(std::move(context)), executable_(std::move(executable)) {}
  // Nothing to do on close: being registered is what keeps the object, and with it the script,
  // alive.
  void close() override {}

 private:
  std::unique_ptr<parser::ParsingContext> context_;
  // Declared after context_, so destroyed before it: this hold on the executable goes while the
  // parsing context still exists.
  std::shared_ptr<InterpretedExecutable> executable_;
};

std::vector<model::CorvRuntimePrivilege> grantedPrivileges(const CorvReaderSettings& settings) {
  std::vector<model::CorvRuntimePrivilege> granted;
  if (settings.hostModule()) {
    for (const auto& privilege : model::CorvRuntimePrivilege::hostPrivileges()) granted.push_back(privilege);
  }
  const std::string& names = settings.privileges();
  // Without this return an empty option would add one privilege with an empty name, since the loop
  // takes a name before it looks for the end.
  if (names.empty()) return granted;
  for (std::size_t start = 0;;) {
    const std::size_t comma = names.find(',', start);
    // For "A,B" the first pass takes "A" and moves start to 2; the second finds no comma, and
    // substr clips the huge count npos - start to the rest, "B". Blanks are kept, and a trailing
    // comma yields a last, empty name.
    granted.emplace_back(names.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return granted;
}

Ref<model::ServiceManager> runServices(const CorvReaderSettings& settings, model::EvaluationContext& outer) {
  model::ServiceManager& caller = outer.serviceManager();
  using Services = model::UserDefinedServicesProvider;
  std::vector<const model::ReadFunctionProtocolHandler*> handlers{&model::ClasspathProtocolHandler::instance()};
  if (settings.externalResources()) handlers.push_back(&model::UrlProtocolHandler::instance());
  auto own = makeRef<Services>(Services::Services{
      Services::entry<model::SecurityManagerService>(makeRef<model::CompositeSecurityMangerService>(
          caller.securityManager(), makeRef<model::DefaultSecurityManagerService>(grantedPrivileges(settings)))),
      Services::entry<model::UrlSourceProviderResolverService>(
          makeRef<model::ProtocolUrlSourceProviderResolverService>(std::move(handlers))),
      // No budget of its own; every check also asks the reading run's.
      Services::entry<model::CpuLimitService>(
          makeRef<model::DefaultCpuLimitService>(caller.settingsService(), caller.cpuLimitService())),
  });
  return makeRef<model::ServiceManager>(
      caller.loggingService(), makeRef<module::ResourceManager>(),
      makeRef<model::CompositeCorvServicesProvider>(std::move(own), caller.serviceProvider()));
}

// The reading run's time limit, asked at each phase of the document's compilation and at each step
// of the type checker's progress (the grammar's parse is one phase).
class RunTimeLimitListener final : public parser::BaseParsingNotificationListener {
 public:
  explicit RunTimeLimitListener(Ref<model::CpuLimitService> limit) : limit_(std::move(limit)) {}
  void progress() override { limit_->check(nullptr); }
  void startPhase(const parser::ResourceIdentifier&, const parser::CompilationPhaseBase&) override {
    limit_->check(nullptr);
  }
  void endPhase(const parser::ResourceIdentifier&, const parser::CompilationPhaseBase&,
                const parser::PhaseOutcome&) override {
    limit_->check(nullptr);
  }

 private:
  Ref<model::CpuLimitService> limit_;
};

}  // namespace

model::ValueRef DefaultCorvParser::parse() {
  CorvDocumentInput input = CorvDocumentInput::open(name_, *source_, ctx_);
  input.context->notificationManager().addListener(
      std::make_shared<RunTimeLimitListener>(ctx_.serviceManager().cpuLimitService()));
  parser::PhaseResult<CompilationResult> compiled =
      runtime::compileScript(input.resource, *input.context, input.components.moduleCompiler);
  if (compiled.isPanicResult()) std::rethrow_exception(compiled.panicException());
  if (compiled.hasErrors()) {
    const parser::MessageEntry& first = compiled.errorMessages().front();
    throw runtime::CompilationExecutionException(first.location, first.message->message());
  }
  const std::shared_ptr<InterpretedExecutable> executable = compiled.getResult().executable;
  // Registered before the run, so the script is kept even when executing it throws. input.context
  // is empty from here on.
  ctx_.registerCloseable(makeRef<CompiledInput>(std::move(input.context), executable));
  // What is left of the reading run's budget is the script's.
  const auto* budget = dynamic_cast<const model::DefaultCpuLimitService*>(ctx_.serviceManager().cpuLimitService().get());
  // A negative maxTime means no limit, hence the floor at 0. With maxTime 5000 and 1200 ms gone
  // since startTime, the script gets 3800; with 6000 gone it gets 0, not -1000.
  if (budget && budget->maxTime() >= 0) {
    const std::int64_t spent = model::DefaultCpuLimitService::currentTimeMillis() - budget->startTime();
    executable->withMaxTime(std::max<std::int64_t>(0, budget->maxTime() - spent));
  }

  const Ref<model::EvaluationContext> run = model::EvaluationContext::create(runServices(settings_, ctx_));
  try {
    // materialize has to come before close: the value is read whole while the run's context is
    // still open.
    model::ValueRef value = executable->execute({}, {}, *run)->materialize(*run);
    run->close();
    return value;
  } catch (...) {
    core::renderLeavingError(std::current_exception());
    // A failure of close is swallowed here so that the bare throw below passes on the first error.
    try {
      run->close();
    } catch (...) {
    }
    throw;
  }
}

}  // namespace corvane::interpreted
