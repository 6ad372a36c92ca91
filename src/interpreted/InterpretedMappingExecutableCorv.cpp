/*
 * Runs a script's document node over host readers and values, either handing its result back or
 * driving a writer with it. Both entry points first call prepare, which builds the inputs and the
 * execution context, and then pass a callable to guarded, which sends the start event, registers
 * the end event and reacts to failures. The Run from prepare must outlive that callable, which
 * uses its context by reference. Reader and writer options are gathered once in the constructor
 * and only read afterwards.
 */
#include "interpreted/InterpretedMappingExecutableCorv.h"

#include <new>

#include "core/exception/ContextBoundary.h"
#include "core/Utf.h"
#include "core/exception/ExecutionException.h"
#include "core/exception/OutOfMemoryExceptions.h"
#include "interpreted/ConfigurationHelper.h"
#include "interpreted/Dumper.h"
#include "interpreted/ReaderValue.h"
#include "model/ServiceManager.h"
#include "model/service/SettingsService.h"
#include "model/service/ThreadRun.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/ObjectValue.h"
#include "parser/ast/AstNode.h"

namespace corvane::interpreted {

namespace {

// One empty list for the whole process, so that readerOptions can answer a reference for an
// undeclared input without it dangling.
const std::vector<const DirectiveOption*>& noOptions() {
  static const std::vector<const DirectiveOption*> none;
  return none;
}

// Sends the end event of a run when the caller's context closes its resources.
class RunEndEvent final : public core::Closeable {
 public:
  // Takes a counted handle on the context, which is then registered as holder of this object. The
  // two keep each other alive until close breaks the loop.
  RunEndEvent(std::shared_ptr<const NotificationManager> notifications, std::shared_ptr<const ExecutableCorv> executable,
              model::EvaluationContext& ctx)
      : notifications_(std::move(notifications)), executable_(std::move(executable)), ctx_(model::EvaluationContext::keep(ctx)) {}
  void close() override {
    // The handles go first: the context holds this resource, so keeping it would be a cycle.
    Ref<model::EvaluationContext> ctx = std::move(ctx_);
    // Moving into locals keeps both alive through the notification and drops them on return. A
    // repeated close would find these pointers empty, so the test of ctx stands before their use.
    auto executable = std::move(executable_);
    auto notifications = std::move(notifications_);
    if (ctx) notifications->onExecutionEnded(*executable, *ctx);
  }

 private:
  std::shared_ptr<const NotificationManager> notifications_;
  std::shared_ptr<const ExecutableCorv> executable_;
  Ref<model::EvaluationContext> ctx_;
};

// The host value "app" as it is saved: its members but those named "registry".
model::ValueRef appWithoutRegistry(const model::ValueRef& app, model::EvaluationContext& ctx) {
  // Coercing first makes the object sequence below the right thing to ask for, whatever form the
  // host gave the value.
  const model::ValueRef object = model::RuntimeTypes::ref(model::TypeKind::Object)->coerce(app, ctx);
  std::vector<model::KeyValuePair> kept;
  for (model::PairIteratorRef it = object->evaluate(ctx).as<model::ObjectSeqRef>()->toIterator(ctx); it->hasNext();) {
    model::KeyValuePair pair = it->next();
    // Only name() is compared, and every match is dropped, not just the first: registry, id,
    // registry leaves id. The kept pairs stay in their order.
    if (pair.key()->evaluate(ctx).as<model::QualifiedName>().name() != u"registry") kept.push_back(std::move(pair));
  }
  return model::ObjectValues::of(std::move(kept));
}

}  // namespace

// What one run owns. The context is declared last and so is released first, before the inputs and
// the notification manager it was created with.
struct InterpretedMappingExecutableCorv::Run {
  // Holds nothing but the ReaderValue wrappers that prepare makes, without the host values. The
  // cast in writeWith depends on that.
  NamedValues inputs;
  std::shared_ptr<const NotificationManager> notifications;
  Ref<ExecutionContext> context;
};

std::shared_ptr<InterpretedMappingExecutableCorv> InterpretedMappingExecutableCorv::create(
    const DocumentNode& executableDocument, const parser::AstNode& astDocument, std::shared_ptr<core::Arena> treeArena,
    std::shared_ptr<core::Arena> nodeArena, std::optional<std::string> scriptText) {
  return std::make_shared<InterpretedMappingExecutableCorv>(executableDocument, astDocument, std::move(treeArena),
                                                            std::move(nodeArena), std::move(scriptText));
}

// Only the address of the document is kept, so the node must live as long as this object. The
// arenas go to the base class.
InterpretedMappingExecutableCorv::InterpretedMappingExecutableCorv(const DocumentNode& executableDocument,
                                                                   const parser::AstNode& astDocument,
                                                                   std::shared_ptr<core::Arena> treeArena,
                                                                   std::shared_ptr<core::Arena> nodeArena,
                                                                   std::optional<std::string> scriptText)
    : InterpretedExecutable(astDocument, std::move(treeArena), std::move(nodeArena)),
      document_(&executableDocument),
      scriptText_(std::move(scriptText)) {
  const HeaderNode& header = executableDocument.header();
  for (const ExternalBinding& binding : header.externalBindings().externalVars())
    readerOptions_.emplace(binding.nameSlot.name, binding.options);
  // Stops at the first output directive. With none, the options stay empty and configureWriter
  // hands the writer back as it came.
  for (const DirectiveNode* directive : header.directives()) {
    if (const auto* output = core::dynCast<OutputDirective>(directive)) {
      writerOptions_ = output->options();
      break;
    }
  }
}

const std::vector<const DirectiveOption*>& InterpretedMappingExecutableCorv::readerOptions(const std::string& input) const {
  auto found = readerOptions_.find(input);
  return found == readerOptions_.end() ? noOptions() : found->second;
}

// Applies the options in the order the directive lists them. Neither prepare nor writeWith calls
// this, so configuring the writer is up to the caller.
module::Writer& InterpretedMappingExecutableCorv::configureWriter(module::Writer& writer,
                                                                  model::EvaluationContext& ctx) const {
  for (const DirectiveOption* option : writerOptions_) ConfigurationHelper::configure(writer, *option, ctx);
  return writer;
}

InterpretedMappingExecutableCorv::Run InterpretedMappingExecutableCorv::prepare(const Ref<module::Writer>& writer,
                                                                               const Readers& readers,
                                                                               const NamedValues& values, bool named,
                                                                               model::EvaluationContext& ctx) const {
  Run run;
  for (const auto& [name, reader] : readers)
    run.inputs.emplace(name, makeRef<const ReaderValue>(reader, name, readerOptions(name)));
  run.notifications = runNotifications(false);
  // A copy, so that run.inputs stays free of host values. With a reader for payload and host
  // values payload and vars, the insert skips the host's payload and adds vars.
  NamedValues composed = run.inputs;
  composed.insert(values.begin(), values.end());  // an input keeps its name
  const HeaderNode& header = document_->header();
  ExecutionContext::Parameters parameters;
  parameters.writer = writer;
  parameters.variableTable = &header.variableTable();
  parameters.moduleTable = &header.moduleTable();
  parameters.externalBindings = &header.externalBindings();
  // Points at a local of this method, so the pointer is good only until prepare returns and must
  // not be kept by the context.
  parameters.values = &composed;
  parameters.notifications = run.notifications;
  parameters.evaluationContext = &ctx;
  parameters.materializeValues = materializeValues();
  parameters.location = astDocument();
  if (named) parameters.nameIdentifier = astDocument()->location()->resourceName();
  run.context = ExecutionContext::create(std::move(parameters));
  return run;
}

template <class Produce>
auto InterpretedMappingExecutableCorv::guarded(const Run& run, const NamedValues& values, model::EvaluationContext& ctx,
                                               Produce&& produce) const {
  // What the run reads of the values its modules keep answers to this run's time limit and log.
  const model::ThreadRun::Scope thisRun(ctx.serviceManager());
  run.notifications->onExecutionStarted(*this, ctx);
  // Registered before the script runs, so a failing run still gets its end event when the caller's
  // context closes. shared_from_this needs this object to be owned by a shared_ptr, which create
  // sees to.
  if (run.notifications->nonEmpty())
    ctx.registerCloseable(makeRef<RunEndEvent>(run.notifications, shared_from_this(), ctx));
  try {
    return produce();
  } catch (const std::bad_alloc&) {
    // Memory that ran out where nothing on the way named it: the script's body.
    core::rethrowNamingScriptMemory(*document_->body().location());
  } catch (...) {
    // Runs inside the handler, so the plain throw after it passes on the original exception. What
    // the bad_alloc handler throws does not come through here.
    dumpFailure(std::current_exception(), run.inputs, values, ctx);
    throw;
  }
}

void InterpretedMappingExecutableCorv::dumpFailure(const std::exception_ptr& failure, const NamedValues& inputs,
                                                   const NamedValues& values, model::EvaluationContext& ctx) const {
  if (!ctx.serviceManager().settingsService()->dumperSettings().enabled()) return;
  // Works on a copy, since the caller's map must not lose the registry or gain the inputs.
  NamedValues saved = values;
  if (auto app = saved.find("app"); app != saved.end()) app->second = appWithoutRegistry(app->second, ctx);
  // Assignment overwrites, so an input wins over a host value of the same name, as it did in the
  // run. This comes after the app filtering, so an input named app is saved as it is.
  for (const auto& [name, input] : inputs) saved[name] = input;
  Dumper(std::move(saved), failure, *astDocument(), scriptText_, ctx).dumpFilesToReproduceError();
}

model::ValueRef InterpretedMappingExecutableCorv::execute(const Readers& readers, const NamedValues& values,
                                                          model::EvaluationContext& ctx) const {
  // The result goes back as a value, so the context gets an empty writer. It is not closed here,
  // as the caller may still be reading a lazy result.
  Run run = prepare(module::EmptyWriter::instance(), readers, values, true, ctx);
  return guarded(run, values, ctx, [&] { return document_->execute(*run.context); });
}

WrittenResult InterpretedMappingExecutableCorv::writeWith(const Ref<module::Writer>& writer, const Readers& readers,
                                                         const NamedValues& values, bool closeAfterWrite,
                                                         model::EvaluationContext& ctx) const {
  Run run = prepare(writer, readers, values, false, ctx);
  const module::FixedLocationCapable place(document_->location());
  // The inputs streamed by the engine's choice are read to their end before the output ends.
  const module::WriterHelper::WrittenAction readRest = [inputs = run.inputs](model::EvaluationContext& context) {
    // The cast holds because prepare puts only ReaderValue objects in the inputs. The lambda has
    // its own copy of the map, so it does not depend on the Run.
    for (const auto& [name, input] : inputs) static_cast<const ReaderValue&>(*input).readRest(context);
  };
  WrittenResult written;
  try {
    // Execution and writing both happen inside the guard, so an error that surfaces only while the
    // writer pulls a lazy value is handled like one from the script's start.
    written = guarded(run, values, ctx, [&] {
      return module::WriterHelper::writeAndGetResult(
          *writer, [&] { return document_->execute(*run.context); }, place, {}, *run.context, readRest);
    });
  } catch (...) {
    if (closeAfterWrite) {
      // Rendered before the close, while what the context holds is still open.
      core::renderLeavingError(std::current_exception());
      try {
        run.context->close();
      } catch (...) {
        // The run's failure is what the caller learns.
      }
    }
    throw;
  }
  // Outside the try block, so after a successful write a failure to close does reach the caller,
  // unlike the one swallowed above.
  if (closeAfterWrite) run.context->close();
  return written;
}

}  // namespace corvane::interpreted
