/*
 * Creates evaluation contexts, counts their users and ends them when the last one closes. Closing
 * marks the context closed and then closes the registered resources through its service manager.
 * CapturedContext keeps a context alive by reference count but refuses to hand it out once it is
 * closed, so lifetime and usability are separate matters.
 */
#include "model/EvaluationContext.h"

#include <functional>
#include <sstream>
#include <stdexcept>

#include "core/exception/IOException.h"
#include "model/CapturedContext.h"
#include "model/ServiceManager.h"
#include "model/service/SettingsService.h"
#include "module/ResourceManager.h"

namespace corvane::model {

Ref<EvaluationContext> EvaluationContext::create() {
  return create(ServiceManager::apply(makeRef<SPICorvServicesProvider>()));
}

Ref<EvaluationContext> EvaluationContext::create(Ref<ServiceManager> serviceManager) {
  return makeRef<DefaultEvaluationContext>(std::move(serviceManager));
}

void EvaluationContext::registerCloseableResource(const Ref<core::Closeable>& resource) {
  serviceManager().resourceManager()->registerCloseable(resource);
}

// Each call must be paired with one more close(), or the context stays open.
void EvaluationContext::newAsyncExecution() { asyncExecutionCount_.fetch_add(1, std::memory_order_acq_rel); }

void EvaluationContext::close() {
  // Another holder still uses the context while the count stays at 0 or above.
  if (asyncExecutionCount_.fetch_sub(1, std::memory_order_acq_rel) >= 1) return;
  // Set before the resources close, so a holder that checks the flag is not given a context whose
  // resources are already gone.
  closed_.store(true, std::memory_order_release);
  serviceManager().resourceManager()->close();
}

bool EvaluationContext::readSelectsAlwaysFirst() {
  const bool value = serviceManager().settingsService()->executionSettings().selectAlwaysFirst();
  // Caches the setting as 1 or 0. Relaxed order is enough because no other data is published with
  // it.
  selectsAlwaysFirst_.store(value ? 1 : 0, std::memory_order_relaxed);
  return value;
}

DefaultEvaluationContext::DefaultEvaluationContext(Ref<ServiceManager> serviceManager,
                                                   std::int32_t initialNestedExecutionCount)
    : EvaluationContext(initialNestedExecutionCount),
      serviceManager_(std::move(serviceManager)),
      initialNestedExecutionCount_(initialNestedExecutionCount) {}

DefaultEvaluationContext::~DefaultEvaluationContext() = default;

// Uses the manager's address and the initial count, not the live one, so the hash does not change
// while executions start and end.
std::size_t DefaultEvaluationContext::hash() const noexcept {
  return std::hash<const void*>()(serviceManager_.get()) * 31 + static_cast<std::size_t>(initialNestedExecutionCount_);
}

std::string DefaultEvaluationContext::toString() const {
  std::ostringstream text;
  text << "DefaultEvaluationContext(ServiceManager@" << static_cast<const void*>(serviceManager_.get()) << ","
       << initialNestedExecutionCount_ << ")";
  return text.str();
}

Ref<EvaluationContext> EvaluationContext::keep(EvaluationContext& ctx) {
  // A count of 0 means that no Ref owns the context, as with one on the stack. A Ref made here
  // would delete it on release.
  if (!ctx.isImmortal() && ctx.refCount() == 0) {
    throw std::logic_error("An evaluation context kept past a call must be made with makeRef");
  }
  return Ref<EvaluationContext>(&ctx);
}

CapturedContext::CapturedContext(EvaluationContext& ctx) : ctx_(EvaluationContext::keep(ctx)) {}
CapturedContext::CapturedContext(const CapturedContext& other) = default;
CapturedContext::CapturedContext(CapturedContext&& other) noexcept = default;
CapturedContext& CapturedContext::operator=(const CapturedContext& other) = default;
CapturedContext& CapturedContext::operator=(CapturedContext&& other) noexcept = default;
CapturedContext::~CapturedContext() = default;

EvaluationContext& CapturedContext::get() const {
  // Checked on every call, so callers should ask again rather than store the reference.
  if (ctx_->isClosed()) throw core::ContextClosedException();
  return *ctx_;
}
bool CapturedContext::isClosed() const noexcept { return ctx_->isClosed(); }

DefaultEvaluationContext& DummyEvaluationContext::instance() {
  static DefaultEvaluationContext* context = [] {
    auto* c = new DefaultEvaluationContext(Ref<ServiceManager>(&ServiceManager::EmptyServiceManager()));
    // Immortal, so Refs to this shared context can come and go without deleting it.
    c->makeImmortal();
    return c;
  }();
  return *context;
}

}  // namespace corvane::model
