#include "module/reader/TimeLimitPoll.h"

#include "core/exception/ExecutionException.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"

namespace corvane::module {

namespace {
// The calling thread's open value scopes, and whether a poll in one found the limit spent.
struct HeldValues {
  std::int32_t depth = 0;
  bool spent = false;
};
constinit thread_local HeldValues heldValues;
}  // namespace

TimeLimitPoll::TimeLimitPoll(model::EvaluationContext& ctx) : TimeLimitPoll(ctx.serviceManager().cpuLimitService()) {}

TimeLimitPoll::TimeLimitPoll(Ref<model::CpuLimitService> service) {
  if (!service || service.get() == model::NoOpCpuLimitService::instance().get()) return;
  followsCallingRun_ = service->followsCallingRun();
  service_ = std::move(service);
  left_ = kStride;
}

void TimeLimitPoll::follow(model::EvaluationContext& ctx) {
  const Ref<model::CpuLimitService>& service = ctx.serviceManager().cpuLimitService();
  const bool none = !service || service.get() == model::NoOpCpuLimitService::instance().get();
  if (none ? !service_ : service.get() == service_.get()) return;
  *this = none ? TimeLimitPoll() : TimeLimitPoll(service);
}

void TimeLimitPoll::poll() {
  if (!service_) {
    left_ = std::numeric_limits<std::int64_t>::max();
    return;
  }
  left_ = kStride;
  if (followsCallingRun_ && heldValues.depth > 0) [[unlikely]] {
    note();
    return;
  }
  service_->check(nullptr);
}

void TimeLimitPoll::note() {
  if (heldValues.spent) return;
  try {
    service_->check(nullptr);
  } catch (const core::InternalExecutionException&) {
    heldValues.spent = true;
  }
}

void TimeLimitPoll::ValueScope::enter(const TimeLimitPoll& limit) {
  HeldValues& held = heldValues;
  if (held.depth == 0 && held.spent) [[unlikely]] {
    held.spent = false;
    limit.service_->check(nullptr);
  }
  ++held.depth;
}

void TimeLimitPoll::ValueScope::leave() noexcept { --heldValues.depth; }

}  // namespace corvane::module
