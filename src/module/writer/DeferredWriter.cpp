#include "module/writer/DeferredWriter.h"

#include <exception>

#include "core/RuntimeConfigProperties.h"
#include "core/exception/ContextBoundary.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/LoggingService.h"
#include "model/service/ThreadRun.h"
#include "model/values/Value.h"
#include "module/ModuleServices.h"
#include "module/option/SharedOptions.h"
#include "parser/exception/CorvException.h"

namespace corvane::module {

namespace {

std::string describe(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const parser::LocatableException& e) {
    return e.getKind() + ": " + e.getMessage();
  } catch (const std::exception& e) {
    // The class's name for a text, not a class test.
    return parser::simpleClassName(typeid(e)) + ": " + e.what();
  } catch (...) {
    return "unknown failure";
  }
}

// The task of a deferred write, on a scheduler thread. Nothing escapes it: a failure is rendered
// (it leaves the context for the reader's thread), logged and ends the pipe, and the pipe and the
// context are closed in every case.
void writeDeferred(model::EvaluationContext& context, Writer& writer, PipeOutputStream& sink,
                   const std::vector<NamespaceDeclaration>& namespaces, const model::ValueRef& value,
                   const WriterHelper::WrittenAction& written) {
  // The task works for the run whose value it writes.
  const model::ThreadRun::Scope run(context.serviceManager());
  std::exception_ptr failure;
  try {
    context.registerCloseable(Ref<Writer>(&writer));
    writer.startDocument(*value);
    for (const auto& declaration : namespaces) {
      writer.defineNamespace(FixedLocationCapable(declaration.location), declaration.prefix, declaration.uri);
    }
    try {
      writer.writeValue(value, context);
    } catch (...) {
      WriterHelper::failAfter(written, context);
    }
    if (written) written(context);
    writer.endDocument(*value);
    writer.flush();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    core::renderLeavingError(failure);
    try {
      context.serviceManager().loggingService()->logError("Error while executing in deferred mode: " +
                                                          describe(failure));
    } catch (...) {
    }
    sink.fail(failure);
  } else {
    sink.close();
  }
  try {
    context.close();
  } catch (...) {
    // Closing releases resources; a failing close must not end the task's thread.
  }
}

}  // namespace

// A cross cast: ConfigurableDeferred is an optional interface beside the object's class.
DeferredWriter::DeferredWriter(WriterFactory factory, Ref<TargetProvider> target, Ref<Settings> settings)
    : DeferredWriter(std::move(factory), std::move(target), settings,
                     Options{dynamic_cast<const ConfigurableDeferred*>(settings.get()),
                             dynamic_cast<const ConfigurableEncoding*>(settings.get())}) {}

DeferredWriter::DeferredWriter(WriterFactory factory, Ref<TargetProvider> target, Ref<Settings> settings,
                               Options options)
    : writerFactory_(std::move(factory)),
      targetProvider_(std::move(target)),
      settings_(std::move(settings)),
      options_(options) {}

bool DeferredWriter::deferred() const { return options_.deferred && options_.deferred->deferred(); }

bool DeferredWriter::runWhenWritten(WrittenAction action) {
  if (!deferred()) return false;
  whenWritten_ = std::move(action);
  return true;
}

void DeferredWriter::init() {
  if (delegateValue_) return;
  if (deferred()) {
    // A cross cast: ConfigurableBufferSize is an optional interface beside the object's class.
    const auto* size = dynamic_cast<const ConfigurableBufferSize*>(settings_.get());
    auto ends = BytePipe::make(size ? size->bufferSize() : core::RuntimeConfigProperties::INITIAL_BUFFER_SIZE());
    inputStream_ = std::move(ends.source);
    pipeSink_ = std::move(ends.sink);
    delegateValue_ = writerFactory_(TargetProvider::apply(Ref<core::OutputStream>(pipeSink_)), settings_);
  } else {
    delegateValue_ = writerFactory_(targetProvider_, settings_);
  }
}

Writer& DeferredWriter::delegate() {
  init();
  return *delegateValue_;
}

void DeferredWriter::close() {
  if (!deferred()) delegate().close();
}

void DeferredWriter::defineNamespace(const parser::LocationCapable& location, const std::string& prefix,
                                     const std::string& uri) {
  if (deferred()) {
    pendingNamespaces_.push_back({location.location(), prefix, uri});
  } else {
    delegate().defineNamespace(location, prefix, uri);
  }
}

void DeferredWriter::doEndDocument(const parser::LocationCapable& location) {
  if (!deferred()) delegate().doEndDocument(location);
}

void DeferredWriter::startDocument(const parser::LocationCapable& location) {
  if (!deferred()) delegate().startDocument(location);
}

WriterResult DeferredWriter::result() {
  if (deferred()) {
    init();
    return Ref<core::InputStream>(inputStream_);
  }
  return delegate().result();
}

void DeferredWriter::doWriteValue(const model::ValueRef& value, model::EvaluationContext& ctx) {
  if (!deferred()) {
    delegate().writeValue(value, ctx);
    return;
  }
  ModuleServices::checkDeferredPrivilege(value->location(), ctx);
  init();
  ctx.newAsyncExecution();
  Ref<model::EvaluationContext> context(&ctx);
  Ref<Writer> writer = delegateValue_;
  Ref<PipeOutputStream> sink = pipeSink_;
  std::vector<NamespaceDeclaration> namespaces = pendingNamespaces_;
  WriterHelper::WrittenAction written = std::move(whenWritten_);
  whenWritten_ = nullptr;
  try {
    ModuleServices::execute(
        [context, writer, sink, namespaces = std::move(namespaces), value, written = std::move(written)] {
          writeDeferred(*context, *writer, *sink, namespaces, value, written);
        },
        ctx);
  } catch (...) {
    // No task runs: the reader sees the failure, and the context's count is given back.
    core::renderLeavingError(std::current_exception());
    pipeSink_->fail(std::current_exception());
    ctx.close();
    throw;
  }
}

}  // namespace corvane::module
