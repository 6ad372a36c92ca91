#include "interpreted/node/module/ModuleNode.h"

#include "model/ServiceManager.h"
#include "model/service/ThreadRun.h"

namespace corvane::interpreted {

ModuleNode::~ModuleNode() {
  if (module_) module_->moduleFrame()->clearSlots();
  if (moduleContext_) moduleContext_->close();
}

Ref<const Module> ModuleNode::execute(ExecutionContext& importer) {
  if (const Module* done = published_.load(std::memory_order_acquire)) return Ref<const Module>(done);
  std::lock_guard guard(lock_);
  if (const Module* done = published_.load(std::memory_order_relaxed)) return Ref<const Module>(done);
  // The module's time limit and log are those of the run that uses what it keeps, here the
  // importer's: the header's lines reach the run's log (which the host's callback receives).
  Ref<model::EvaluationContext> own = model::EvaluationContext::create(model::followingServices(importer.serviceManager()));
  auto context = makeRef<ModuleContext>(variableTable_, moduleTable_, location()->resourceName());
  Ref<Frame> frame =
      Frame::makeModuleFrame(variableTable_.size(), std::move(context), *this, std::string(ExecutionContext::INIT_METHOD_NAME));
  try {
    Ref<ExecutionContext> run = ExecutionContext::forModule(frame, *own, own);
    for (const ImportDirective* import : importDirectives_) import->execute(*run);
    for (const DirectiveNode* directive : directives_) directive->execute(*run);
  } catch (...) {
    frame->clearSlots();
    own->close();
    throw;
  }
  moduleContext_ = std::move(own);
  module_ = makeRef<const Module>(*this, std::move(frame));
  published_.store(module_.get(), std::memory_order_release);
  return module_;
}

}  // namespace corvane::interpreted
